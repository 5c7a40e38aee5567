// The settings file as it is read, written and told about: what cannot be read is kept in a copy
// and reported once; a failed write stays pending, is reported once and clears with the next write.

#include "app/base/LBSignal.h"
#include "app/base/tests/SettingsStoreSupport.h"
#include "app/base/SettingsNotice.h"

#include "platform/basalt/Basalt.h"
#include "platform/core/Clock.h"
#include "platform/futures/Executor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lumbra::Config;
using lumbra::SettingsNotice;
using namespace lumbra::settingstest;

std::vector<std::string> keptCopies(const std::string& label) {
    std::vector<std::string> out;
    for (const auto& name : platform::test::namesIn(fs::path(defaultsPath()).parent_path()))
        if (name.find("defaults.json." + label + "-") == 0) out.push_back(fs::path(defaultsPath()).parent_path() / name);
    return out;
}

// ErrorPush signals sent on a signals service while the recorder lives.
struct ErrorPushes {
    explicit ErrorPushes(basalt::SignalsService& signals) {
        channel = signals.subscribeFor<lumbra::LBSignal::ErrorPush>();
        channel.onUpdate(platform::Executor::immediate(), [this](const lumbra::LBSignal::ErrorPush& e) { got.push_back(e); });
    }
    platform::Channel<lumbra::LBSignal::ErrorPush> channel;
    std::vector<lumbra::LBSignal::ErrorPush> got;
};

// A text as the lookup below makes it: the key, then the arguments.
std::string shown(const std::string& key, const std::vector<std::string>& args) {
    std::string out = key + ":";
    for (const auto& arg : args) out += " [" + arg + "]";
    return out;
}

// Each test tells its own notice, on its own signals service, in texts that show key and arguments.
class SettingsPersistence : public ::testing::Test {
protected:
    platform::ScopedManualClock clock;
    basalt::SignalsService signals;
    SettingsNotice notice{signals, [](std::string_view key, const std::vector<std::string>& args) {
                              return shown(std::string(key), args);
                          }};
};

TEST_F(SettingsPersistence, UnreadableKeysAreCopiedReportedOnceAndTheCopySurvivesAnAdd) {
    // A hand edit cut short: the watch list no longer decodes.
    const std::string file = R"({"watchListJSON": "[\"file:///a/\",", "appearance": 7, "spotlightDaysAnal": 90.0})";
    StoreOnFile store(file);
    const auto& report = store.config->loadReport();
    EXPECT_EQ(report.unreadableKeys, (std::vector<std::string>{"watchListJSON", "appearance"}));
    ASSERT_TRUE(report.unreadableCopy);
    EXPECT_EQ(keptCopies("unreadable"), (std::vector<std::string>{*report.unreadableCopy}));
    struct stat st {};
    ASSERT_EQ(::stat(report.unreadableCopy->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ErrorPushes pushes(signals);
    notice.reportLoad(*store.config);
    notice.reportLoad(*store.config);
    ASSERT_EQ(pushes.got.size(), 1u);
    EXPECT_EQ(pushes.got[0].context, report.unreadableCopy);
    auto told = notice.notice.get();
    ASSERT_TRUE(told);
    EXPECT_EQ(told->keptCopy, report.unreadableCopy);
    EXPECT_NE(told->text.find(*report.unreadableCopy), std::string::npos);
    EXPECT_EQ(told->text, shown("settings_notice_unreadable_keys", {"watchListJSON, appearance", *report.unreadableCopy}));
    ASSERT_TRUE(pushes.got[0].err);
    EXPECT_EQ(pushes.got[0].err->localizedDescription(), told->text);

    // An add stores only the new entry (the stored text read as an empty list), but the user's
    // text stays in the copy.
    store.config->watchListJSON.setValue(*Config::encodeURLs({platform::URL::fileURLWithPath("/b", true)}));
    ASSERT_TRUE(notice.commit(*store.config));
    EXPECT_NE(platform::test::readFile(*report.unreadableCopy).find(R"([\"file:///a/\",)"), std::string::npos);
}

TEST_F(SettingsPersistence, DaysTable) {
    struct Row {
        double stored;
        bool readable;
        double shown;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Row rows[] = {
        {45.7, true, 45.7}, {std::nan(""), false, 150}, {inf, false, 150}, {-inf, false, 150},
        {-3, false, 150},   {1e300, false, 150},        {36500, true, 36500}, {0, true, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored);
        fs::remove_all(fs::path(defaultsPath()).parent_path());
        {
            platform::UserDefaults writer(defaultsPath());
            writer.set(row.stored, "spotlightDaysAnal");
        }
        StoreOnFile store;
        const auto& bad = store.config->loadReport().unreadableKeys;
        EXPECT_EQ(std::find(bad.begin(), bad.end(), "spotlightDaysAnal") == bad.end(), row.readable);
        EXPECT_EQ(store.config->spotlightDaysShown(), row.shown);
    }
}

TEST_F(SettingsPersistence, WrongKindsAndBrokenShortcutsAreUnreadableEmptyTextsAreNot) {
    StoreOnFile store(R"({"ignoredFilesJSON": "", "hotkeyOpenApp": "{\"keyCode\": 3", "skipDeleteConfirm": "yes",
        "mainWndMode": "rectangle.half", "reduceTransparency": [1], "uiLanguage": 5, "appIconLocation": 2})");
    EXPECT_EQ(store.config->loadReport().unreadableKeys,
              (std::vector<std::string>{"hotkeyOpenApp", "uiLanguage", "skipDeleteConfirm", "reduceTransparency", "mainWndMode"}));
}

TEST_F(SettingsPersistence, ACleanFileIsNotCopied) {
    StoreOnFile store(R"({"ignoredFilesJSON": "[]", "appearance": 0, "spotlightDaysAnal": 30})");
    EXPECT_TRUE(store.config->loadReport().empty());
    EXPECT_TRUE(keptCopies("unreadable").empty());
    ErrorPushes pushes(signals);
    notice.reportLoad(*store.config);
    EXPECT_TRUE(pushes.got.empty());
    EXPECT_FALSE(notice.notice.get());
}

TEST_F(SettingsPersistence, ADamagedFileIsReportedWithItsKeptCopy) {
    StoreOnFile store("{ this is not json");
    const auto& report = store.config->loadReport();
    ASSERT_TRUE(report.corruptCopy);
    EXPECT_NE(report.corruptCopy->find("defaults.json.corrupt-"), std::string::npos);
    ErrorPushes pushes(signals);
    notice.reportLoad(*store.config);
    ASSERT_EQ(pushes.got.size(), 1u);
    auto told = notice.notice.get();
    ASSERT_TRUE(told);
    EXPECT_EQ(told->kind, SettingsNotice::Kind::damagedFile);
    EXPECT_EQ(told->keptCopy, report.corruptCopy);
    EXPECT_EQ(told->text, shown("settings_notice_damaged_file", {*report.corruptCopy}));
}

TEST_F(SettingsPersistence, AFailedWriteIsReportedOnceStaysPendingAndClearsWhenAWriteSucceeds) {
    StoreOnFile store;
    store.config->skipReindexConfirm.setValue(true);
    ASSERT_TRUE(notice.commit(*store.config));
    // A file where the folder was: no write can succeed, also for root.
    const auto folder = fs::path(defaultsPath()).parent_path();
    const auto moved = folder.string() + ".away";
    fs::rename(folder, moved);
    platform::test::writeFile(folder.string(), "in the way");
    ErrorPushes pushes(signals);
    store.config->skipReindexConfirm.setValue(false);
    EXPECT_FALSE(notice.commit(*store.config));
    store.config->skipDeleteConfirm.setValue(true);
    EXPECT_FALSE(notice.commit(*store.config));
    EXPECT_EQ(pushes.got.size(), 1u);
    ASSERT_TRUE(notice.notice.get());
    EXPECT_EQ(notice.notice.get()->text, shown("settings_notice_write_failed", {store.config->filePath()}));
    fs::remove(folder);
    fs::rename(moved, folder);
    EXPECT_TRUE(notice.commit(*store.config));
    EXPECT_FALSE(notice.notice.get());
    platform::UserDefaults second(defaultsPath());
    EXPECT_EQ(second.objectForKey("skipReindexConfirm"), platform::DefaultsValue(false));
}

// A notice made without a lookup uses the one installed at start-up, and until then shows the key
// with its arguments; a notice's own lookup wins over the installed one.
TEST_F(SettingsPersistence, TextsComeFromTheOwnLookupElseTheInstalledOneElseTheKey) {
    StoreOnFile store("{ this is not json");
    const std::string copy = *store.config->loadReport().corruptCopy;
    auto toldBy = [&](SettingsNotice& n) {
        n.reportLoad(*store.config);
        return n.notice.get() ? n.notice.get()->text : std::string("(nothing told)");
    };
    SettingsNotice before(signals);
    EXPECT_EQ(toldBy(before), "settings_notice_damaged_file " + copy);

    SettingsNotice::installTexts([](std::string_view key, const std::vector<std::string>& args) {
        return "installed " + shown(std::string(key), args);
    });
    SettingsNotice after(signals);
    EXPECT_EQ(toldBy(after), "installed " + shown("settings_notice_damaged_file", {copy}));
    EXPECT_EQ(toldBy(notice), shown("settings_notice_damaged_file", {copy}));
    SettingsNotice::installTexts({});
}

}  // namespace
