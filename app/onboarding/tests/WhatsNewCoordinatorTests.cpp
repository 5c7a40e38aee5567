// The launch decision: when the release notes come up by themselves, what each launch records,
// and the manual presentation.

#include "app/onboarding/DefaultWhatsNewCoordinator.h"
#include "app/onboarding/DefaultWhatsNewService.h"

#include "app/base/Config.h"

#include "platform/basalt/ConfigUserDefaults.h"
#include "platform/core/Bundle.h"
#include "platform/core/Logger.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <limits>

#include <memory>
#include <optional>
#include <string>

namespace {

using lumbra::DefaultWhatsNewCoordinator;

// Wraps the real service and counts each request before passing it on, so a test can tell whether
// the coordinator asked for the list at all while the releases it gets stay the real ones.
class CountingService final : public lumbra::WhatsNewServiceProtocol {
public:
    std::optional<lumbra::WhatsNewData> whatsNewData() override {
        ++calls;
        return inner.whatsNewData();
    }
    int calls = 0;
    lumbra::DefaultWhatsNewService inner;
};

// Plays launches of the program against one set of stored values. Each launch() replaces the
// bundle and the coordinator but leaves defaults_, config_, service_ and shown_ alone, so two
// launch() calls in one test act as two program starts, the second reading what the first
// recorded. The coordinator's presenter is a lambda that counts, so no window is needed.
class WhatsNewDecisionTest : public ::testing::Test {
protected:
    // The log tests match versions in plain text, which needs public diagnostics; with the switch
    // off the same values read as <private>. It is a static setting of the logger, so TearDown
    // puts it back for the tests that follow.
    void SetUp() override { platform::Logger::setPublicDiagnostics(true); }
    void TearDown() override { platform::Logger::setPublicDiagnostics(false); }

    // A coordinator for a running version and build, over fresh defaults.
    void launch(const std::string& version, const std::string& build) {
        bundle_ = std::make_unique<platform::Bundle>(
            platform::Bundle::InfoDictionary{{"CFBundleShortVersionString", version}, {"CFBundleVersion", build}},
            std::vector<std::string>{});
        // The bundle has to exist before this line, which dereferences it. The lambda stands in
        // for the window: shown_ adds up over all launches of a test, while shownCount_ keeps the
        // size of the last list handed over.
        coordinator_ = std::make_unique<DefaultWhatsNewCoordinator>(
            service_, *defaults_, *config_, *bundle_, [this](const std::vector<lumbra::Release>& releases) {
                ++shown_;
                shownCount_ = releases.size();
            });
    }
    // Writes just the values that are given. A nullopt leaves the key as it is and does not remove
    // it, so a test that needs an absent key after an earlier launch has to remove it first.
    void store(std::optional<std::string> version, std::optional<std::string> build) {
        if (version) defaults_->set(platform::DefaultsValue(*version), DefaultWhatsNewCoordinator::lastLaunchedVersionKey);
        if (build) defaults_->set(platform::DefaultsValue(*build), DefaultWhatsNewCoordinator::lastLaunchedBuildKey);
    }
    std::optional<std::string> stored(const char* key) const { return defaults_->stringForKey(key); }

    // Shared with config_ below, so the onboarding flag and the launch records live in one store.
    // The member order matters: config_ is built from defaults_ and must come after it, and on
    // destruction the coordinator goes first, before the bundle, service, config and defaults it
    // was given.
    std::shared_ptr<platform::UserDefaults> defaults_ =
        std::make_shared<platform::UserDefaults>(platform::test::tempHome() + "/.config/whatsnew-test/defaults.json");
    std::unique_ptr<lumbra::Config> config_ =
        std::make_unique<lumbra::Config>(std::make_shared<basalt::ConfigUserDefaults>(defaults_));
    std::shared_ptr<CountingService> service_ = std::make_shared<CountingService>();
    std::unique_ptr<platform::Bundle> bundle_;
    std::unique_ptr<DefaultWhatsNewCoordinator> coordinator_;
    int shown_ = 0;
    std::size_t shownCount_ = 0;
};

// Each row gives the stored pair, the onboarding flag and the running pair, and says whether the
// notes come up. Version decides first and build breaks a tie: 1.2/1 to 1.10/1 shows because
// component 10 is above 2, while 1.1/53 to 1.1.0/53 does not, as the versions are equal and the
// build has not grown.
TEST_F(WhatsNewDecisionTest, TheDecisionTable) {
    struct Case {
        std::optional<std::string> lastVersion, lastBuild;
        bool passed;
        std::string version, build;
        bool shown;
    };
    const Case cases[] = {
        {"1.1.1", "52", true, "1.1.2", "53", true},
        {"1.1.2", "52", true, "1.1.2", "53", true},    // a new build of the same version
        {"1.1.2", "53", true, "1.1.2", "53", false},
        {"1.1.2", std::nullopt, true, "1.1.2", "53", false},
        {"1.1.2", "52a", true, "1.1.2", "53", false},  // a build that is no number
        {"1.1.2", "54", true, "1.1.2", "53", false},   // an older build
        {"1.2", "1", true, "1.10", "1", true},          // component-wise, not as text
        {"1.1.2", "53", true, "1.1.1", "52", false},   // downgrade
        {"1.1", "53", true, "1.1.0", "53", false},     // two spellings of one version
        {std::nullopt, std::nullopt, true, "1.1.2", "53", true},   // updated from before these keys
        {std::nullopt, std::nullopt, false, "1.1.2", "53", false}, // first start
        {"1.1.1", "52", false, "1.1.2", "53", false},  // onboarding not passed yet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastVersion.value_or("none") + "/" + c.lastBuild.value_or("none") + " -> " + c.version + "/" + c.build);
        // The rows share one fixture, and every row leaves its own launch behind. Without the
        // removal the row with nothing stored would find 1.1.0/53 from the row before it, and a
        // row that shows nothing would still find the last seen version of an earlier one.
        defaults_->removeObject(DefaultWhatsNewCoordinator::lastLaunchedVersionKey);
        defaults_->removeObject(DefaultWhatsNewCoordinator::lastLaunchedBuildKey);
        defaults_->removeObject(DefaultWhatsNewCoordinator::lastSeenVersionKey);
        store(c.lastVersion, c.lastBuild);
        config_->preludePassed.setValue(c.passed);
        // Counts per row: the expectation below is 1 or 0, not a running total.
        shown_ = 0;
        launch(c.version, c.build);
        coordinator_->checkAndShowIfNeeded();
        EXPECT_EQ(shown_, c.shown ? 1 : 0);
        // Every launch records itself, shown or not.
        EXPECT_EQ(stored(DefaultWhatsNewCoordinator::lastLaunchedVersionKey), c.version);
        EXPECT_EQ(stored(DefaultWhatsNewCoordinator::lastLaunchedBuildKey), c.build);
        // The last seen version is written just when the notes were shown. Comparing optionals
        // makes a quiet row demand an absent key, not merely a different value.
        EXPECT_EQ(stored(DefaultWhatsNewCoordinator::lastSeenVersionKey),
                  c.shown ? std::optional<std::string>(c.version) : std::nullopt);
        EXPECT_EQ(coordinator_->isAutomaticPresentation(), c.shown);
    }
}

// Goes through an update and the launch after it. The first check finds 1.1.1/52 below 1.1.2/53,
// hands over the whole list of three, not just the newest release, and records the new pair.
TEST_F(WhatsNewDecisionTest, AnUpdateShowsEveryReleaseOnceAndTheNextLaunchIsQuiet) {
    config_->preludePassed.setValue(true);
    store("1.1.1", "52");
    launch("1.1.2", "53");
    platform::ScopedLogCapture logs;
    coordinator_->checkAndShowIfNeeded();
    EXPECT_EQ(shown_, 1);
    EXPECT_EQ(shownCount_, 3u);
    EXPECT_TRUE(logs.contains("Checking for update: current=1.1.2 (53), last=1.1.1 (52)"));
    EXPECT_TRUE(logs.contains("Update detected, showing What's New"));
    EXPECT_TRUE(logs.contains("Showing What's New after update with 3 releases"));

    // Nothing is stored by hand here: the quiet answer comes from the pair the first check
    // recorded. shown_ is not reset, so staying at 1 means no second presentation.
    launch("1.1.2", "53");
    logs.clear();
    coordinator_->checkAndShowIfNeeded();
    EXPECT_EQ(shown_, 1);
    EXPECT_TRUE(logs.contains("No update detected, skipping What's New"));
}

// The lower version must replace the higher one in the store. If 1.1.2 were kept, the final launch
// of 1.1.2 would compare equal and shown_ would stay 0; the total of 1 also proves that the
// downgrade itself showed nothing.
TEST_F(WhatsNewDecisionTest, ADowngradeNamesTheStoredVersionFirstAndIsRecorded) {
    config_->preludePassed.setValue(true);
    store("1.1.2", "53");
    launch("1.1.1", "52");
    platform::ScopedLogCapture logs;
    coordinator_->checkAndShowIfNeeded();
    EXPECT_TRUE(logs.contains("Version downgrade detected (1.1.2 -> 1.1.1) - not showing What's New"));
    // Back on the higher version: shown again.
    launch("1.1.2", "53");
    coordinator_->checkAndShowIfNeeded();
    EXPECT_EQ(shown_, 1);
}

TEST_F(WhatsNewDecisionTest, VersionsAndBuildsArePrivateInTheLog) {
    // Undoes the fixture's setting before anything is logged. All four values, current and last,
    // version and build, must then be masked in the line that the update test reads in plain text.
    platform::Logger::setPublicDiagnostics(false);
    store("1.1.1", "52");
    launch("1.1.2", "53");
    platform::ScopedLogCapture logs;
    coordinator_->checkAndShowIfNeeded();
    EXPECT_TRUE(logs.contains("Checking for update: current=<private> (<private>), last=<private> (<private>)"));
}

// The decision has to come before the request for the data. With the stored and running pairs
// equal, a single call to the service would mean that the list was fetched for nothing.
TEST_F(WhatsNewDecisionTest, NothingShownMeansNoReleaseListIsBuilt) {
    store("1.1.2", "53");
    config_->preludePassed.setValue(true);
    launch("1.1.2", "53");
    coordinator_->checkAndShowIfNeeded();
    EXPECT_EQ(service_->calls, 0);
}

// The manual path skips the decision: nothing is stored and the onboarding flag is left untouched,
// yet the list opens. The three keys must stay absent, or opening the notes by hand would count as
// a launch and change what the next automatic check decides.
TEST_F(WhatsNewDecisionTest, ShowingManuallyOpensBeforeTheOnboardingAndWritesNothing) {
    launch("1.1.2", "53");
    platform::ScopedLogCapture logs;
    coordinator_->showManually();
    EXPECT_EQ(shown_, 1);
    EXPECT_EQ(shownCount_, 3u);
    EXPECT_FALSE(coordinator_->isAutomaticPresentation());
    EXPECT_TRUE(logs.contains("Showing What's New manually with 3 releases"));
    EXPECT_FALSE(stored(DefaultWhatsNewCoordinator::lastLaunchedVersionKey));
    EXPECT_FALSE(stored(DefaultWhatsNewCoordinator::lastLaunchedBuildKey));
    EXPECT_FALSE(stored(DefaultWhatsNewCoordinator::lastSeenVersionKey));
    // The service builds the list once and keeps it.
    logs.clear();
    // The log was cleared just before, so a "Loaded" line could come only from this second
    // opening.
    coordinator_->showManually();
    EXPECT_EQ(shown_, 2);
    EXPECT_FALSE(logs.contains("Loaded"));
}

// Values edited by hand: a number reads as its text, anything else as absent, and a build too long
// for any integer is no number.
TEST_F(WhatsNewDecisionTest, HandEditedStoredValuesGiveAnAnswer) {
    config_->preludePassed.setValue(true);
    // The integer 1 reads as "1", and against 1.1.2 the missing second component counts as 0,
    // which is below 1, so the running version is newer.
    defaults_->set(platform::DefaultsValue(std::int64_t{1}), DefaultWhatsNewCoordinator::lastLaunchedVersionKey);
    launch("1.1.2", "53");
    EXPECT_TRUE(coordinator_->shouldShow("1.1.2", "53"));  // "1" is lower

    defaults_->set(platform::DefaultsValue(platform::DefaultsValue::Array{}), DefaultWhatsNewCoordinator::lastLaunchedVersionKey);
    EXPECT_TRUE(coordinator_->shouldShow("1.1.2", "53"));  // as if absent, after the onboarding

    // 1 << 20 is 1,048,576 digits. The versions are equal, so the build has to decide, and a build
    // that does not parse gives no update, the same answer as "52a" in the table.
    store("1.1.2", std::string(1 << 20, '9'));
    EXPECT_FALSE(coordinator_->shouldShow("1.1.2", "53"));
}

// Components that are not integers are dropped, not read as 0: "1.2b.3" becomes 1.3, and "..1..2"
// becomes 1.2. The shorter side is filled with zeros, so "" equals "0". Signs count, so "+1.-1" is
// 1 and -1, which is below 1 and 0.
TEST(WhatsNewVersions, CompareVersionsTable) {
    struct Case {
        std::string a, b;
        int expected;
    };
    const Case cases[] = {
        {"1.2b.3", "1.3", 0},  {"1.10", "1.2", 1},      {"1.2", "1.10", -1}, {"1.1", "1.1.0", 0},
        {"1.0.1", "1.0", 1},   {"..1..2", "1.2", 0},    {"", "0", 0},        {"2", "1.99.99", 1},
        {"99999999999999999999.1", "0.2", 1},  // a component too large for any integer is dropped: 1 vs 0.2
        {"+1.-1", "1", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(lumbra::compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

// The whole text must be one integer that fits: trailing letters, blanks and a lone sign are
// refused. The lowest 64-bit value is accepted, while 9223372036854775808, one above the highest,
// gives nothing and is not clamped.
TEST(WhatsNewVersions, DecimalIntegersAreSignAndDigitsOnly) {
    EXPECT_EQ(lumbra::parseDecimalInteger("53"), 53);
    EXPECT_EQ(lumbra::parseDecimalInteger("+7"), 7);
    EXPECT_EQ(lumbra::parseDecimalInteger("-9223372036854775808"), std::numeric_limits<long long>::min());
    for (const char* bad : {"", "+", "52a", " 5", "5 ", "0x10", "9223372036854775808", "1.0"})
        EXPECT_FALSE(lumbra::parseDecimalInteger(bad)) << bad;
}

}  // namespace
