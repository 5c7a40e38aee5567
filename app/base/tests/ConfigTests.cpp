/*
 * Checks the settings store end to end: defaults, the one-time migration of the stored lists,
 * decoding, sharing, channels and persistence. Each test writes raw text through `defaults`,
 * builds a Config over the same domain and reads the result back decoded or as text. The migration
 * runs while a Config is constructed and leaves a marker in the domain, so the order of writing,
 * removing the marker and calling makeConfig() decides what a test sees.
 */
#include "app/base/Config.h"

#include "platform/basalt/ConfigUserDefaults.h"
#include "platform/core/Clock.h"
#include "platform/core/JSONCoding.h"
#include "platform/core/PlatformPaths.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/futures/Executor.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lumbra::Config;
using platform::DefaultsValue;
using platform::URL;
using platform::test::tempHome;

std::vector<std::string> paths(const std::vector<URL>& urls) {
    std::vector<std::string> out;
    for (const auto& u : urls) out.push_back(u.path());
    return out;
}

// A Config over a defaults file of its own, so each test starts from a fresh domain.
class ConfigTests : public ::testing::Test {
protected:
    // Each call builds a new Config over the same store, so a second call in one test acts like
    // another launch over the settings already there.
    std::unique_ptr<Config> makeConfig() { return std::make_unique<Config>(store); }
    std::string home() const { return platform::PlatformPaths::home(); }

    // Members are destroyed in reverse order, so the clock declared first outlives the defaults
    // and the store built after it.
    platform::ScopedManualClock clock;
    std::shared_ptr<platform::UserDefaults> defaults =
        std::make_shared<platform::UserDefaults>(tempHome() + "/.config/test/defaults.json");
    std::shared_ptr<basalt::ConfigUserDefaults> store = std::make_shared<basalt::ConfigUserDefaults>(defaults);
};

TEST_F(ConfigTests, AFreshDomainReadsTheDefaults) {
    // The default ignored folders are listed only when they exist, so all three are made before
    // the lists are read. The watch list has no such filter here: it is expected to name folders
    // this test never makes, such as Recordings.
    fs::create_directories(home() + "/Documents/Adobe");
    fs::create_directories(home() + "/Videos/TV");
    fs::create_directories(platform::PlatformPaths::trash());
    auto config = makeConfig();

    EXPECT_EQ(config->appIconLocation.value(), lumbra::AppIconLocation::trayAndDock);
    EXPECT_EQ(config->appearance.value(), lumbra::Appearance::system);
    EXPECT_EQ(config->mainWndMode.value(), lumbra::MainWndMode::large);
    EXPECT_EQ(config->spotlightDaysAnal.value(), 150.0);
    EXPECT_FALSE(config->preludePassed.value());
    EXPECT_TRUE(config->openMainWndOnStart.value());
    for (auto* flag : {&config->accessPromptSuppressed, &config->skipReindexConfirm, &config->skipDeleteConfirm,
                       &config->categoryGroupingEnabled})
        EXPECT_FALSE(flag->value()) << flag->key();
    // Compared as text, so the spaces, line breaks and key order of the stored form count as well
    // as the values.
    EXPECT_EQ(config->hotkeyOpenAppJson.value(),
              "{\n  \"doubledModifiers\" : false,\n  \"keyCode\" : 3,\n  \"modifiers\" : 768\n}");
    EXPECT_EQ(config->recentAppsJSON.value(), "[]");
    EXPECT_EQ(config->forceGroupJSON.value(), "[]");
    EXPECT_TRUE(config->ignoredFiles().empty());
    EXPECT_TRUE(config->spotlightUrlFixerCache().empty());

    EXPECT_EQ(config->ignoredExtensions(), Config::defaultIgnoredExtensions());
    // These counts and end entries pin the built-in lists. Adding or dropping an extension means
    // changing the number here, and the 76 again in the test of unusual home folders.
    EXPECT_EQ(Config::defaultIgnoredExtensions().size(), 76u);
    EXPECT_EQ(Config::documentExtensions().size(), 52u);
    EXPECT_EQ(Config::documentExtensions().back(), "pxd");
    EXPECT_EQ(Config::archiveExtensions().size(), 20u);
    EXPECT_EQ(Config::archiveExtensions().front(), "zip");

    const std::string h = home();
    EXPECT_EQ(paths(config->watchList()),
              (std::vector<std::string>{h + "/Desktop", h + "/Documents", h + "/Downloads", h + "/Videos", h + "/Music",
                                        h + "/Pictures", h + "/Public", h + "/Recordings", h + "/Library/CloudStorage",
                                        h + "/Library/Mobile Documents/com~apple~CloudDocs"}));
    // The order is the default list's own, not the order of creation: Videos/TV comes first
    // although Documents/Adobe was made before it.
    EXPECT_EQ(paths(config->ignoredDirs()),
              (std::vector<std::string>{h + "/Videos/TV", h + "/Documents/Adobe", platform::PlatformPaths::trash()}))
        << "only the default ignored folders that exist";
}

// The Adobe folder exists, so the migration has a folder it could add. With no stored list to
// extend it must still write nothing but its marker, and the lists go on being read from the
// defaults.
TEST_F(ConfigTests, InAFreshDomainTheMigrationOnlyMarksItselfDone) {
    fs::create_directories(home() + "/Documents/Adobe");
    auto config = makeConfig();
    EXPECT_EQ(defaults->objectForKey("ignoreDefaultsMigrationV3"), DefaultsValue(true));
    for (const char* key : {"ignoredExtensionsJSON", "watchListJSON", "ignoredDirsJSON"})
        EXPECT_FALSE(defaults->objectForKey(key)) << key << " must not be written";
}

// Each case stores a list, runs the migration over it and compares the resulting text, so the
// order of entries matters. In the first case "JSON" is removed despite its capitals, "psd" stays,
// and the six additions follow in their fixed order. The second list already holds all six and
// keeps its own order.
TEST_F(ConfigTests, MigrationOfTheIgnoredExtensions) {
    struct Case {
        const char* name;
        const char* stored;
        const char* expected;
    };
    const Case cases[] = {
        {"removed ones go in any case, additions follow", R"(["JSON","psd"])",
         R"(["psd","log","db-wal","db-shm","db-journal","sqlite-shm","sqlite-wal"])"},
        {"already migrated lists are left as they are",
         R"(["sqlite-wal","psd","log","db-shm","db-wal","sqlite-shm","db-journal"])",
         R"(["sqlite-wal","psd","log","db-shm","db-wal","sqlite-shm","db-journal"])"},
        {"repeats are dropped", R"(["psd","PSD","psd","log","db-wal","db-shm","db-journal","sqlite-shm","sqlite-wal"])",
         R"(["psd","PSD","log","db-wal","db-shm","db-journal","sqlite-shm","sqlite-wal"])"},
        {"an empty list stays empty", "[]", "[]"},
        {"a damaged list stays damaged", "not json", "not json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one domain, so the marker left by the case before would make the
        // constructor skip the migration.
        defaults->removeObject("ignoreDefaultsMigrationV3");
        defaults->set(c.stored, "ignoredExtensionsJSON");
        auto config = makeConfig();
        EXPECT_EQ(config->ignoredExtensionsJSON.value(), c.expected);
    }
}

// Runs the migration three times over one domain: without the Adobe folder, with it, and with
// emptied lists. The folder is added to the ignored ones only once it exists, whereas the cloud
// folder joins the watch list without having been made here.
TEST_F(ConfigTests, MigrationOfTheWatchListAndIgnoredFolders) {
    const std::string cloud = home() + "/Library/Mobile Documents/com~apple~CloudDocs";
    const std::string adobe = home() + "/Documents/Adobe";

    defaults->set(R"(["file:\/\/\/a\/"])", "watchListJSON");
    defaults->set(R"(["file:\/\/\/b\/"])", "ignoredDirsJSON");
    auto without = makeConfig();  // no Adobe folder yet
    EXPECT_EQ(paths(Config::decodeURLs(without->watchListJSON.value())), (std::vector<std::string>{"/a", cloud}));
    EXPECT_EQ(paths(without->ignoredDirs()), (std::vector<std::string>{"/b"}));

    fs::create_directories(adobe);
    // Only the marker is removed. The lists keep the first run's result, so this run meets the
    // cloud folder already present and has just the Adobe folder to add.
    defaults->removeObject("ignoreDefaultsMigrationV3");
    auto again = makeConfig();
    EXPECT_EQ(paths(Config::decodeURLs(again->watchListJSON.value())), (std::vector<std::string>{"/a", cloud}))
        << "a list that holds the folder is not extended twice";
    EXPECT_EQ(paths(again->ignoredDirs()), (std::vector<std::string>{"/b", adobe}));

    defaults->removeObject("ignoreDefaultsMigrationV3");
    // An emptied list must stay empty, even though the marker is gone and the Adobe folder now
    // exists.
    defaults->set("[]", "watchListJSON");
    defaults->set("[]", "ignoredDirsJSON");
    auto empty = makeConfig();
    EXPECT_EQ(empty->watchListJSON.value(), "[]");
    EXPECT_EQ(empty->ignoredDirsJSON.value(), "[]");
}

TEST_F(ConfigTests, TheMigrationRunsOnce) {
    defaults->set(R"(["json"])", "ignoredExtensionsJSON");
    // The returned Config is dropped at once; the migration has already run in its constructor and
    // set the marker.
    makeConfig();
    // A first migration would remove "json", so finding it still there afterwards shows that the
    // second constructor did not migrate.
    defaults->set(R"(["json"])", "ignoredExtensionsJSON");
    auto second = makeConfig();
    EXPECT_EQ(second->ignoredExtensionsJSON.value(), R"(["json"])");
}

// The default lists used to be quoted by hand; a home folder whose name holds a quote or a
// backslash must still give lists that read back as the same folders.
TEST_F(ConfigTests, DefaultListsAreValidJSONForAnyHomeFolder) {
    // Besides the quote and the backslash, the name holds a comma and a closing bracket, which
    // would upset code that splits the list's text by hand.
    const std::string weird = tempHome() + "/we\"ird\\ho,me]";
    fs::create_directories(weird + "/Documents/Adobe");
    ::setenv("HOME", weird.c_str(), 1);
    // The fixture took its defaults path before HOME changed, so only folders looked up from here
    // on lie under the odd name. The assertion stops the test if the home folder was not read
    // anew.
    ASSERT_EQ(platform::PlatformPaths::home(), weird);

    auto config = makeConfig();
    for (auto* list : {&config->watchListJSON, &config->ignoredDirsJSON, &config->ignoredExtensionsJSON}) {
        // The raw text is parsed first because the decoded lists cannot show this fault clearly:
        // unreadable text decodes to an empty list, not to an error.
        auto parsed = platform::parseJSON(list->value());
        ASSERT_TRUE(parsed.isSuccess()) << list->key() << ": " << list->value();
        EXPECT_TRUE(parsed.value().is_array());
    }
    EXPECT_EQ(config->watchList().front().path(), weird + "/Desktop");
    // Adobe is the one default ignored folder made under this home, so it is the only one
    // expected.
    EXPECT_EQ(paths(config->ignoredDirs()), (std::vector<std::string>{weird + "/Documents/Adobe"}));
    EXPECT_EQ(config->ignoredExtensions().size(), 76u);
}

TEST_F(ConfigTests, DecodedListsAndTheirChannels) {
    auto config = makeConfig();
    // Empty text, text that is not JSON, an object and an array of numbers all read as an empty
    // list, so readers need no error path.
    for (const char* bad : {"", "nonsense", "{}", "[1, 2]"}) {
        config->ignoredFilesJSON.setValue(bad);
        EXPECT_TRUE(config->ignoredFiles().empty()) << bad;
    }

    // The ".app" ending is matched by exact case: Tool.app counts as an application, while X.APP
    // lands among the other files.
    config->ignoredFilesJSON.setValue(R"(["file:\/\/\/Apps\/Tool.app","file:\/\/\/notes.txt","file:\/\/\/X.APP"])");
    EXPECT_EQ(paths(config->ignoredApps()), (std::vector<std::string>{"/Apps/Tool.app"}));
    EXPECT_EQ(paths(config->ignoredFilesWithoutApps()), (std::vector<std::string>{"/notes.txt", "/X.APP"}));

    std::vector<std::vector<URL>> delivered;
    auto channel = config->watchListChannel();
    channel.onUpdate(platform::Executor::main(), [&](const std::vector<URL>& urls) { delivered.push_back(urls); });
    // Both changes are made before the queue is drained, yet two deliveries are expected: updates
    // are not merged into the latest. The unreadable second text arrives as an empty list.
    config->watchListJSON.setValue(R"(["file:\/\/\/w"])");
    config->watchListJSON.setValue("broken");
    platform::test::drainMainQueue();
    ASSERT_EQ(delivered.size(), 2u);
    ASSERT_EQ(delivered[0].size(), 1u);
    EXPECT_EQ(delivered[0][0].absoluteString(), "file:///w") << "channels deliver the URLs as stored";
    EXPECT_TRUE(delivered[1].empty());

    // The same text as the channel delivered, now read through watchList(), gains a trailing slash
    // because its entries are taken as folders.
    config->watchListJSON.setValue(R"(["file:\/\/\/w"])");
    ASSERT_EQ(config->watchList().size(), 1u);
    EXPECT_EQ(config->watchList()[0].absoluteString(), "file:///w/") << "the decoded watch list is of folders";
}

// The lists are decoded once per text: readers share them, and a list handed out stays as it was
// when the text changes later.
TEST_F(ConfigTests, ListsAreSharedUntilTheirTextChanges) {
    auto config = makeConfig();
    config->watchListJSON.setValue(R"(["file:\/\/\/a"])");
    // Keeps the shared pointers themselves, so the comparisons below test whether two reads return
    // the same list object, not merely equal contents.
    const Config::Lists first = config->lists();
    EXPECT_EQ(config->lists().watchList, first.watchList);
    EXPECT_EQ(config->lists().ignoredExtensions, first.ignoredExtensions);

    config->watchListJSON.setValue(R"(["file:\/\/\/b"])");
    const Config::Lists second = config->lists();
    // The new text gives a new list object. The old one, still held by `first`, keeps "/a", so a
    // reader may go on using a list it was given while the setting changes.
    EXPECT_NE(second.watchList, first.watchList);
    EXPECT_EQ(paths(*second.watchList), (std::vector<std::string>{"/b"}));
    EXPECT_EQ(paths(*first.watchList), (std::vector<std::string>{"/a"}));
    EXPECT_EQ(second.ignoredDirs, first.ignoredDirs) << "an unchanged list is not decoded again";
    EXPECT_EQ(paths(config->watchList()), (std::vector<std::string>{"/b"}));
}

TEST_F(ConfigTests, RememberedPathsAndTheShortcut) {
    auto config = makeConfig();
    config->setSpotlightUrlFixerCache({"/a", "/b \"quoted\""});
    // The callback edits the decoded vector in place and the result is stored, so "/c" follows the
    // two earlier paths. The quoted path shows that the text is escaped and read back unharmed.
    config->modifySpotlightUrlFixerCache([](std::vector<std::string>& p) { p.push_back("/c"); });
    EXPECT_EQ(config->spotlightUrlFixerCache(), (std::vector<std::string>{"/a", "/b \"quoted\"", "/c"}));

    // The combination is checked in the stored text, where the two modifiers appear as their
    // combined bits, 2304.
    config->setHotkeyOpenAppCombo(lumbra::KeyCombo{15, lumbra::KeyCombo::commandKey | lumbra::KeyCombo::optionKey});
    EXPECT_EQ(defaults->objectForKey("hotkeyOpenApp"),
              DefaultsValue("{\n  \"doubledModifiers\" : false,\n  \"keyCode\" : 15,\n  \"modifiers\" : 2304\n}"));
}

TEST_F(ConfigTests, SettingsPersistAcrossRestarts) {
    {
        auto config = makeConfig();
        config->appIconLocation.setValue(lumbra::AppIconLocation::tray);
        config->mainWndMode.setValue(lumbra::MainWndMode::compact);
        config->spotlightDaysAnal.setValue(30);
        // Writes the file before the second UserDefaults opens it; otherwise the values might
        // exist only in the first object's memory.
        defaults->synchronize();
    }
    // A separate object over the same path, so what it returns has come from the file.
    auto reopened = std::make_shared<platform::UserDefaults>(defaults->filePath());
    Config config(std::make_shared<basalt::ConfigUserDefaults>(reopened));
    EXPECT_EQ(config.appIconLocation.value(), lumbra::AppIconLocation::tray);
    EXPECT_EQ(config.mainWndMode.value(), lumbra::MainWndMode::compact);
    EXPECT_EQ(config.spotlightDaysAnal.value(), 30.0);
    // Pins the stored text of the compact mode. Changing it would stop settings saved earlier from
    // being read as compact.
    EXPECT_EQ(reopened->objectForKey("mainWndMode"), DefaultsValue("rectangle.tophalf.filled"));
}

}  // namespace
