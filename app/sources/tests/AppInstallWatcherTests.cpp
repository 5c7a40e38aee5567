/*
 * Checks how an application watcher recognises desktop entries and AppImages, what it announces at
 * start and while running, and that odd files do not stall it. Each test that needs a watcher
 * writes entries into the fixture's folders, makes or boots one there, and reads the outcome from
 * its inventory, the whitelisted paths and the recorded signals. Some tests inject events
 * directly; those relying on real file events first wait until the folders are watched. Successive
 * watchers of one fixture share its defaults, so the inventory stored by one start steers the
 * next.
 */
#include "app/sources/AppInstallWatcher.h"
#include "app/sources/tests/SourcesTestSupport.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/files/Workspace.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/BadFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <unistd.h>

using namespace lumbra;
using lumbra::test::SignalRecorder;

namespace {

const char* kShown = "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\n";
const char* kNoDisplay = "[Desktop Entry]\nType=Application\nName=Helper\nExec=helper\nNoDisplay=true\n";
// The spaces around the equals sign are part of the case: the key must still be recognised and the
// entry left out.
const char* kHidden = "[Desktop Entry]\nType=Application\nName=Gone\nExec=gone\nHidden = true\n";
// NoDisplay stands in the action's group, not in [Desktop Entry], so it must not hide the
// application itself.
const char* kOtherGroup =
    "[Desktop Entry]\nType=Application\nName=Tool\nExec=tool\n[Desktop Action new]\nNoDisplay=true\nExec=tool --new\n";

// Holds the folders, defaults and recorders a watcher works with. Declare it before the watcher,
// so that the watcher is destroyed first: the services point into the fixture.
struct AppFixture {
    std::string local = test::makeDir(test::homePath("xdg/data/applications"));
    std::string system = test::makeDir(test::homePath("xdg/usr/applications"));
    std::string appImages = test::makeDir(test::homePath("Applications"));
    platform::UserDefaults defaults{test::homePath("appdefaults.json")};
    SignalRecorder signals;
    std::vector<std::string> whitelisted;
    // Bumped on a utility worker, possibly after the watcher (and this fixture) is gone.
    std::shared_ptr<std::atomic<int>> cacheUpdates = std::make_shared<std::atomic<int>>(0);

    // Reads the folder members at the time of the call, so a test can replace `local` beforehand.
    // The whitelist callback captures `this` and appends to a plain vector, which tests read
    // without a lock.
    std::unique_ptr<AppInstallWatcher> make() {
        AppInstallWatcher::Services s;
        s.applicationFolders = std::vector<std::string>{local, system, appImages};
        s.appImageFolder = appImages;
        s.defaults = &defaults;
        s.signals = &signals.service;
        s.whitelist = [this](const std::string& p) { whitelisted.push_back(p); };
        // The callback owns a share of the counter instead of capturing `this`, so a late call
        // still increments a live object.
        s.updatePersistentCache = [n = cacheUpdates] { ++*n; };
        return std::make_unique<AppInstallWatcher>(std::move(s));
    }
    // Runs the main queue until the watcher reports that it is bootstrapped, so callers see the
    // result of the starting scan. A timeout is recorded as a failure, but the watcher is returned
    // all the same.
    std::unique_ptr<AppInstallWatcher> boot() {
        auto w = make();
        w->bootstrap();
        EXPECT_TRUE(platform::test::runMainUntil([&] { return w->isBootstrapped(); }));
        return w;
    }
};

}  // namespace

TEST(SourcesAppInstall, ApplicationPathsByExtensionInAnyCase) {
    using Kind = AppInstallWatcher::ApplicationKind;
    // Near misses sit beside the matches: a longer extension, a name without a dot, an extension
    // that is not last, and a bare ".desktop" with no name before it.
    const std::pair<const char*, Kind> cases[] = {
        {"/a/X.app", Kind::bundle},           {"/a/x.APP", Kind::bundle},
        {"/a/tool.desktop", Kind::desktopEntry}, {"/a/tool.Desktop", Kind::desktopEntry},
        {"/a/t.AppImage", Kind::appImage},    {"/a/t.appimage", Kind::appImage},
        {"/a/x.apps", Kind::none},            {"/a/app", Kind::none},
        {"/a/x.desktop.txt", Kind::none},     {".desktop", Kind::none},
        {"/a/caf\xe9.app", Kind::bundle},  // not UTF-8: the bytes before the extension are not read
    };
    for (const auto& [path, kind] : cases) {
        EXPECT_EQ(AppInstallWatcher::applicationKind(path), kind) << path;
        EXPECT_EQ(AppInstallWatcher::isApplicationPath(path), kind != Kind::none) << path;
    }
}

TEST(SourcesAppInstall, UnitsOnLinux) {
    AppFixture f;
    test::makeFile(f.local + "/editor.desktop", kShown);
    test::makeFile(f.local + "/helper.desktop", kNoDisplay);
    test::makeFile(f.local + "/gone.desktop", kHidden);
    test::makeFile(f.local + "/tool.desktop", kOtherGroup);
    test::makeFile(f.local + "/empty.desktop", "");
    // One subfolder below an application folder still counts; the unitPath cases below show that a
    // second level does not.
    test::makeFile(f.system + "/kde4/viewer.desktop", kShown);
    test::makeFile(f.system + "/README", "x");
    test::makeFile(f.appImages + "/Tool-x86_64.AppImage", "elf");
    test::makeFile(f.appImages + "/other.appimage", "elf");
    test::makeFile(f.appImages + "/notes.txt", "x");
    // The two links are treated differently: the one to a desktop entry is a unit under its own
    // path, while the one to an AppImage is left out of the expected set.
    ASSERT_EQ(::symlink((f.local + "/editor.desktop").c_str(), (f.system + "/linked.desktop").c_str()), 0);
    ASSERT_EQ(::symlink((f.appImages + "/Tool-x86_64.AppImage").c_str(), (f.appImages + "/Linked.AppImage").c_str()), 0);
    auto w = f.make();
    EXPECT_EQ(w->scanUnits(), (std::set<std::string>{f.local + "/editor.desktop", f.local + "/tool.desktop",
                                                     f.system + "/kde4/viewer.desktop", f.system + "/linked.desktop",
                                                     f.appImages + "/Tool-x86_64.AppImage",
                                                     f.appImages + "/other.appimage"}));

    // Maps single paths to their units. Folders, entries two levels down, files of other kinds and
    // paths outside the application folders give nothing, as does an application folder itself,
    // with or without a trailing slash.
    struct Case {
        std::string path;
        std::optional<std::string> unit;
    } cases[] = {
        {f.local + "/editor.desktop", f.local + "/editor.desktop"},
        {f.system + "/kde4/viewer.desktop", f.system + "/kde4/viewer.desktop"},
        {f.system + "/kde4", std::nullopt},
        {f.system + "/kde4/deeper/x.desktop", std::nullopt},
        {f.appImages + "/Tool-x86_64.AppImage", f.appImages + "/Tool-x86_64.AppImage"},
        {f.appImages + "/notes.txt", std::nullopt},
        {f.local, std::nullopt},
        {f.local + "/", std::nullopt},
        {test::homePath("elsewhere/a.desktop"), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(w->unitPath(c.path), c.unit) << c.path;
}

TEST(SourcesAppInstall, BaselineThenAnnounceAtNextStartAndLive) {
    // The clock is replaced before a watcher exists, so the announcement delay starts on manual
    // time and moves only when the test advances it.
    platform::ScopedManualClock clock;
    AppFixture f;
    test::makeFile(f.local + "/editor.desktop", kShown);
    {
        // The inner scope destroys this watcher before the second start, leaving the stored
        // inventory as the link between the two.
        auto w = f.boot();  // first start: silent baseline
        EXPECT_EQ(w->inventory().size(), 1u);
        EXPECT_TRUE(f.whitelisted.empty());
    }
    // Without a stored inventory the next start would be another silent baseline, and the checks
    // below would test nothing.
    ASSERT_TRUE(f.defaults.stringArrayForKey(AppInstallWatcher::inventoryKey));
    test::makeFile(f.appImages + "/New.AppImage", "elf");
    auto w = f.boot();  // the next start announces what the stored inventory lacks
    EXPECT_EQ(f.whitelisted, (std::vector<std::string>{f.appImages + "/New.AppImage"}));
    EXPECT_EQ(w->pendingNew(), (std::set<std::string>{f.appImages + "/New.AppImage"}));
    // The signal is due two seconds after the announcement: at 1.9 nothing may have been sent, and
    // the further 0.1 releases exactly one.
    clock->advanceSeconds(1.9);
    platform::test::drainMainQueue();
    EXPECT_TRUE(f.signals.all<LBSignal::Recents::ModifiedAccumulated>().empty());
    clock->advanceSeconds(0.1);
    platform::test::drainMainQueue();
    ASSERT_EQ(f.signals.all<LBSignal::Recents::ModifiedAccumulated>().size(), 1u);
    // The cache update runs on a worker, so it is waited for, not checked at once.
    EXPECT_TRUE(platform::test::runMainUntil([&] { return *f.cacheUpdates == 1; }));
    // Consuming takes the path out of the pending set, so a second call for it returns false.
    EXPECT_TRUE(w->consumePendingNew(f.appImages + "/New.AppImage"));
    EXPECT_FALSE(w->consumePendingNew(f.appImages + "/New.AppImage"));

    // Live: a hidden entry is no unit; a shown one is announced once; a removal is sent as deleted.
    test::makeFile(f.local + "/helper.desktop", kNoDisplay);
    test::makeFile(f.local + "/viewer.desktop", kShown);
    f.whitelisted.clear();
    // Creation and modification of viewer.desktop arrive in one batch, yet the path may be
    // whitelisted just once.
    w->handleForTesting({{f.local + "/helper.desktop", FileEventFlags(FileEventFlags::itemCreated)},
                         {f.local + "/viewer.desktop", FileEventFlags(FileEventFlags::itemCreated)},
                         {f.local + "/viewer.desktop", FileEventFlags(FileEventFlags::itemModified)}});
    EXPECT_EQ(f.whitelisted, (std::vector<std::string>{f.local + "/viewer.desktop"}));
    // The file is really deleted before its event is injected, so disk and event agree.
    std::filesystem::remove(f.local + "/editor.desktop");
    w->handleForTesting({{f.local + "/editor.desktop", FileEventFlags(FileEventFlags::itemRemoved)}});
    ASSERT_EQ(f.signals.all<LBSignal::Recents::Deleted>().size(), 1u);
    EXPECT_EQ(f.signals.all<LBSignal::Recents::Deleted>()[0].paths, (std::vector<std::string>{f.local + "/editor.desktop"}));
    // Re-installed in the same run: still in the inventory, not announced.
    test::makeFile(f.local + "/editor.desktop", kShown);
    // Cleared again so that an entry here could come only from the re-installation.
    f.whitelisted.clear();
    w->handleForTesting({{f.local + "/editor.desktop", FileEventFlags(FileEventFlags::itemCreated)}});
    EXPECT_TRUE(f.whitelisted.empty());
}

TEST(SourcesAppInstall, RealEventsReachTheWatcher) {
    AppFixture f;
    auto w = f.boot();
    // Three is the number of folders in the fixture. A file made before its folder is watched
    // might raise no event, and the wait below would then time out.
    ASSERT_TRUE(platform::test::runMainUntil([&] { return w->watchedFolderCountForTesting() >= 3; }));
    test::makeFile(f.system + "/fresh.desktop", kShown);
    EXPECT_TRUE(platform::test::runMainUntil([&] { return w->inventory().count(f.system + "/fresh.desktop") > 0; }));
}

TEST(SourcesAppInstall, PerUserInstallsUnderAHiddenFolderArriveLive) {
    AppFixture f;
    // Replaced before boot(), which passes the new value on. The path runs through the hidden
    // ".local", which must not count against the entries inside it.
    f.local = test::makeDir(test::homePath("user/.local/share/applications"));
    auto w = f.boot();
    ASSERT_TRUE(platform::test::runMainUntil([&] { return w->watchedFolderCountForTesting() >= 3; }));
    const std::string fresh = f.local + "/fresh.desktop";
    // Made before the visible entry, so that waiting for the later one also gives this one time to
    // show up wrongly.
    test::makeFile(f.local + "/.hidden.desktop", kShown);
    test::makeFile(fresh, kShown);
    ASSERT_TRUE(platform::test::runMainUntil([&] { return w->inventory().count(fresh) > 0; }));
    EXPECT_EQ(f.whitelisted, std::vector<std::string>{fresh});  // once, and the hidden name never
    EXPECT_EQ(w->inventory().count(f.local + "/.hidden.desktop"), 0u);

    std::filesystem::remove(fresh);
    ASSERT_TRUE(platform::test::runMainUntil([&] { return !f.signals.all<LBSignal::Recents::Deleted>().empty(); }));
    EXPECT_EQ(f.signals.all<LBSignal::Recents::Deleted>()[0].paths, std::vector<std::string>{fresh});
}

TEST(SourcesAppInstall, EmptyStoredInventoryAnnouncesEverything) {
    AppFixture f;
    test::makeFile(f.local + "/a.desktop", kShown);
    test::makeFile(f.local + "/b.desktop", kShown);
    // An empty stored array differs from a missing key: it says that nothing was known, so both
    // entries are new, whereas a first start without the key stays silent.
    f.defaults.set(platform::DefaultsValue::Array{}, AppInstallWatcher::inventoryKey);
    // The returned watcher is destroyed at the end of this statement; the whitelisted paths remain
    // in the fixture.
    f.boot();
    EXPECT_EQ(f.whitelisted.size(), 2u);
}

// An application tile is what the application chooser offers, by one rule: an entry without Exec
// (or a blank one), one of another type, a hidden one or one kept out of menus is no unit, and the
// chooser leaves out exactly the same entries.
TEST(SourcesAppInstall, AUnitIsAnApplicationTheChooserOffers) {
    AppFixture f;
    f.local = test::makeDir(platform::PlatformPaths::home() + "/.local/share/applications");  // the chooser's folder
    // "sh" is on every PATH, so the chooser's own question (is the program there?) says yes to all.
    const struct {
        // `unit` is the one expected answer for three checks: the single-entry test, the watcher's
        // scan and the chooser's list.
        const char* name;
        std::string text;
        bool unit;
    } cases[] = {
        {"shown", "[Desktop Entry]\nType=Application\nName=Shown\nExec=sh\n", true},
        {"no-exec", "[Desktop Entry]\nType=Application\nName=No program\n", false},
        {"blank-exec", "[Desktop Entry]\nType=Application\nName=Blank\nExec= \t\n", false},
        {"exec-elsewhere", "[Desktop Entry]\nType=Application\nName=Action\n[Desktop Action a]\nExec=sh\n", false},
        {"link", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\nExec=sh\n", false},
        {"no-type", "[Desktop Entry]\nName=Untyped\nExec=sh\n", false},
        {"hidden", "[Desktop Entry]\nType=Application\nName=Hidden\nExec=sh\nHidden=true\n", false},
        {"nodisplay", "[Desktop Entry]\nType=Application\nName=Kept\nExec=sh\nNoDisplay=true\n", false},
        {"malformed", "Exec=sh\n[Desktop Entry]\nType=Application\n", false},
    };
    std::set<std::string> units;
    for (const auto& c : cases) {
        const std::string path = test::makeFile(f.local + "/" + c.name + ".desktop", c.text);
        if (c.unit) units.insert(path);
        EXPECT_EQ(platform::Workspace::isApplicationEntry(path), c.unit) << c.name;
    }
    // scanUnits() reads the folders directly, so no bootstrap is needed here.
    EXPECT_EQ(f.make()->scanUnits(), units);
    std::set<std::string> offered;
    // The chooser may also list applications from other folders; the prefix limits the comparison
    // to the entries written above.
    for (const auto& app : platform::Workspace::shared().installedApplications())
        if (app.url.path().starts_with(f.local + "/")) offered.insert(app.url.path());
    EXPECT_EQ(offered, units);
}

// A FIFO, a link to /dev/zero or a file of hundreds of megabytes under a desktop entry's name, there
// at the start or made while the watcher runs, is no unit and holds nothing: the scan ends, the
// main thread goes on, and the entries that came with it are announced.
TEST(SourcesAppInstall, AnEntryThatIsNoRegularFileHoldsNothing) {
    using platform::test::BadFile;
    AppFixture f;
    std::vector<std::string> fifos;
    // Writes one bad entry of each kind. The enum value in the name keeps the three apart, and the
    // prefix separates those made at the start from the live ones. FIFO paths are collected for
    // the watchdog, since opening a FIFO for reading normally blocks until a writer opens it.
    const auto makeBad = [&](const std::string& prefix) {
        for (BadFile bad : {BadFile::fifo, BadFile::devZero, BadFile::huge}) {
            const std::string path = f.local + "/" + prefix + std::to_string(static_cast<int>(bad)) + ".desktop";
            platform::test::makeBadFile(path, bad);
            if (bad == BadFile::fifo) fifos.push_back(path);
        }
    };
    makeBad("at-start-");
    test::makeFile(f.local + "/editor.desktop", kShown);
    // Set up before boot(), because the starting scan is the step that could block on a FIFO.
    platform::test::FifoWatchdog atStart(fifos);
    auto w = f.boot();
    atStart.stop();
    EXPECT_FALSE(atStart.hung()) << atStart.blockedOn();
    EXPECT_EQ(w->inventory(), std::set<std::string>{f.local + "/editor.desktop"});

    ASSERT_TRUE(platform::test::runMainUntil([&] { return w->watchedFolderCountForTesting() >= 3; }));
    // The second watchdog is then given just the FIFOs made while the watcher runs.
    fifos.clear();
    makeBad("live-");
    platform::test::FifoWatchdog whileRunning(fifos);
    // Written after the bad entries, so its arrival in the inventory shows that the watcher still
    // handles events with them present.
    const std::string fresh = test::makeFile(f.local + "/fresh.desktop", kShown);
    EXPECT_TRUE(platform::test::runMainUntil([&] { return w->inventory().count(fresh) > 0; }));
    whileRunning.stop();
    EXPECT_FALSE(whileRunning.hung()) << whileRunning.blockedOn();
    // Exact equality also proves that none of the six bad entries was taken in as a unit.
    EXPECT_EQ(w->inventory(), (std::set<std::string>{f.local + "/editor.desktop", fresh}));
}
