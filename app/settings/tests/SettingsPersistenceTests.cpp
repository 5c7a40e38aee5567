/*
 * Checks what becomes of settings that cannot be read or written: the bad text is kept in a copy
 * beside the defaults file, an error is pushed once and a notice is raised. A test puts text or
 * values into the defaults file, opens a store on it, then hands its load report or a commit to
 * the notice. The outcome is read back from the files on disk, the recorded pushes and the notice
 * itself. Several tests share the process-wide notice, so the fixture resets it around each one,
 * while the last test gives a window a notice and signals of its own.
 */
#include "app/base/LBSignal.h"
#include "app/settings/GeneralTab.h"
#include "app/settings/PreferenceViewModel.h"
#include "app/settings/SettingsNotice.h"
#include "app/settings/SettingsWindow.h"
#include "app/settings/tests/SettingsTestSupport.h"

#include "platform/basalt/Basalt.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/futures/Executor.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using lumbra::Config;
using lumbra::SettingsNotice;
using namespace lumbra::settingstest;

// Full paths of the files beside the defaults file whose names start with "defaults.json.", the
// label and a dash; the rest of the name is left open.
std::vector<std::string> keptCopies(const std::string& label) {
    std::vector<std::string> out;
    for (const auto& name : platform::test::namesIn(fs::path(defaultsPath()).parent_path()))
        if (name.find("defaults.json." + label + "-") == 0) out.push_back(fs::path(defaultsPath()).parent_path() / name);
    return out;
}

// ErrorPush signals sent on a signals service while the recorder lives.
struct ErrorPushes {
    // The immediate executor fills `got` within the sending call, so a test can count pushes
    // without draining a queue. The callback holds `this`, so a recorder must stay where it was
    // built.
    explicit ErrorPushes(basalt::SignalsService& signals = basalt::Basalt::signals()) {
        channel = signals.subscribeFor<lumbra::LBSignal::ErrorPush>();
        channel.onUpdate(platform::Executor::immediate(), [this](const lumbra::LBSignal::ErrorPush& e) { got.push_back(e); });
    }
    platform::Channel<lumbra::LBSignal::ErrorPush> channel;
    std::vector<lumbra::LBSignal::ErrorPush> got;
};

class SettingsPersistence : public ::testing::Test {
protected:
    // The shared notice outlives a test: without the reset, a notice or an error already reported
    // in one test could change the push count of the next.
    void SetUp() override { SettingsNotice::shared().resetForTesting(); }
    void TearDown() override { SettingsNotice::shared().resetForTesting(); }
    platform::ScopedManualClock clock;
};

TEST_F(SettingsPersistence, UnreadableKeysAreCopiedReportedOnceAndTheCopySurvivesAnAdd) {
    // A hand edit cut short: the watch list no longer decodes.
    const std::string file = R"({"watchListJSON": "[\"file:///a/\",", "appearance": 7, "spotlightDaysAnal": 90.0})";
    // The file as a whole is valid JSON. The text inside watchListJSON breaks off and appearance
    // holds a number that is not accepted, while 90.0 days reads well, so two keys are reported.
    StoreOnFile store(file);
    const auto& report = store.config->loadReport();
    EXPECT_EQ(report.unreadableKeys, (std::vector<std::string>{"watchListJSON", "appearance"}));
    ASSERT_TRUE(report.unreadableCopy);
    EXPECT_EQ(keptCopies("unreadable"), (std::vector<std::string>{*report.unreadableCopy}));
    struct stat st {};
    ASSERT_EQ(::stat(report.unreadableCopy->c_str(), &st), 0);
    // The mask leaves the permission bits: the copy holds the user's settings, so its owner alone
    // may read and write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ErrorPushes pushes;
    // The same load is reported twice on purpose: the second call must add no push.
    SettingsNotice::shared().reportLoad(*store.config);
    SettingsNotice::shared().reportLoad(*store.config);
    ASSERT_EQ(pushes.got.size(), 1u);
    EXPECT_EQ(pushes.got[0].context, report.unreadableCopy);
    auto notice = SettingsNotice::shared().notice.get();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->keptCopy, report.unreadableCopy);
    EXPECT_NE(notice->text.find(*report.unreadableCopy), std::string::npos);

    // An add stores only the new entry (the stored text read as an empty list), but the user's
    // text stays in the copy.
    store.config->watchListJSON.setValue(*Config::encodeURLs({platform::URL::fileURLWithPath("/b", true)}));
    ASSERT_TRUE(SettingsNotice::shared().commit(*store.config));
    // The raw literal keeps its backslashes because the copy holds the file's own text, where the
    // inner quotes are escaped.
    EXPECT_NE(platform::test::readFile(*report.unreadableCopy).find(R"([\"file:///a/\",)"), std::string::npos);
}

TEST_F(SettingsPersistence, DaysTable) {
    struct Row {
        double stored;
        bool readable;
        double shown;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // A readable value is shown unchanged, fraction included, so 45.7 stays 45.7, and 0 and 36500
    // are accepted. The values that are not finite, negative or huge count as unreadable and show
    // 150 instead.
    const Row rows[] = {
        {45.7, true, 45.7}, {std::nan(""), false, 150}, {inf, false, 150}, {-inf, false, 150},
        {-3, false, 150},   {1e300, false, 150},        {36500, true, 36500}, {0, true, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored);
        // Each row starts without the folder, so neither the value nor a kept copy of the row
        // before can reach this one.
        fs::remove_all(fs::path(defaultsPath()).parent_path());
        {
            // The writer is gone before the store opens the same path; the test counts on the
            // value being in the file by then.
            platform::UserDefaults writer(defaultsPath());
            writer.set(row.stored, "spotlightDaysAnal");
        }
        StoreOnFile store;
        const auto& bad = store.config->loadReport().unreadableKeys;
        // The search reaching the end means the key was not reported, which must agree with the
        // row's `readable`.
        EXPECT_EQ(std::find(bad.begin(), bad.end(), "spotlightDaysAnal") == bad.end(), row.readable);
        EXPECT_EQ(store.config->spotlightDaysShown(), row.shown);
    }
}

TEST_F(SettingsPersistence, WrongKindsAndBrokenShortcutsAreUnreadableEmptyTextsAreNot) {
    StoreOnFile store(R"({"ignoredFilesJSON": "", "hotkeyOpenApp": "{\"keyCode\": 3", "skipDeleteConfirm": "yes",
        "mainWndMode": "rectangle.half", "reduceTransparency": [1], "uiLanguage": 5, "appIconLocation": 2})");
    // The comparison is sensitive to order, and the report's order is not that of the text above:
    // uiLanguage stands near the end there but second here. ignoredFilesJSON and appIconLocation
    // must not be listed.
    EXPECT_EQ(store.config->loadReport().unreadableKeys,
              (std::vector<std::string>{"hotkeyOpenApp", "uiLanguage", "skipDeleteConfirm", "reduceTransparency", "mainWndMode"}));
}

TEST_F(SettingsPersistence, ACleanFileIsNotCopied) {
    StoreOnFile store(R"({"ignoredFilesJSON": "[]", "appearance": 0, "spotlightDaysAnal": 30})");
    EXPECT_TRUE(store.config->loadReport().empty());
    EXPECT_TRUE(keptCopies("unreadable").empty());
    ErrorPushes pushes;
    SettingsNotice::shared().reportLoad(*store.config);
    EXPECT_TRUE(pushes.got.empty());
    EXPECT_FALSE(SettingsNotice::shared().notice.get());
}

TEST_F(SettingsPersistence, ADamagedFileIsReportedWithItsKeptCopy) {
    // Here the file as a whole does not parse, so the report names a corrupt copy rather than
    // single unreadable keys.
    StoreOnFile store("{ this is not json");
    const auto& report = store.config->loadReport();
    ASSERT_TRUE(report.corruptCopy);
    EXPECT_NE(report.corruptCopy->find("defaults.json.corrupt-"), std::string::npos);
    ErrorPushes pushes;
    SettingsNotice::shared().reportLoad(*store.config);
    ASSERT_EQ(pushes.got.size(), 1u);
    auto notice = SettingsNotice::shared().notice.get();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->kind, SettingsNotice::Kind::damagedFile);
    EXPECT_EQ(notice->keptCopy, report.corruptCopy);
}

TEST_F(SettingsPersistence, ACommandIsOnDiskAtOnce) {
    StoreOnFile store;
    store.config->skipReindexConfirm.setValue(true);
    store.config->skipDeleteConfirm.setValue(true);
    // Puts true on disk first, so the false read at the end can only come from the click.
    ASSERT_TRUE(SettingsNotice::shared().commit(*store.config));
    lumbra::ResetConfirmationsButton button(*store.config);
    platform::test::drainMainQueue();
    EXPECT_TRUE(button.button()->isEnabled());
    button.button()->click();
    EXPECT_FALSE(button.button()->isEnabled());
    // The clock has not moved: only an immediate write can have put it there.
    platform::UserDefaults second(defaultsPath());
    EXPECT_EQ(second.objectForKey("skipReindexConfirm"), platform::DefaultsValue(false));
    EXPECT_EQ(second.objectForKey("skipDeleteConfirm"), platform::DefaultsValue(false));
}

TEST_F(SettingsPersistence, AFailedWriteIsReportedOnceStaysPendingAndClearsWhenAWriteSucceeds) {
    StoreOnFile store;
    store.config->skipReindexConfirm.setValue(true);
    ASSERT_TRUE(SettingsNotice::shared().commit(*store.config));
    // A file where the folder was: no write can succeed, also for root.
    const auto folder = fs::path(defaultsPath()).parent_path();
    const auto moved = folder.string() + ".away";
    // Moved rather than deleted, so the file with the committed true comes back later.
    fs::rename(folder, moved);
    platform::test::writeFile(folder.string(), "in the way");
    ErrorPushes pushes;
    store.config->skipReindexConfirm.setValue(false);
    EXPECT_FALSE(SettingsNotice::shared().commit(*store.config));
    store.config->skipDeleteConfirm.setValue(true);
    // A second failure with another change pending still fails the commit but pushes nothing new.
    EXPECT_FALSE(SettingsNotice::shared().commit(*store.config));
    EXPECT_EQ(pushes.got.size(), 1u);
    ASSERT_TRUE(SettingsNotice::shared().notice.get());
    // The plain file has to go first, since a folder cannot be renamed onto it.
    fs::remove(folder);
    fs::rename(moved, folder);
    // Nothing is set again before this commit: the disk still held true, so reading false below
    // shows that the change made during the failure was kept and written.
    EXPECT_TRUE(SettingsNotice::shared().commit(*store.config));
    EXPECT_FALSE(SettingsNotice::shared().notice.get());
    platform::UserDefaults second(defaultsPath());
    EXPECT_EQ(second.objectForKey("skipReindexConfirm"), platform::DefaultsValue(false));
}

// A window built on its own store, notice and signals service: a failed write from its page is
// reported there and shown atop the window, and the process's notice and signals never hear of it.
TEST_F(SettingsPersistence, AWindowOnItsOwnServicesReportsThroughThem) {
    StoreOnFile store;
    // Declared before the notice, model and window that use it, so it is destroyed after them;
    // `services` holds bare pointers and owns nothing.
    basalt::SignalsService signals;
    SettingsNotice notice(signals);
    lumbra::SettingsServices services;
    services.config = store.config.get();
    services.notice = &notice;
    services.signals = &signals;
    // Gives the reset button something to reset, as a disabled button would ignore the click
    // below.
    store.config->skipReindexConfirm.setValue(true);
    lumbra::PreferenceViewModel model(*store.config, [] { return platform::Result<void>(); }, false, notice, signals);
    lumbra::SettingsWindow window(model, services);
    auto* page = dynamic_cast<lumbra::GeneralTab*>(window.content()->page());
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->resetButton()->button()->isEnabled());

    const auto folder = fs::path(defaultsPath()).parent_path();
    const auto moved = folder.string() + ".away";
    // Nothing has been committed in this test, so the folder may not exist yet, and the rename
    // needs it.
    fs::create_directories(folder);
    fs::rename(folder, moved);
    platform::test::writeFile(folder.string(), "in the way");
    // One recorder listens on the window's own service and the other on the process's, so a push
    // sent to the wrong one shows up.
    ErrorPushes own(signals), process;
    page->resetButton()->button()->click();
    platform::test::drainMainQueue();
    EXPECT_EQ(own.got.size(), 1u);
    EXPECT_TRUE(process.got.empty());
    ASSERT_TRUE(notice.notice.get());
    EXPECT_EQ(notice.notice.get()->kind, SettingsNotice::Kind::writeFailed);
    // isHidden reads the bar's own state, whereas isVisible would also depend on the window being
    // on screen.
    EXPECT_FALSE(window.noticeBar()->isHidden());
    EXPECT_FALSE(SettingsNotice::shared().notice.get());
    fs::remove(folder);
    fs::rename(moved, folder);
}

}  // namespace
