// Folder access: the probe and the lists, the poll while access is missing, granting and the watch
// list, the no-access sheets and the main window's model that raises them.

#include "app/base/Config.h"
#include "app/base/LBSignal.h"
#include "app/fileops/TileActions.h"
#include "app/model/PlacePaths.h"
#include "app/viewmodel/AccessViewModel.h"
#include "app/viewmodel/MainWndViewModel.h"
#include "app/viewmodel/tests/ScriptedHost.h"

#include "Divodizara/core/Logger.h"
#include "platform/basalt/ConfigUserDefaults.h"
#include "platform/basalt/SignalsService.h"
#include "platform/core/Clock.h"
#include "platform/core/Logger.h"
#include "platform/core/PlatformPaths.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace {

using lumbra::AccessViewModel;
using platform::URL;

URL avFolder(const std::string& path) { return URL::fileURLWithPath(path, true); }

class AccessViewModelTest : public ::testing::Test {
protected:
    AccessViewModelTest() {
        channel_.onUpdate(platform::Executor::immediate(),
                          [this](const lumbra::LBSignal::Spotlight::WatchList& s) { watchSignals.push_back(s); });
        divodizara::BasicLogger::setPublicReleaseLogging(true);  // the probe's lines are counted
    }
    ~AccessViewModelTest() override {
        divodizara::BasicLogger::setPublicReleaseLogging(false);
        model.reset();
        platform::test::drainMainQueue();
    }
    URL dir(const std::string& relative) {
        std::filesystem::create_directories(home + "/" + relative);
        return avFolder(home + "/" + relative);
    }
    void watch(const std::vector<URL>& folders) { config->watchListJSON.setValue(*lumbra::Config::encodeURLs(folders)); }
    AccessViewModel& make(bool loadBookmarksAtStart = false) {
        AccessViewModel::Services services;
        services.config = config.get();
        services.signals = &signals;
        services.loadBookmarksAtStart = loadBookmarksAtStart;
        services.removeFromWatchList = [this](const URL& folder) {
            lumbra::TileActionHooks hooks;
            hooks.config = config.get();
            hooks.signals = &signals;
            lumbra::removeFromWatchList(folder, hooks);
        };
        model = std::make_unique<AccessViewModel>(
            AccessViewModel::GrantActions{[this] { calls.push_back("live"); }, [this] { calls.push_back("action"); },
                                          [this] { calls.push_back("refresh"); },
                                          [this](const URL& folder) { calls.push_back("count " + folder.path()); }},
            services);
        return *model;
    }
    int probes() const {
        int n = 0;
        for (const auto& line : logs.messages()) n += line.find("fileSystemAccessLight() checking access") != std::string::npos;
        return n;
    }
    std::vector<std::string> paths(const std::vector<URL>& urls) {
        std::vector<std::string> out;
        for (const auto& u : urls) out.push_back(u.path());
        return out;
    }

    platform::ScopedManualClock clock;
    platform::ScopedLogCapture logs;
    lumbra::test::ScriptedHost host;
    std::string home = platform::test::tempHome();
    std::shared_ptr<platform::UserDefaults> defaults =
        std::make_shared<platform::UserDefaults>(home + "/.config/test/defaults.json");
    std::unique_ptr<lumbra::Config> config =
        std::make_unique<lumbra::Config>(std::make_shared<basalt::ConfigUserDefaults>(defaults));
    basalt::SignalsService signals;
    platform::Channel<lumbra::LBSignal::Spotlight::WatchList> channel_ =
        signals.subscribeFor<lumbra::LBSignal::Spotlight::WatchList>();
    std::vector<lumbra::LBSignal::Spotlight::WatchList> watchSignals;
    std::vector<std::string> calls;
    std::unique_ptr<AccessViewModel> model;
};

// The probe counts the existing watched folders but ~/Public and ~/Recordings; a missing folder is
// never listed as missing, yet its path stays watched.
TEST_F(AccessViewModelTest, ProbeTable) {
    const URL ok = dir("Documents"), no = dir("Projects"), pub = dir("Public"), rec = dir("Recordings");
    const URL missing = avFolder(home + "/Gone");
    struct Case {
        std::vector<URL> watched;
        std::vector<std::string> unreadable;
        bool access;
        std::vector<URL> noAccess;
    } cases[] = {
        {{}, {}, true, {}},
        {{pub, rec}, {pub.path(), rec.path()}, true, {}},
        {{ok, missing}, {missing.path()}, true, {}},
        {{ok, no, missing, pub}, {no.path(), pub.path()}, false, {no}},
    };
    for (const auto& c : cases) {
        watch(c.watched);
        host.unreadable = {c.unreadable.begin(), c.unreadable.end()};
        auto& m = make();
        EXPECT_EQ(m.diskAccess.get(), c.access);
        EXPECT_EQ(m.noAccessFolders.get(), c.noAccess);
        EXPECT_EQ(m.watchedPaths.get().size(), c.watched.size()) << "every watched path, existing or not";
    }
}

TEST_F(AccessViewModelTest, APollProbesFourTimesThenStops) {
    const URL no = dir("Projects");
    watch({no});
    host.unreadable = {no.path()};
    auto& m = make();
    const int before = probes();
    m.checkDiskAccess();
    for (int i = 0; i < 8; ++i) {
        clock->advanceSeconds(1.0);
        platform::test::drainMainQueue();
    }
    EXPECT_EQ(probes() - before, 5) << "the check and four polls";
    EXPECT_FALSE(m.diskAccess.get());

    // A grant while polling: the next poll sees it and the access handler reloads.
    m.checkDiskAccess();
    host.unreadable.clear();
    clock->advanceSeconds(1.0);
    platform::test::drainMainQueue();
    EXPECT_TRUE(m.diskAccess.get());
    clock->advanceSeconds(0.5);
    platform::test::drainMainQueue();
    EXPECT_EQ(calls, (std::vector<std::string>{"live", "action", "refresh"}));
}

// Downloads is granted without a panel or a grant; an ancestor chosen in the panel covers the
// folder; a sibling whose name merely starts the same way does not.
TEST_F(AccessViewModelTest, RequestAccess) {
    const URL downloads = avFolder(platform::PlatformPaths::downloads());
    std::filesystem::create_directories(downloads.path());
    const URL documents = dir("Documents"), doc = dir("Doc");
    watch({});
    auto& m = make();

    host.unreadable = {documents.path(), doc.path()};
    host.panelChoices = {avFolder(home), documents};
    m.requestAccess({downloads, documents, doc});

    EXPECT_EQ(paths(host.panels), (std::vector<std::string>{documents.path(), doc.path()}));
    EXPECT_EQ(paths(host.bookmarks), std::vector<std::string>{home}) << "the home folder's grant; none for Downloads";
    EXPECT_EQ(paths(config->watchList()), (std::vector<std::string>{downloads.path(), documents.path()}));
    ASSERT_EQ(watchSignals.size(), 1u);
    EXPECT_EQ(watchSignals[0].action, lumbra::SAct::add);
    EXPECT_EQ(calls, (std::vector<std::string>{"action", "refresh"}));

    // All watched and readable: nothing happens, not even a probe.
    const int before = probes();
    m.requestAccess({downloads, documents});
    EXPECT_EQ(probes(), before);
    EXPECT_EQ(host.panels.size(), 2u);
}

TEST_F(AccessViewModelTest, RemoveFromWatchList) {
    const URL a = dir("A"), b = dir("B");
    watch({a, b});
    auto& m = make();
    m.removeFromWatchList({avFolder(home + "/Other")});
    EXPECT_TRUE(watchSignals.empty()) << "a folder that is not watched: nothing";
    m.removeFromWatchList({a});
    EXPECT_EQ(paths(config->watchList()), std::vector<std::string>{b.path()});
    EXPECT_EQ(paths(host.removedBookmarks), std::vector<std::string>{a.path()});
    ASSERT_EQ(watchSignals.size(), 1u);
    EXPECT_EQ(watchSignals[0].action, lumbra::SAct::remove);
    EXPECT_FALSE(m.watchedPaths.get().contains(a.path()));
}

// Removing a missing folder from its sheet goes through the tile menu's action: the re-check runs
// after the removal, so only the other missing folder stays listed, and a watched folder on a drive
// that is not mounted now stays watched.
TEST_F(AccessViewModelTest, RemovingAFolderFromItsSheetListsOnlyTheOther) {
    const URL outside = avFolder("/usr/share");
    const URL inside = dir("Projects");
    const std::string volumes = lumbra::PlacePaths::current()->volumeRoots.front();
    const URL unmounted = avFolder(volumes + "lumbra-unmounted-disk/Photos");
    ASSERT_FALSE(std::filesystem::exists(unmounted.path()));
    watch({outside, unmounted, inside});
    host.unreadable = {outside.path(), inside.path()};
    auto& m = make();
    ASSERT_EQ(m.noAccessFolders.get(), (std::vector<URL>{outside, inside}));

    host.responses = {lumbra::ViewModelHost::firstButton + 1};
    m.showNoAccessAlerts(m.noAccessFolders.get());
    ASSERT_EQ(host.sheets.size(), 1u);
    EXPECT_EQ(host.sheets[0].informativeText.rfind(outside.path(), 0), 0u) << "the single sheet, for the first folder";
    EXPECT_EQ(config->watchList().size(), 3u) << "the removal waits for the next main-queue turn";
    platform::test::drainMainQueue();
    EXPECT_EQ(m.noAccessFolders.get(), std::vector<URL>{inside});
    EXPECT_EQ(paths(config->watchList()), (std::vector<std::string>{unmounted.path(), inside.path()}));
    ASSERT_EQ(watchSignals.size(), 1u);
    EXPECT_EQ(watchSignals[0].action, lumbra::SAct::remove);
    EXPECT_FALSE(m.watchedPaths.get().contains(outside.path()));
    EXPECT_TRUE(m.watchedPaths.get().contains(unmounted.path()));
}

TEST_F(AccessViewModelTest, SheetTexts) {
    auto& m = make();
    const URL icloud = dir("Library/Mobile Documents/com~apple~CloudDocs");
    const URL cloud = dir("Library/CloudStorage");
    m.showNoAccessAlerts({icloud, cloud});
    ASSERT_EQ(host.sheets.size(), 1u);
    EXPECT_EQ(host.sheets[0].informativeText,
              "\u2022 iCloud Drive\n\u2022 Cloud Storage (Dropbox, Drive…)\n\nGrant access to your user folder once to "
              "cover all of them.");

    const URL projects = dir("Projects");
    host.bookmarks = {projects, avFolder(home)};
    m.showNoAccessAlerts({projects});
    EXPECT_EQ(host.sheets[1].informativeText, projects.path() + "\n\naccessView_sysFolder_warn")
        << "a granted folder that still cannot be read; no tip with the home folder granted";

    EXPECT_EQ(AccessViewModel::volumeRoot(URL::fileURLWithPath("/mnt/Backup/Photos/a.jpg", false)).path(), "/mnt/Backup");
    EXPECT_EQ(AccessViewModel::volumeRoot(URL::fileURLWithPath("/home/u/a.jpg", false)).path(), "/home/u/a.jpg");
}

// The main window's model raises the sheet when the list changes: the same list twice raises one,
// nothing before the onboarding was passed or while a sheet is up.
TEST_F(AccessViewModelTest, TheWindowModelRaisesOneSheetPerChange) {
    const URL a = dir("A"), b = dir("B");
    watch({a, b});
    host.unreadable = {a.path()};
    auto& m = make();
    config->preludePassed.setValue(true);
    host.holdSheets = true;
    lumbra::MainWndViewModel window(nullptr, m, *config);
    platform::test::drainMainQueue();
    EXPECT_EQ(host.sheets.size(), 1u);
    m.updateNoAccessFolders();  // the same list again
    platform::test::drainMainQueue();
    EXPECT_EQ(host.sheets.size(), 1u);
    host.unreadable = {a.path(), b.path()};
    m.updateNoAccessFolders();
    platform::test::drainMainQueue();
    EXPECT_EQ(host.sheets.size(), 1u) << "a change while the sheet is up is dropped";
    host.closeSheet();
    host.unreadable = {b.path()};
    m.updateNoAccessFolders();
    platform::test::drainMainQueue();
    EXPECT_EQ(host.sheets.size(), 2u);
    host.closeSheet();

    lumbra::LBBus::send(lumbra::LBSignal::SheetClose{});
    window.dialog.set(std::make_shared<int>(1));
    lumbra::LBBus::send(lumbra::LBSignal::SheetClose{});
    platform::test::drainMainQueue();
    EXPECT_FALSE(window.dialog.get());
}

TEST_F(AccessViewModelTest, AGrantStartsTheSourcesHalfASecondLaterOnce) {
    auto& m = make();
    calls.clear();
    m.diskAccess.set(false);
    m.diskAccess.set(true);
    m.diskAccess.set(true);  // no change: nothing more
    clock->advanceSeconds(0.49);
    platform::test::drainMainQueue();
    EXPECT_TRUE(calls.empty());
    clock->advanceSeconds(0.01);
    platform::test::drainMainQueue();
    EXPECT_EQ(calls, (std::vector<std::string>{"live", "action", "refresh"}));
}

// The stored grants load at start on a worker with the loader the host handed out on the main
// thread: the host may be uninstalled and freed before the worker runs (a test's host at the end of
// its test), and the load still runs and is followed by a fresh probe on the main queue.
TEST_F(AccessViewModelTest, TheGrantsLoadAtStartOutlivesTheHostThatGaveIt) {
    struct LoaderHost : lumbra::test::ScriptedHost {
        std::shared_future<void> opened;
        std::shared_ptr<std::atomic<bool>> ran = std::make_shared<std::atomic<bool>>(false);
        int asked = 0;
        std::function<void()> bookmarksLoader() override {
            ++asked;
            return [opened = opened, ran = ran] {
                opened.wait();
                ran->store(true);
            };
        }
    };
    const URL no = dir("Projects");
    watch({no});
    std::promise<void> gate;
    std::optional<LoaderHost> loaderHost(std::in_place);
    loaderHost->opened = gate.get_future().share();
    loaderHost->unreadable = {no.path()};
    const auto ran = loaderHost->ran;

    auto& m = make(true);
    EXPECT_EQ(loaderHost->asked, 1) << "asked on the main thread while the model is made";
    EXPECT_FALSE(m.diskAccess.get());
    loaderHost.reset();  // uninstalls: the headless host reads the folder
    gate.set_value();
    ASSERT_TRUE(platform::test::runMainUntil([&] { return m.diskAccess.get(); })) << "the probe after the load";
    EXPECT_TRUE(ran->load());
}

}  // namespace

// A new drive the application may not read: one alert; a grant that makes it readable counts its
// items for its tile; a refused grant, or a drive gone by the time it is granted, counts nothing.
TEST_F(AccessViewModelTest, ANewUnreadableDriveAsksOnceAndAGrantCountsItsItems) {
    auto& m = make();
    const URL drive = dir("media/USB");
    const URL gone = avFolder(home + "/media/Unplugged");
    const int grant = lumbra::ViewModelHost::firstButton;
    struct Case {
        URL volume;
        std::optional<int> answer;  // none: readable, no alert
        std::optional<URL> panelChoice;
        bool counted;
    } cases[] = {
        {drive, std::nullopt, std::nullopt, false},
        {drive, grant, drive, true},
        {drive, grant + 1, std::nullopt, false},  // Cancel
        {drive, grant, std::nullopt, false},      // the grant panel closed unchosen
        {gone, grant, gone, false},               // unmounted while the alert was up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume.path() + " " + std::to_string(c.answer.value_or(0)));
        host.modals.clear();
        host.responses.clear();
        host.panelChoices.clear();
        calls.clear();
        if (c.answer) {
            host.unreadable.insert(c.volume.path());
            host.responses.push_back(*c.answer);
            host.panelChoices.push_back(c.panelChoice);
        }
        m.askAccessForNewDrive(c.volume);
        platform::test::drainMainQueue();
        EXPECT_EQ(host.modals.size(), c.answer ? 1u : 0u);
        const bool counted = std::find(calls.begin(), calls.end(), "count " + c.volume.path()) != calls.end();
        EXPECT_EQ(counted, c.counted);
        host.unreadable.clear();
    }
}
