/*
 * Exercises the manager of grouped folders from three sides: filling its list from collapse
 * overrides, writing that list on a rename, and restoring a pending selection in a grid. The
 * overrides and the manager share one defaults store, and the import test sets its overrides
 * before it builds the manager. Delayed work runs by moving a manual clock forward and then
 * draining the main queue, so no test sleeps. Decoding of the older override records is checked
 * here as well.
 */
#include "app/noise/FolderGroupingManager.h"

#include "app/model/FileActivityStore.h"
#include "app/model/GroupOverrideStore.h"
#include "app/model/ManualOverride.h"

#include "platform/core/Clock.h"
#include "platform/core/PlatformPaths.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace lumbra;
using platform::URL;

namespace {

class FolderGroupingManagerTest : public ::testing::Test {
protected:
    // Members are built in this order: the manual clock is in place before the stores, and
    // defaults must come before overrides, which is constructed from it.
    platform::ScopedManualClock clock;
    std::string home = platform::PlatformPaths::home();
    platform::UserDefaults defaults{platform::test::tempHome() + "/groups.json"};
    GroupOverrideStore overrides{defaults, FileActivityStore::shared()};

    void setOverride(const std::string& path, GroupOverride::Mode mode) {
        overrides.state().access([&](GroupOverrideStore::Map& map) { GroupOverrideStore::setMode(map, mode, path); });
    }

    // Creates the folder on disk, because the import tells folders from plain files and missing
    // paths.
    std::string dir(const std::string& path) {
        std::filesystem::create_directories(path);
        return path;
    }
};

class FakeGrid : public GroupingRestoreTarget {
public:
    std::vector<URL> list;
    std::vector<std::string> calls;
    bool locked = false;
    std::vector<URL> displayed() const override { return list; }
    // Answers with the requested path, so the caller sees the selection as taken, and logs the
    // call so that tests can compare the exact order.
    std::unordered_set<std::string> setSelection(const URL& url) override {
        calls.push_back("select " + url.path());
        return {url.path()};
    }
    void selectItem(std::size_t i) override { calls.push_back("item " + std::to_string(i)); }
    void scrollToCenter(std::size_t i) override { calls.push_back("scroll " + std::to_string(i)); }
    bool isRefreshGateLocked() const override { return locked; }
};

}  // namespace

TEST_F(FolderGroupingManagerTest, ImportTakesTheCollapseOverridesThatAreFolders) {
    const auto a = dir(home + "/A");
    platform::test::writeFile(home + "/file.txt", "x");
    // Of the four overrides set here one survives: file.txt is not a folder, missing does not
    // exist, and Open is set to expand.
    setOverride(a, GroupOverride::Mode::alwaysCollapse);
    setOverride(home + "/file.txt", GroupOverride::Mode::alwaysCollapse);
    setOverride(home + "/missing", GroupOverride::Mode::alwaysCollapse);
    setOverride(dir(home + "/Open"), GroupOverride::Mode::alwaysExpand);
    FolderGroupingManager manager(defaults, overrides);
    ASSERT_EQ(manager.groupedFolders().size(), 1u);
    EXPECT_EQ(manager.groupedFolders()[0].url, URL::fileURLWithPath(a, true));
    // An imported folder is dated distantPast, not with the time of the import.
    EXPECT_EQ(manager.groupedFolders()[0].groupedAt, platform::Date::distantPast());
    EXPECT_EQ(manager.groupedPrefixes(), (std::unordered_set<std::string>{a + "/"}));
    EXPECT_FALSE(defaults.objectForKey(FolderGroupingManager::storageKey).has_value());
}

TEST_F(FolderGroupingManagerTest, RenameKeepsTheDateAndWritesTheList) {
    const auto a = dir(home + "/A");
    setOverride(a, GroupOverride::Mode::alwaysCollapse);
    FolderGroupingManager manager(defaults, overrides);
    // Other was never grouped, so this rename must neither add B nor write the list.
    manager.renameGroupedFolder(URL::fileURLWithPath(home + "/Other", true), URL::fileURLWithPath(home + "/B", true));
    EXPECT_FALSE(defaults.objectForKey(FolderGroupingManager::storageKey).has_value());
    const auto b = dir(home + "/B");
    manager.renameGroupedFolder(URL::fileURLWithPath(a, true), URL::fileURLWithPath(b, true));
    EXPECT_EQ(manager.groupedPrefixes(), (std::unordered_set<std::string>{b + "/"}));
    auto data = defaults.dataForKey(FolderGroupingManager::storageKey);
    ASSERT_TRUE(data.has_value());
    const std::string text(data->bytes().begin(), data->bytes().end());
    EXPECT_NE(text.find("\"groupedAt\""), std::string::npos);
    // The stored JSON escapes slashes and a folder URL ends in one, so B appears in the text as
    // /B\/ and not as /B/.
    EXPECT_NE(text.find("/B\\/"), std::string::npos) << text;
}

TEST_F(FolderGroupingManagerTest, UndecodableStoredListIsEmpty) {
    defaults.set(platform::DefaultsValue(platform::Data::fromString("{not json")), FolderGroupingManager::storageKey);
    FolderGroupingManager manager(defaults, overrides);
    EXPECT_TRUE(manager.groupedFolders().empty());
}

TEST_F(FolderGroupingManagerTest, LegacyOverrideRecords) {
    auto ok = platform::decodeJSON<ManualOverride>(R"({"path":"/u/A","until":100,"action":"forceUngroup","x":1})");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok.value(), (ManualOverride{"/u/A", platform::Date(100), ManualOverride::OverrideAction::forceUngroup}));
    // The trailing space makes the action unknown, and the whole record is refused instead of
    // being trimmed or given a default.
    EXPECT_FALSE(platform::decodeJSON<ManualOverride>(R"({"path":"/u/A","until":100,"action":"forceGroup "})"));
    EXPECT_FALSE(platform::decodeJSON<ManualOverride>(R"({"path":"/u/A","action":"forceGroup"})"));
}

TEST_F(FolderGroupingManagerTest, RestoreSelectsThePendingItemOrFallsBack) {
    FolderGroupingManager manager(defaults, overrides);
    auto grid = std::make_shared<FakeGrid>();
    manager.setRestoreTarget(grid);
    grid->list = {URL::fileURLWithPath("/u/a", false), URL::fileURLWithPath("/u/b", false)};
    manager.restoreSelection();  // nothing pending: nothing happens
    EXPECT_TRUE(grid->calls.empty());

    manager.pendingScrollToURL = URL::fileURLWithPath("/u/b", false);
    manager.restoreSelection();
    platform::test::drainMainQueue();
    // Draining before and after the step runs both what was queued at once and what falls due
    // within 0.05 s.
    clock->advanceSeconds(0.05);
    platform::test::drainMainQueue();
    EXPECT_EQ(grid->calls, (std::vector<std::string>{"select /u/b", "item 1", "scroll 1"}));
    EXPECT_FALSE(manager.pendingScrollToURL.has_value());

    grid->calls.clear();
    manager.pendingScrollToURL = URL::fileURLWithPath("/u/never", false);
    // The list has two items, so index 7 is brought down to the last one, 1, which is /u/b.
    manager.originalSelectionIndex = 7;
    manager.restoreSelection();
    // Four steps of 0.6 s give the search for the unlisted URL 2.4 s to give up and fall back.
    for (int i = 0; i < 4; ++i) {
        clock->advanceSeconds(0.6);
        platform::test::drainMainQueue();
    }
    EXPECT_EQ(grid->calls, (std::vector<std::string>{"select /u/b", "item 1"}));  // clamped, no scroll
    EXPECT_FALSE(manager.pendingScrollToURL.has_value());
}
