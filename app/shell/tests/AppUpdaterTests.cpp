// The update commands' feed address and result texts, and the review service's values.

#include "app/shell/AppUpdater.h"
#include "app/shell/ReviewPromptService.h"

#include "Pavane/foundation/Localization.h"
#include "platform/core/Bundle.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <optional>
#include <string>

namespace {

using lumbra::AppUpdater;
using lumbra::AppUpdaterDelegate;

// These tests check the updater and the review service through values they can read back. The feed
// address comes from a bundle's info dictionary, and a pure function turns a check's result or
// error into the title, body and link shown to the person. One test runs a whole check, whose
// answer reaches the presenter through the main queue, so it has to be drained first. The forced
// locale is shared by the process, so a test that sets it ends by setting it back to nullopt. The
// review tests give each service a settings file in the temporary home.
TEST(AppUpdaterFeedTest, TheBundlesFeedWhenItIsTextElseTheDefault) {
    platform::Bundle withFeed(platform::Bundle::InfoDictionary{{"SUFeedURL", std::string("https://example.org/feed.xml")}}, {});
    EXPECT_EQ(AppUpdaterDelegate(withFeed).feedURLString(), std::optional<std::string>("https://example.org/feed.xml"));
    // The key is present but holds an integer. The delegate accepts text only, so 7 gives the
    // default address and not "7".
    platform::Bundle numeric(platform::Bundle::InfoDictionary{{"SUFeedURL", std::int64_t{7}}}, {});
    EXPECT_EQ(AppUpdaterDelegate(numeric).feedURLString(), std::optional<std::string>(AppUpdaterDelegate::defaultFeedURL));
    platform::Bundle none(std::nullopt, {});
    EXPECT_EQ(AppUpdaterDelegate(none).feedURLString(), std::optional<std::string>(AppUpdaterDelegate::defaultFeedURL));
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the address begins with https. A plain http address ends a check with an error, as a later
    // test shows.
    EXPECT_EQ(std::string(AppUpdaterDelegate::defaultFeedURL).rfind("https://", 0), 0u);
    EXPECT_TRUE(std::string(AppUpdaterDelegate::defaultFeedURL).ends_with("/updates/lumbra-appcast.xml"));
}

TEST(AppUpdaterFeedTest, ResultTexts) {
    // The titles below are compared with English literals, so the language is fixed whatever the
    // machine's own locale is.
    pavane::setForceCurrentLocale(std::string("en"));
    platform::UpdateCheckResult newer;
    newer.updateAvailable = true;
    newer.newest.shortVersion = "1.10";
    newer.newest.releaseNotes = "Faster";
    newer.newest.downloadURL = "https://downloads.qendro.com/lumbra-1.10.tar.gz";
    auto p = AppUpdater::presentation(newer, "1.0.0");
    EXPECT_EQ(p.title, "Lumbra 1.10 is available");
    EXPECT_NE(p.body.find("1.0.0"), std::string::npos);
    EXPECT_EQ(p.releaseNotes, "Faster");
    EXPECT_EQ(p.downloadURL, newer.newest.downloadURL);

    // updateAvailable keeps its initial value here, and the presentation carries no download link.
    platform::UpdateCheckResult same;
    same.newest.shortVersion = "1.0.0";
    p = AppUpdater::presentation(same, "1.0.0");
    EXPECT_EQ(p.title, "Lumbra is up to date");
    EXPECT_TRUE(p.downloadURL.empty());

    // An error can stand in for the result. Its domain and code choose the body, here the text for
    // an insecure feed.
    p = AppUpdater::presentation(platform::Error(std::string(platform::UpdateCheckError::domain),
                                                 platform::UpdateCheckError::insecureFeed),
                                 "1.0.0");
    EXPECT_EQ(p.title, "Could not check for updates");
    EXPECT_EQ(p.body, pavane::localized("update_error_insecure"));
    EXPECT_TRUE(p.downloadURL.empty());
    pavane::setForceCurrentLocale(std::nullopt);
}

TEST(AppUpdaterFeedTest, AnInsecureFeedIsReportedWithoutAConnection) {
    platform::Bundle insecure(platform::Bundle::InfoDictionary{{"SUFeedURL", std::string("http://qendro.com/appcast.xml")}}, {});
    AppUpdater updater;
    updater.delegate = AppUpdaterDelegate(insecure);
    std::optional<lumbra::UpdatePresentation> shown;
    // The presentation arrives by reference, so the callback copies it into a local that can be
    // examined after the call.
    updater.setPresenter([&](const lumbra::UpdatePresentation& p) { shown = p; });
    pavane::setForceCurrentLocale(std::string("de"));
    updater.checkForUpdates();
    // Even a refusal known at once is not delivered inside checkForUpdates(). The presenter runs
    // only when the main queue is drained.
    EXPECT_FALSE(shown);
    platform::test::drainMainQueue();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->body, pavane::localized("update_error_insecure"));
    EXPECT_EQ(shown->title, "Suche nach Updates fehlgeschlagen");
    EXPECT_FALSE(updater.controller().isChecking());
    pavane::setForceCurrentLocale(std::nullopt);
}

TEST(ReviewPromptServiceTest, PeaksAndInitialValues) {
    using Peak = lumbra::ReviewPromptService::Peak;
    EXPECT_EQ(lumbra::ReviewPromptService::peakFromRawValue(3), Peak::milestone);
    EXPECT_EQ(lumbra::ReviewPromptService::peakFromRawValue(1), Peak::drop);
    // 0 and 5 name no peak and give nullopt; they are not moved to the nearest one.
    EXPECT_EQ(lumbra::ReviewPromptService::peakFromRawValue(0), std::nullopt);
    EXPECT_EQ(lumbra::ReviewPromptService::peakFromRawValue(5), std::nullopt);

    platform::UserDefaults defaults(platform::test::tempHome() + "/review-defaults.json");
    lumbra::ReviewPromptService service(defaults);
    {
        platform::ScopedManualClock clock(platform::Date(1000));
        EXPECT_EQ(service.now(), platform::Date(1000));  // the clock in force, not one of its own
    }
    EXPECT_FALSE(service.reviewAction);
    EXPECT_FALSE(service.pendingPeak);
    EXPECT_FALSE(service.isAppStoreBuild);
    EXPECT_EQ(service.appVersion(), platform::Bundle::main().shortVersion().value_or("—"));
    int calls = 0;
    service.capture([&] { ++calls; });
    // Capturing only stores the action and does not run it, so the counter stays at 0. Passing
    // nullopt clears what was stored.
    service.capture(std::nullopt);  // a later capture replaces the earlier one
    EXPECT_FALSE(service.reviewAction);
    EXPECT_EQ(calls, 0);
}

TEST(ReviewPromptServiceTest, ContentCapturesThePlatformsActionEachTimeItComesOnScreen) {
    platform::UserDefaults defaults(platform::test::tempHome() + "/review-capture-defaults.json");
    lumbra::ReviewPromptService service(defaults);
    QWidget content;
    lumbra::captureReviewPrompt(&content, [&service]() -> lumbra::ReviewPromptService& { return service; });
    // The second round shows that the capture is not used up by the first showing. Each round
    // stores an action beforehand, because an empty one could not show that the capture on screen
    // had replaced anything.
    for (int shown = 0; shown < 2; ++shown) {
        service.capture([] {});  // an earlier action, which the next showing replaces
        content.show();
        ASSERT_TRUE(service.reviewAction) << "captured on the main queue, after the showing";
        platform::test::drainMainQueue();
        EXPECT_FALSE(service.reviewAction) << "Linux offers no review action";
        content.hide();
    }
}

}  // namespace
