/*
 * These tests run the settings lists' add, remove, reset and drop commands over a store kept in a
 * real file, and check the list page that shows the same model. A command takes its input from a
 * service or a drop, rewrites the list's stored text and sends a signal; the fixture replaces the
 * panel, the confirmation and the bookmark calls with recorders. Some steps wait for a later main
 * queue turn and disk writes may run on the store's own queue, so tests drain the one or both
 * before they look. Where a test writes the store directly, the drain also lets the model catch
 * up.
 */
#include "app/base/LBSignal.h"
#include "app/settings/IgnorePageTemplate.h"
#include "app/settings/PreferenceViewModel.h"
#include "app/settings/SettingsListCommands.h"
#include "app/settings/SettingsListPage.h"
#include "app/settings/SettingsListView.h"
#include "app/base/SettingsNotice.h"
#include "app/viewmodel/AccessViewModel.h"
#include "app/settings/tests/SettingsTestSupport.h"

#include "platform/basalt/Basalt.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/futures/Executor.h"

#include "Pavane/foundation/Localization.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using lumbra::LBSignal;
using lumbra::SAct;
using lumbra::SettingsList;
using lumbra::SettingsListCommands;
using platform::URL;
using namespace lumbra::settingstest;

// Records the signals of one type from construction on. The immediate executor runs the callback
// inside the sender's call, so a test can read the log right after a command without draining. The
// callback holds this object's address, so a log must stay where it was built and not be copied or
// moved.
template <class T>
struct SignalLog {
    SignalLog() {
        channel = basalt::Basalt::signals().subscribeFor<T>();
        channel.onUpdate(platform::Executor::immediate(), [this](const T& s) { got.push_back(s); });
    }
    platform::Channel<T> channel;
    std::vector<T> got;
};

// Keeps order and repeats, so comparing the result also checks the order of a list.
std::vector<std::string> pathsOf(const std::vector<URL>& urls) {
    std::vector<std::string> out;
    for (const auto& u : urls) out.push_back(u.path());
    return out;
}

// Creates missing parents too, so a name may hold a slash, and asking again for an existing folder
// is fine. The path comes back without a trailing slash.
std::string dir(const std::string& name) {
    std::string p = platform::test::tempHome() + "/" + name;
    fs::create_directories(p);
    return p;
}
// The content is irrelevant here: the commands are tested on the name and on its being a file, not
// a folder.
std::string file(const std::string& name) { return platform::test::writeFile(name, "x"); }

// The services' callbacks read panelAnswer and confirm when they are called, so a test can change
// the answer between two commands.
class ListCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& s = services;
        s.notice = &notice;
        // An empty optional stands for a cancelled panel.
        s.openPanel = [this](const std::string&, const std::set<divodizara::MacOsDlgSettings>&, const std::string&) {
            return panelAnswer;
        };
        // The title is noted even when the answer is no, so asked shows whether a question was put
        // at all. A yes runs the confirmed action before this returns.
        s.confirm = [this](const lumbra::ConfirmKeys& keys, std::function<void()> confirmed) {
            asked.push_back(keys.title);
            if (confirm) confirmed();
        };
        s.bookmarkAppend = [this](const URL& u) { appended.push_back(u.path()); };
        s.bookmarkRemove = [this](const URL& u) { removed.push_back(u.path()); };
        s.checkDiskAccess = [this] { ++accessChecks; };
        // The lists get known contents before the model is made from them. Files start as empty
        // text rather than an empty JSON list, and extensions start with two entries so that
        // merges and repeats have something to meet.
        store.config->watchListJSON.setValue("[]");
        store.config->ignoredDirsJSON.setValue("[]");
        store.config->ignoredExtensionsJSON.setValue(R"(["md","zip"])");
        store.config->ignoredFilesJSON.setValue("");
        model = std::make_unique<lumbra::PreferenceViewModel>(*store.config, [] { return platform::Result<void>(); }, false, notice);
        commands = std::make_unique<SettingsListCommands>(*store.config, *model, services);
    }

    // Order matters in this block: the clock precedes the store, and the commands and the model
    // come after the store, notice and services they are built from, so they are destroyed first.
    platform::ScopedManualClock clock;
    StoreOnFile store;
    lumbra::SettingsNotice notice;
    lumbra::SettingsServices services;
    std::unique_ptr<lumbra::PreferenceViewModel> model;
    std::unique_ptr<SettingsListCommands> commands;
    std::optional<std::vector<URL>> panelAnswer;
    bool confirm = true;
    std::vector<std::string> asked, appended, removed;
    int accessChecks = 0;
};

TEST_F(ListCommandsTest, WatchListAddKeepsOrderBookmarksAllAndSignalsAll) {
    const std::string a = dir("a"), b = dir("b");
    store.config->watchListJSON.setValue(*lumbra::Config::encodeURLs({URL::fileURLWithPath(a, true)}));
    SignalLog<LBSignal::Spotlight::WatchList> signals;
    // The panel returns b, which is new, and a, which is listed. The list must become a, b: a
    // keeps its place and b goes to the end.
    panelAnswer = std::vector<URL>{URL::fileURLWithPath(b), URL::fileURLWithPath(a)};
    commands->add(SettingsList::watchList);
    EXPECT_EQ(pathsOf(store.config->watchList()), (std::vector<std::string>{a , b }));
    // Bookmarks and the signal cover what the panel returned, in its order, including the folder
    // that was already listed.
    EXPECT_EQ(appended, (std::vector<std::string>{b , a }));
    EXPECT_EQ(accessChecks, 1);
    ASSERT_EQ(signals.got.size(), 1u);
    EXPECT_EQ(signals.got[0].action, SAct::add);
    EXPECT_EQ(signals.got[0].urls.size(), 2u);
    // On disk at once.
    platform::UserDefaults second(defaultsPath());
    EXPECT_EQ(second.stringForKey("watchListJSON"), store.config->watchListJSON.value());

    // A cancelled panel leaves the signal count at the one from the first add.
    panelAnswer.reset();  // cancelled
    commands->add(SettingsList::watchList);
    EXPECT_EQ(signals.got.size(), 1u);
}

TEST_F(ListCommandsTest, NothingStoredNothingSentWhenTheListCannotBeEncoded) {
    const std::string a = dir("a");
    store.config->watchListJSON.setValue(*lumbra::Config::encodeURLs({URL::fileURLWithPath(a, true)}));
    platform::test::drainMainQueue();
    const std::string before = store.config->watchListJSON.value();
    SignalLog<LBSignal::Spotlight::WatchList> watch;
    SignalLog<LBSignal::Spotlight::IgnoreFiles> files;
    SignalLog<LBSignal::Spotlight::IgnoreExt> exts;
    // URLs always encode: only a handed-in encoding can refuse.
    services.urlListText = [](const std::vector<URL>&) { return std::optional<std::string>(); };
    services.stringListText = [](const std::vector<std::string>&) { return std::optional<std::string>(); };
    commands = std::make_unique<SettingsListCommands>(*store.config, *model, services);

    // The entry has to be both listed and selected, or remove would stop early for having nothing
    // to do and the refused encoding would not be reached.
    model->watchListSelection = {URL::fileURLWithPath(a, true)};
    commands->remove(SettingsList::watchList);
    panelAnswer = std::vector<URL>{URL::fileURLWithPath(dir("b"))};
    commands->add(SettingsList::watchList);
    commands->dropOne(SettingsList::watchList, URL::fileURLWithPath(dir("c")));
    commands->dropOne(SettingsList::ignoredFiles, URL::fileURLWithPath(file("f.txt")));
    commands->dropOne(SettingsList::ignoredExtensions, URL::fileURLWithPath(file("g.pdf")));
    // A confirmed removal stores in a later turn, so without this drain the checks below would
    // pass before it had run.
    platform::test::drainMainQueue();

    EXPECT_EQ(store.config->watchListJSON.value(), before);
    EXPECT_TRUE(watch.got.empty());
    EXPECT_TRUE(files.got.empty());
    EXPECT_TRUE(exts.got.empty());
    // Bookmarks must follow the list: when the list could not be stored, neither the removed
    // folder's nor the added folder's bookmark may change.
    EXPECT_TRUE(removed.empty());
    EXPECT_TRUE(appended.empty());
}

TEST_F(ListCommandsTest, RemoveActsOnlyOnSelectedEntriesStillListed) {
    const std::string a = dir("a"), b = dir("b");
    store.config->ignoredDirsJSON.setValue(*lumbra::Config::encodeURLs({URL::fileURLWithPath(a, true), URL::fileURLWithPath(b, true)}));
    platform::test::drainMainQueue();
    SignalLog<LBSignal::Spotlight::IgnoreDirs> signals;

    // Selected entries that are gone from the list: no question, nothing sent.
    model->ignoreDirsSelection = {URL::fileURLWithPath(dir("gone"), true)};
    commands->remove(SettingsList::ignoredDirs);
    platform::test::drainMainQueue();
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(signals.got.empty());

    // One selected entry is listed and one is not. The question is asked for a, and the signal
    // further down carries a alone.
    model->ignoreDirsSelection = {URL::fileURLWithPath(a, true), URL::fileURLWithPath(dir("gone"), true)};
    commands->remove(SettingsList::ignoredDirs);
    EXPECT_TRUE(model->ignoreDirsSelection.get().empty());  // cleared at once
    platform::test::drainMainQueue();
    EXPECT_EQ(pathsOf(store.config->ignoredDirs()), (std::vector<std::string>{b }));
    ASSERT_EQ(signals.got.size(), 1u);
    EXPECT_EQ(signals.got[0].action, SAct::remove);
    EXPECT_EQ(pathsOf(signals.got[0].urls), (std::vector<std::string>{a }));

    // A second press with the stale selection asks nothing.
    asked.clear();
    commands->remove(SettingsList::ignoredDirs);
    EXPECT_TRUE(asked.empty());
}

TEST_F(ListCommandsTest, ADropBetweenConfirmAndStoreSurvives) {
    const std::string f1 = file("one.txt"), f2 = file("two.txt");
    store.config->ignoredFilesJSON.setValue(*lumbra::Config::encodeURLs({URL::fileURLWithPath(f1)}));
    platform::test::drainMainQueue();
    model->ignoreFilesSelection = {URL::fileURLWithPath(f1)};
    commands->remove(SettingsList::ignoredFiles);
    // The confirmation has run; the store waits for a later turn. A drop lands first.
    commands->dropOne(SettingsList::ignoredFiles, URL::fileURLWithPath(f2));
    // The pending removal has to work on the list as it is now: one, two without one leaves two.
    // Writing back a list worked out at confirmation time would be empty and lose the dropped
    // file.
    platform::test::drainMainQueue();
    EXPECT_EQ(pathsOf(store.config->ignoredFiles()), (std::vector<std::string>{f2}));
}

// A drop's write leaves the main thread but not the moment: with the clock held (the store's
// pause never ends) the file has the entry once the store's queue ran. A write that fails is
// reported when it ends, once, and a later drop that is written clears the notice.
TEST_F(ListCommandsTest, ADropIsWrittenOffTheMainThreadAtOnce) {
    const std::string a = file("a.txt"), b = file("b.txt"), c = file("c.txt");
    commands->dropOne(SettingsList::ignoredFiles, URL::fileURLWithPath(a));
    // First the store's queue writes the file, then the main queue delivers how the write ended.
    // The drains have to come in this order.
    store.defaults->drainQueueForTesting();
    platform::test::drainMainQueue();
    EXPECT_NE(platform::test::readFile(defaultsPath()).find("a.txt"), std::string::npos);

    SignalLog<LBSignal::ErrorPush> errors;
    const auto folder = std::filesystem::path(defaultsPath()).parent_path();
    const auto moved = folder.string() + ".away";
    std::filesystem::rename(folder, moved);
    // A plain file now stands where the defaults folder was, so a write to a path below it fails
    // whatever the user's permissions are.
    platform::test::writeFile(folder.string(), "in the way");
    commands->dropOne(SettingsList::ignoredFiles, URL::fileURLWithPath(b));
    EXPECT_TRUE(errors.got.empty()) << "the drop returned before its write ended";
    // A second drop, on another list, while writing is impossible: two changes fail, yet one error
    // and one notice are expected.
    commands->dropOne(SettingsList::ignoredExtensions, URL::fileURLWithPath(file("d.pdf")));
    store.defaults->drainQueueForTesting();
    platform::test::drainMainQueue();
    EXPECT_EQ(errors.got.size(), 1u);
    ASSERT_TRUE(notice.notice.get());
    EXPECT_EQ(notice.notice.get()->kind, lumbra::SettingsNotice::Kind::writeFailed);

    // The blocking file must go first, since a folder cannot be renamed onto a plain file.
    std::filesystem::remove(folder);
    std::filesystem::rename(moved, folder);
    commands->dropOne(SettingsList::ignoredFiles, URL::fileURLWithPath(c));
    store.defaults->drainQueueForTesting();
    platform::test::drainMainQueue();
    EXPECT_FALSE(notice.notice.get());
    const std::string written = platform::test::readFile(defaultsPath());
    // The entries whose writes failed, b.txt and pdf, were kept in memory and reach the disk with
    // the write for c.txt.
    for (const char* name : {"b.txt", "c.txt", "pdf"}) EXPECT_NE(written.find(name), std::string::npos) << name;
}

// A drop appends its entry's text to the stored text and keeps the new list decoded beside it.
// Whatever the stored text was (empty, not JSON, laid out by hand, holding a repeat), the stored
// text reads back as the expected list, the list kept for the readers is exactly what the text reads
// back as, and the page's model shows it.
TEST_F(ListCommandsTest, ADropStoresTheListItsTextReadsBackAs) {
    // The odd names hold characters with a meaning in URLs (percent, question mark, hash) and
    // bytes that are not valid UTF-8, so an entry survives only if it is escaped on the way in and
    // unescaped on the way out.
    const std::string a = file("a.txt"), odd = file("100% d\xE9j\xE0 vu?.txt"), f = dir("folder"), g = dir("gr\xFCn #1");
    const auto enc = [](const std::vector<URL>& urls) { return *lumbra::Config::encodeURLs(urls); };
    using lumbra::Config;
    struct Row {
        const char* name;
        SettingsList list;
        std::string stored;
        std::string dropped;
        std::vector<std::string> expected;
    };
    const URL fa = URL::fileURLWithPath(a), fo = URL::fileURLWithPath(odd);
    const URL df = URL::fileURLWithPath(f, true), dg = URL::fileURLWithPath(g, true);
    // In the stored repeat row the text holds a, odd, a and odd is dropped: the result is a, odd,
    // so the old repeat goes and the dropped file is not added twice. The row laid out by hand
    // strips the encoder's brackets and puts them back with line breaks, so appending cannot rely
    // on the encoder's own layout.
    const Row rows[] = {
        {"files, empty text", SettingsList::ignoredFiles, "", odd, {odd}},
        {"files, not JSON", SettingsList::ignoredFiles, "{nope", a, {a}},
        {"files, empty list", SettingsList::ignoredFiles, "[]", a, {a}},
        {"files, appended", SettingsList::ignoredFiles, enc({fa}), odd, {a, odd}},
        {"files, laid out by hand", SettingsList::ignoredFiles, "[\n  " + enc({fa}).substr(1, enc({fa}).size() - 2) + "\n]\n", odd, {a, odd}},
        {"files, listed already", SettingsList::ignoredFiles, enc({fo, fa}), a, {odd, a}},
        {"files, stored repeat", SettingsList::ignoredFiles, enc({fa, fo, fa}), odd, {a, odd}},
        {"folders, appended", SettingsList::ignoredDirs, enc({df}), g, {f + "/", g + "/"}},
        {"watch list, stored as a file URL", SettingsList::watchList, enc({URL::fileURLWithPath(f, false)}), g, {f + "/", g + "/"}},
        {"watch list, listed already", SettingsList::watchList, enc({dg, df}), f, {g + "/", f + "/"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The enum value and the property below name the same list, one for its decoded form and
        // one for its stored text. Both choices must stay in step with the row's list.
        const auto which = row.list == SettingsList::watchList    ? Config::URLList::watchList
                           : row.list == SettingsList::ignoredDirs ? Config::URLList::ignoredDirs
                                                                   : Config::URLList::ignoredFiles;
        auto& property = row.list == SettingsList::watchList    ? store.config->watchListJSON
                         : row.list == SettingsList::ignoredDirs ? store.config->ignoredDirsJSON
                                                                 : store.config->ignoredFilesJSON;
        property.setValue(row.stored);
        // The model takes over the row's starting text before the drop, so the drop changes a list
        // that has already been read.
        platform::test::drainMainQueue();
        (void)store.config->urlList(which);  // decoded, as the page's model reads it

        commands->dropOne(row.list, URL::fileURLWithPath(row.dropped));
        platform::test::drainMainQueue();
        const std::string text = property.value();
        // Compares the decoded list kept beside the text with a fresh decoding of that text. A
        // drop that updated one but not the other would show here.
        EXPECT_EQ(*store.config->urlList(which), Config::readURLList(which, text)) << text;
        std::vector<std::string> paths;
        // A folder gets a trailing slash if its path lacks one, so the expected paths also tell
        // folders from files. The folder stored under a file URL must read back as a folder after
        // the drop.
        for (const auto& url : Config::decodeURLs(text)) paths.push_back(url.path() + (url.hasDirectoryPath() && url.path().back() != '/' ? "/" : ""));
        EXPECT_EQ(paths, row.expected) << text;
        const auto shown = row.list == SettingsList::watchList    ? model->watchList.get()
                           : row.list == SettingsList::ignoredDirs ? model->ignoreDirs.get()
                                                                   : model->ignoreFiles.get();
        EXPECT_EQ(shown, Config::withoutRepeats(Config::readURLList(which, text)));
    }
}

// Two drops in quick succession, then the quit's flush before the store's queue ran: the file
// holds both, in drop order, and the writes still queued change nothing after it.
TEST_F(ListCommandsTest, QuickDropsAreOnDiskInOrderWhenTheQuitFlushesAtOnce) {
    const std::string a = file("first.txt"), b = file("second.txt");
    // Opens a new store on every call, so it reads the file and not what the first store holds in
    // memory. A missing key counts as an empty list.
    const auto onDisk = [] {
        platform::UserDefaults second(defaultsPath());
        return pathsOf(lumbra::Config::decodeURLs(second.stringForKey("ignoredFilesJSON").value_or("")));
    };
    commands->dropOne(SettingsList::ignoredFiles, URL::fileURLWithPath(a));
    commands->dropOne(SettingsList::ignoredFiles, URL::fileURLWithPath(b));
    EXPECT_TRUE(store.config->synchronize());  // what the application's quit runs
    EXPECT_EQ(onDisk(), (std::vector<std::string>{a, b}));
    // The writes queued by the two drops run now, after the flush. If the first one still carried
    // a list with the first file alone, it would overwrite the second, which the check below would
    // catch.
    store.defaults->drainQueueForTesting();
    platform::test::drainMainQueue();
    EXPECT_EQ(onDisk(), (std::vector<std::string>{a, b}));
    EXPECT_FALSE(notice.notice.get());
}

// The page adds rows for entries appended to its list and builds them anew for any other change;
// either way it ends with the rows a page built afresh shows, and keeps its selection.
TEST_F(ListCommandsTest, ThePageEndsWithTheRowsOfAFreshPage) {
    const URL a = URL::fileURLWithPath(file("a.txt")), b = URL::fileURLWithPath(file("b.txt")),
              c = URL::fileURLWithPath(file("c.txt")), d = URL::fileURLWithPath(file("d.txt"));
    store.config->ignoredFilesJSON.setValue(*lumbra::Config::encodeURLs({a, b}));
    platform::test::drainMainQueue();
    // This page lives through the steps below and is updated in place; each step builds another
    // one to compare it with.
    lumbra::SettingsListPage page(SettingsList::ignoredFiles, *model, nullptr, services);
    // The selection is set once and left alone, although b leaves the list when it is emptied and
    // comes back in the last step.
    model->ignoreFilesSelection = {b};
    platform::test::drainMainQueue();
    // Joins each row's key with its displayed text, so a row with the right key but an outdated
    // label still differs.
    const auto keys = [](const lumbra::SettingsListPage& p) {
        std::vector<QString> out;
        for (const auto& row : p.listView()->rows()) out.push_back(row.key + "|" + row.parent + row.name);
        return out;
    };
    // The steps build on each other: a, b becomes a, b, c; stays so; then b, c; b, d; b, d, a, c;
    // nothing; and b. The step from b, c to b, d keeps the length, so comparing lengths alone
    // would miss it.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"drop a new file", [&] { commands->dropOne(SettingsList::ignoredFiles, c); }},
        {"drop a listed file", [&] { commands->dropOne(SettingsList::ignoredFiles, a); }},
        {"an entry removed", [&] { store.config->ignoredFilesJSON.setValue(*lumbra::Config::encodeURLs({b, c})); }},
        {"the same length, another entry", [&] { store.config->ignoredFilesJSON.setValue(*lumbra::Config::encodeURLs({b, d})); }},
        {"two appended by hand", [&] { store.config->ignoredFilesJSON.setValue(*lumbra::Config::encodeURLs({b, d, a, c})); }},
        {"emptied", [&] { store.config->ignoredFilesJSON.setValue("[]"); }},
        {"a drop on the empty list", [&] { commands->dropOne(SettingsList::ignoredFiles, b); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        platform::test::drainMainQueue();
        // Built after the drain, so that it starts from the same settled model the long-lived page
        // has followed.
        lumbra::SettingsListPage fresh(SettingsList::ignoredFiles, *model, nullptr, services);
        EXPECT_EQ(keys(page), keys(fresh));
        // The Qt model behind the view must report as many rows as the view keeps, or adding rows
        // in place has left the two out of step.
        EXPECT_EQ(page.listView()->model()->rowCount(), static_cast<int>(page.listView()->rows().size()));
        EXPECT_EQ(page.listView()->selectedKeys(), fresh.listView()->selectedKeys());
    }
    EXPECT_EQ(page.listView()->selectedKeys(), (std::set<QString>{QString::fromStdString(b.absoluteString())}));
}

TEST_F(ListCommandsTest, DropsTable) {
    const std::string folder = dir("Folder"), report = file("Report.PDF"), makefile = file("Makefile"), notes = file("notes.md");
    struct Row {
        const char* name;
        SettingsList list;
        std::string path;
        bool stored;
    };
    // Rows marked false cover the wrong kind of item for the list, a file without an extension,
    // and notes.md, whose md is listed from the start.
    const Row rows[] = {
        {"folder on files", SettingsList::ignoredFiles, folder, false},
        {"file on folders", SettingsList::ignoredDirs, report, false},
        {"file on files", SettingsList::ignoredFiles, report, true},
        {"folder on folders", SettingsList::ignoredDirs, folder, true},
        {"Report.PDF on extensions", SettingsList::ignoredExtensions, report, true},
        {"Makefile on extensions", SettingsList::ignoredExtensions, makefile, false},
        {"folder on extensions", SettingsList::ignoredExtensions, folder, false},
        {"listed extension on extensions", SettingsList::ignoredExtensions, notes, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The store is not reset between rows. All three texts are noted so that a drop landing in
        // a list it was not aimed at counts as a change too.
        const std::string files = store.config->ignoredFilesJSON.value(), dirs = store.config->ignoredDirsJSON.value(),
                          exts = store.config->ignoredExtensionsJSON.value();
        SignalLog<LBSignal::Spotlight::IgnoreFiles> f;
        SignalLog<LBSignal::Spotlight::IgnoreDirs> d;
        SignalLog<LBSignal::Spotlight::IgnoreExt> e;
        commands->dropOne(row.list, URL::fileURLWithPath(row.path));
        const bool changed = files != store.config->ignoredFilesJSON.value() || dirs != store.config->ignoredDirsJSON.value() ||
                             exts != store.config->ignoredExtensionsJSON.value();
        EXPECT_EQ(changed, row.stored);
    }
    EXPECT_EQ(store.config->ignoredExtensions(), (std::vector<std::string>{"md", "zip", "pdf"}));  // a drop appends unsorted
}

TEST_F(ListCommandsTest, ExtensionsFromThePanelAreLowerCasedMergedAndSorted) {
    SignalLog<LBSignal::Spotlight::IgnoreExt> signals;
    // README has no extension and adds nothing. The other four give txt, txt, md and the
    // lower-cased form of a letter outside ASCII: the stored list merges them with md and zip and
    // sorts, while the signal keeps the panel's order with the repeat and the already listed md.
    panelAnswer = std::vector<URL>{URL::fileURLWithPath(file("a.TXT")), URL::fileURLWithPath(file("b.txt")),
                                   URL::fileURLWithPath(file("c.md")), URL::fileURLWithPath(file("README")),
                                   URL::fileURLWithPath(file(std::string("d.\xC3\x84RG")))};
    commands->add(SettingsList::ignoredExtensions);
    EXPECT_EQ(store.config->ignoredExtensions(), (std::vector<std::string>{"md", "txt", "zip", "\xC3\xA4rg"}));
    ASSERT_EQ(signals.got.size(), 1u);
    EXPECT_EQ(signals.got[0].urls, (std::vector<std::string>{"txt", "txt", "md", "\xC3\xA4rg"}));
    // An extension whose bytes are not valid UTF-8 gives no entry.
    EXPECT_FALSE(SettingsListCommands::extensionEntry("/x/y.\xFF\xFE"));
}

TEST_F(ListCommandsTest, WatchListDropsEachInItsOwnTurnAndRejectsFiles) {
    SignalLog<LBSignal::Spotlight::WatchList> watch;
    SignalLog<LBSignal::ErrorPush> errors;
    const std::string a = dir("a"), b = dir("b"), f = file("f.txt");
    // Of the five dropped, a and b are stored, each with its own signal. The web address and the
    // file URL on another host are passed over without an error, and the plain file causes the
    // single one.
    SettingsListCommands::drop(SettingsList::watchList,
                               {"file://" + a, "https://example.com/x", "file://otherhost/etc", "file://" + f, "file://" + b},
                               *store.config, *model, services);
    EXPECT_TRUE(watch.got.empty());  // nothing before the main queue runs
    platform::test::drainMainQueue();
    ASSERT_EQ(watch.got.size(), 2u);
    EXPECT_EQ(pathsOf(watch.got[0].urls), (std::vector<std::string>{a }));
    EXPECT_EQ(pathsOf(watch.got[1].urls), (std::vector<std::string>{b }));
    ASSERT_EQ(errors.got.size(), 1u);
    EXPECT_EQ(errors.got[0].err->localizedDescription(), "IS NOT DIRECTORY");
    EXPECT_EQ(pathsOf(store.config->watchList()), (std::vector<std::string>{a , b }));
}

TEST_F(ListCommandsTest, ResetsStoreTheDefaultAndSignalTheWayThePipelineReloads) {
    SignalLog<LBSignal::Spotlight::WatchList> watch;
    SignalLog<LBSignal::Spotlight::IgnoreFiles> files;
    // With the question declined, the reset sends nothing. The same command is then repeated with
    // a yes.
    confirm = false;
    commands->reset(SettingsList::watchList);
    EXPECT_TRUE(watch.got.empty());
    confirm = true;
    commands->reset(SettingsList::watchList);
    commands->reset(SettingsList::ignoredFiles);
    EXPECT_EQ(store.config->watchListJSON.value(), store.config->watchListJSON.defaultValue());
    EXPECT_EQ(store.config->ignoredFilesJSON.value(), "");
    ASSERT_EQ(watch.got.size(), 1u);
    // The two resets signal differently: the watch list sends an add with no URLs, the ignored
    // files a remove.
    EXPECT_EQ(watch.got[0].action, SAct::add);
    EXPECT_TRUE(watch.got[0].urls.empty());
    ASSERT_EQ(files.got.size(), 1u);
    EXPECT_EQ(files.got[0].action, SAct::remove);
}

TEST_F(ListCommandsTest, OddPathsRoundTrip) {
    // Characters with a meaning in URLs, a line break that JSON has to escape, and a byte that is
    // not UTF-8: the path must come back from the store byte for byte.
    for (std::string name : std::vector<std::string>{"100% done", "a#b", "what?", "line\nbreak", "latin\xE9"}) {
        SCOPED_TRACE(name);
        const std::string path = file("odd/" + name);
        commands->dropOne(SettingsList::ignoredFiles, URL::fileURLWithPath(path));
        auto stored = pathsOf(store.config->ignoredFiles());
        EXPECT_NE(std::find(stored.begin(), stored.end(), path), stored.end());
    }
}

TEST(AbbreviateHomePathTest, Table) {
    // The user2 row shares its first characters with the home folder but not the whole path
    // component, so it must stay as it is; a bare prefix comparison would shorten it wrongly.
    const std::pair<std::string, std::string> rows[] = {
        {"/home/user", "~"},
        {"/home/user/Documents/a.txt", "~/Documents/a.txt"},
        {"/home/user2/x", "/home/user2/x"},
        {"/media/user/Data", "/media/user/Data"},
    };
    // The home folder is passed in, so the result does not depend on who runs the test.
    for (const auto& [path, shown] : rows) EXPECT_EQ(lumbra::abbreviateHomePath(path, "/home/user"), shown) << path;
}

// A grant or a permission change made outside the page (the panel's no-access sheet, chmod) moves
// its "give access" buttons as soon as the access model publishes; before the mend only the page's
// own button redrew it.
TEST_F(ListCommandsTest, TheWatchPageFollowsTheAccessModel) {
    const std::string a = dir("shared"), b = dir("locked");
    store.config->watchListJSON.setValue(*lumbra::Config::encodeURLs({URL::fileURLWithPath(a, true), URL::fileURLWithPath(b, true)}));
    // Sets the model's list directly, so the page can be built without draining the main queue
    // first.
    model->watchList.set(store.config->watchList());
    std::set<std::string> unreadable = {b};
    // Captures the set by reference, so assigning a new set later changes the answers this gives.
    // The trailing slash is cut to match the paths dir() returns, except for the root, which would
    // become empty.
    services.folderReadable = [&](const URL& u) {
        std::string path = u.path();
        if (path.size() > 1 && path.back() == '/') path.pop_back();
        return !unreadable.contains(path);
    };
    lumbra::AccessViewModel access({}, {.config = store.config.get(), .loadBookmarksAtStart = false});
    // Has to be set before the page is built from these services. The access model is declared
    // ahead of the page, so it is still there when the page is destroyed.
    services.access = &access;
    lumbra::SettingsListPage page(SettingsList::watchList, *model, nullptr, services);
    auto buttons = [&] {
        std::vector<bool> out;
        for (const auto& row : page.listView()->rows()) out.push_back(row.accessButton);
        return out;
    };
    EXPECT_EQ(buttons(), (std::vector<bool>{false, true}));

    // The two folders swap: a loses its access and b gains it, so the expected buttons turn from
    // false, true to true, false. The check covers a button appearing as well as one going away.
    unreadable = {a};  // granted elsewhere, and the other folder's permissions taken away
    access.updateNoAccessFolders();
    platform::test::drainMainQueue();
    EXPECT_EQ(buttons(), (std::vector<bool>{true, false}));
}

// A watched folder whose name is not UTF-8 (in a folder that is not either) is shown, spoken and
// hinted as the file manager shows it; its key still names its bytes, for reveal, copy and access.
TEST_F(ListCommandsTest, AFolderNamedInAnotherEncodingShowsAsTheFileManagerShowsItAndKeepsItsBytes) {
    // Both the folder and its parent hold bytes that are not valid UTF-8. Each such byte should
    // show as one replacement character, with the encoding remark added once to each of the two
    // names.
    const std::string folder = dir("d\xE9j\xE0/caf\xE9 menu");
    store.config->watchListJSON.setValue(*lumbra::Config::encodeURLs({URL::fileURLWithPath(folder, true)}));
    model->watchList.set(store.config->watchList());
    lumbra::SettingsListPage page(SettingsList::watchList, *model, nullptr, services);
    ASSERT_EQ(page.listView()->rows().size(), 1u);
    const auto& row = page.listView()->rows()[0];
    const QString replacement = QString(QChar(0xFFFD));
    EXPECT_EQ(row.name, "caf" + replacement + " menu (invalid encoding)");
    EXPECT_TRUE(row.parent.endsWith("d" + replacement + "j" + replacement + " (invalid encoding)/")) << row.parent.toStdString();
    EXPECT_TRUE(row.tooltip.endsWith("caf" + replacement + " menu (invalid encoding)")) << row.tooltip.toStdString();
    const auto index = page.listView()->model()->index(0, 0);
    // Screen readers are given the parent and the name together, the same text the row shows.
    EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString(), row.parent + row.name);
    // The displayed text has lost the original bytes, so the path is recovered from the key, and
    // it must equal the folder's path exactly apart from a trailing slash.
    const auto key = URL::fromString(row.key.toStdString());
    ASSERT_TRUE(key);
    std::string path = key->path();
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    EXPECT_EQ(path, folder);
}

// The home folder's hint names the login name from the user database, as typed, in the accent
// colour after "/".
TEST(WatchListHelp, TheHomeFolderHintShowsTheLoginNameAsTyped) {
    // A login name containing markup shows whether it is escaped: the hint is rich text, so an
    // unescaped name would turn bold instead of showing its angle brackets.
    lumbra::HelpIcon2PopoverContent help("<b>ann</b>");
    auto* hint = help.findChild<QLabel*>("homeFolderHint");
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->textFormat(), Qt::RichText);
    EXPECT_TRUE(hint->text().contains("/&lt;b&gt;ann&lt;/b&gt;</span>.")) << hint->text().toStdString();
    // The accent colour is taken from the label's own palette, so the check holds under whichever
    // theme the test runs.
    EXPECT_TRUE(hint->text().contains(hint->palette().color(QPalette::Highlight).name()));
    EXPECT_TRUE(hint->text().startsWith(pavane::localizedQString("settings_watch_hint_body2").toHtmlEscaped()));
    // The real lookup is checked just for giving a name, since the name itself depends on the
    // machine.
    EXPECT_FALSE(lumbra::HelpIcon2PopoverContent::userName().isEmpty());
}

}  // namespace
