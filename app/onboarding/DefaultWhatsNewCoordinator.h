#pragma once

// Decides once per launch whether the release notes come up, and shows them when a menu asks.
//
// The launch check (checkAndShowIfNeeded, 0.6 s after launch) compares the running version and
// build with those of the previous launch, kept in the user defaults under
// "WhatsNew.lastLaunchedVersion" and "WhatsNew.lastLaunchedBuild", and rewrites both on every
// launch, after deciding:
//   - before the onboarding has been passed: nothing is shown (a first start records only);
//   - no stored version: shown when the onboarding was passed before (an update from a version that
//     did not keep these keys), else not;
//   - the same version: shown only when both builds are decimal integers and the stored one is
//     lower (no stored build, the same build or a build such as "52a": not shown);
//   - another version: shown when it compares higher (compareVersions), else not (a downgrade, or
//     two spellings of one version such as "1.1" and "1.1.0").
// Shown after an update, the notes also record "WhatsNew.lastSeenVersion" (never read). Shown from
// a menu (showManually), they open whatever the onboarding's state and write nothing. Either way
// every release in the list is shown, and the list is asked for only when something is shown.
//
// Logs go to the "whatsnew" category; versions and builds are logged as private values. Main
// thread only. The shared coordinator is made on first use and never freed.

#include "app/onboarding/WhatsNewData.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Bundle;
class UserDefaults;
}  // namespace platform

namespace lumbra {

class Config;
class WhatsNewServiceProtocol;

class WhatsNewCoordinatorProtocol {
public:
    virtual ~WhatsNewCoordinatorProtocol() = default;
    virtual void checkAndShowIfNeeded() = 0;
    virtual void showManually() = 0;
};

class DefaultWhatsNewCoordinator final : public WhatsNewCoordinatorProtocol {
public:
    // Over the standard user defaults, the shared config, the main bundle and the real window.
    static DefaultWhatsNewCoordinator& shared();

    // Shows the releases (WhatsNewWindow::show by default).
    using Presenter = std::function<void(const std::vector<Release>&)>;

    DefaultWhatsNewCoordinator(std::shared_ptr<WhatsNewServiceProtocol> service, platform::UserDefaults& userDefaults,
                               Config& config, const platform::Bundle& bundle, Presenter presenter);

    void checkAndShowIfNeeded() override;
    void showManually() override;

    // The decision rules above, for the running version and build; logs, writes nothing.
    bool shouldShow(const std::string& version, const std::string& build);
    void recordLaunch(const std::string& version, const std::string& build);
    void showAfterUpdate();
    // Whether the onboarding has been passed.
    bool hasUsedAppBefore();

    bool isAutomaticPresentation() const { return isAutomaticPresentation_; }
    const std::vector<Release>& releasesToDisplay() const { return releasesToDisplay_; }

    static constexpr const char* lastLaunchedVersionKey = "WhatsNew.lastLaunchedVersion";
    static constexpr const char* lastLaunchedBuildKey = "WhatsNew.lastLaunchedBuild";
    static constexpr const char* lastSeenVersionKey = "WhatsNew.lastSeenVersion";

private:
    void fillReleases();

    std::shared_ptr<WhatsNewServiceProtocol> service_;
    platform::UserDefaults& userDefaults_;
    Config& config_;
    const platform::Bundle& bundle_;
    Presenter presenter_;
    bool isAutomaticPresentation_ = false;
    std::vector<Release> releasesToDisplay_;
};

// Dotted versions compared component by component: 1, 0 or -1. Empty pieces and pieces that are
// not decimal integers are dropped ("1.2b.3" is 1.3); a missing component counts as 0.
int compareVersions(const std::string& a, const std::string& b);
// A decimal integer: an optional sign, then digits only, within 64 bits; else nothing.
std::optional<long long> parseDecimalInteger(const std::string& text);

}  // namespace lumbra
