/*
 * Checks that the rules revision changes exactly when a rule changes. The revision is computed
 * from three sources the fixture owns: the settings, the folder overrides and the application
 * whitelist. A table of changes is applied one after the other to that shared state, and each time
 * the revision read before is compared with the one read after. A revision that missed a change
 * would let a result kept under it go stale; one that moved without cause would discard it
 * needlessly.
 */
#include "app/noise/RulesRevision.h"

#include "app/model/FileActivityStore.h"
#include "app/noise/AppWhitelist.h"

#include "platform/basalt/ConfigUserDefaults.h"
#include "platform/core/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace lumbra;

namespace {

// Settings, overrides and a whitelist of the test's own.
class RulesRevisionTest : public ::testing::Test {
protected:
    // Reads all three sources afresh on each call and keeps nothing, so two calls differ only if
    // the rules or the computation do.
    RulesRevision now() const { return RulesRevision::current(config, overrides, whitelist); }

    platform::ScopedManualClock clock;
    // Members are built in the order they are declared: the settings storage must come before
    // config, and overrideDefaults before the overrides that use it.
    std::shared_ptr<platform::UserDefaults> defaults =
        std::make_shared<platform::UserDefaults>(platform::test::tempHome() + "/.config/rules/defaults.json");
    Config config{std::make_shared<basalt::ConfigUserDefaults>(defaults)};
    platform::UserDefaults overrideDefaults{platform::test::tempHome() + "/rules-groups.json"};
    // Mutable so that the const now() can pass it on as a non-const object.
    mutable GroupOverrideStore overrides{overrideDefaults, FileActivityStore::shared()};
    AppWhitelist whitelist;
};

}  // namespace

// Every rule the recents filter reads moves the revision; reading again, or writing what is
// already there, does not.
TEST_F(RulesRevisionTest, EveryRuleChangeMovesTheRevisionAndNothingElseDoes) {
    const std::string home = platform::test::tempHome();
    // An empty mode removes the folder's override instead of setting one.
    const auto setOverride = [&](std::optional<GroupOverride::Mode> mode, const std::string& path) {
        overrides.state().access([&](GroupOverrideStore::Map& map) { GroupOverrideStore::setMode(map, mode, path); });
    };
    const auto listOf = [](const std::string& path, bool folder) {
        return Config::encodeURLs({platform::URL::fileURLWithPath(path, folder)}).value();
    };
    // This entry and the override below are put in ahead of the table, so that inserting the
    // application again changes nothing and removing the override has something to remove.
    whitelist.insert("/opt/apps/Listed.app");
    setOverride(GroupOverride::Mode::alwaysCollapse, home + "/kept");
    // The rows depend on their order: New.app is added, then removed, and the last row removes it
    // once more, when there is nothing left to change.
    struct Case {
        const char* what;
        std::function<void()> change;
        bool moves;
    } cases[] = {
        {"an ignored folder added", [&] { config.ignoredDirsJSON.setValue(listOf(home + "/tmp", true)); }, true},
        {"an ignored file added", [&] { config.ignoredFilesJSON.setValue(listOf(home + "/a.txt", false)); }, true},
        {"an ignored extension added", [&] { config.ignoredExtensionsJSON.setValue(R"(["log","bak"])"); }, true},
        {"the watch list changed", [&] { config.watchListJSON.setValue(listOf(home + "/w", true)); }, true},
        {"an application whitelisted", [&] { whitelist.insert("/opt/apps/New.app"); }, true},
        {"an application no longer whitelisted", [&] { whitelist.remove("/opt/apps/New.app"); }, true},
        {"a folder set to always expand", [&] { setOverride(GroupOverride::Mode::alwaysExpand, home + "/open"); }, true},
        {"a folder's override removed", [&] { setOverride(std::nullopt, home + "/kept"); }, true},
        {"nothing changed", [] {}, false},
        {"an ignored folder list written again as it is",
         [&] { config.ignoredDirsJSON.setValue(config.ignoredDirsJSON.value()); }, false},
        {"an application whitelisted again", [&] { whitelist.insert("/opt/apps/Listed.app"); }, false},
        {"a removed application removed again", [&] { whitelist.remove("/opt/apps/New.app"); }, false},
    };
    for (const auto& c : cases) {
        const RulesRevision before = now();
        // Guards the comparison below: if two reads of unchanged rules differed, each row that
        // expects a move would pass for the wrong reason.
        EXPECT_TRUE(before == now()) << c.what << ": two reads of the same rules";
        c.change();
        EXPECT_EQ(!(before == now()), c.moves) << c.what;
    }
}
