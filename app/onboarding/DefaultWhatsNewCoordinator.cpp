/*
 * Decides at launch whether the application was updated since its last run and, if so, hands the
 * release notes to a presenter. The check compares the bundle's version and build with the pair
 * stored in the user defaults, then overwrites that pair, so the comparison must come before the
 * recording. Until the onboarding is passed, launches are recorded but nothing is presented by the
 * check. The automatic and the manual path both reload the releases from the service before
 * presenting, and differ in the flag they set and in the automatic one also storing the version as
 * seen.
 */
#include "app/onboarding/DefaultWhatsNewCoordinator.h"

#include "app/base/Config.h"
#include "app/base/Log.h"
#include "app/onboarding/DefaultWhatsNewService.h"
#include "app/onboarding/WhatsNewWindow.h"

#include "Divodizara/system/BundleInfo.h"

#include "platform/core/Bundle.h"
#include "platform/foundation/UserDefaults.h"

#include <charconv>

namespace lumbra {

namespace {

// Versions and builds keep the log's default privacy (automatic: private text).
void logInfo(platform::LogFormat format, std::initializer_list<platform::LogArg> args = {}) {
    Log::whatsnew().logger().info(format, args);
}

}  // namespace

// Accepts one optional sign followed by ASCII digits alone; empty text, a lone sign, spaces or
// trailing letters give no value. "+12" gives 12, while "12b" gives none.
std::optional<long long> parseDecimalInteger(const std::string& text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    // Read with the sign so the lowest value still fits.
    std::string withSign = (negative ? "-" : "") + std::string(digits);
    long long value = 0;
    // std::from_chars takes a minus but no plus, which is why a leading plus is dropped above. A
    // number beyond long long, such as "9223372036854775808", sets ec and is rejected below.
    auto [end, ec] = std::from_chars(withSign.data(), withSign.data() + withSign.size(), value);
    if (ec != std::errc() || end != withSign.data() + withSign.size()) return std::nullopt;
    return value;
}

// Returns 1, 0 or -1, comparing numerically from the left, so "1.10" is above "1.9". Empty or
// non-numeric components are left out, and the later ones move up: "1..2" reads as 1, 2.
int compareVersions(const std::string& a, const std::string& b) {
    auto components = [](const std::string& version) {
        std::vector<long long> parts;
        std::size_t start = 0;
        // The bound includes size() so that the last component, which has no dot after it, goes
        // through the same steps; start then becomes size() + 1 and ends the loop.
        while (start <= version.size()) {
            std::size_t dot = version.find('.', start);
            if (dot == std::string::npos) dot = version.size();
            if (dot > start)
                if (auto value = parseDecimalInteger(version.substr(start, dot - start))) parts.push_back(*value);
            start = dot + 1;
        }
        return parts;
    };
    const auto pa = components(a);
    const auto pb = components(b);
    for (std::size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        // The shorter version is padded with zeros, so "1.2" equals "1.2.0".
        const long long x = i < pa.size() ? pa[i] : 0;
        const long long y = i < pb.size() ? pb[i] : 0;
        if (x != y) return x > y ? 1 : -1;
    }
    return 0;
}

DefaultWhatsNewCoordinator& DefaultWhatsNewCoordinator::shared() {
    // Created on first use and never deleted, so it stays valid until the process ends.
    static auto* coordinator = new DefaultWhatsNewCoordinator(
        std::make_shared<DefaultWhatsNewService>(), platform::UserDefaults::standard(), Config::shared(),
        platform::Bundle::main(), [](const std::vector<Release>& releases) { WhatsNewWindow::show(releases); });
    return *coordinator;
}

// The defaults, configuration and bundle are kept as references and must outlive the coordinator;
// the service is shared.
DefaultWhatsNewCoordinator::DefaultWhatsNewCoordinator(std::shared_ptr<WhatsNewServiceProtocol> service,
                                                       platform::UserDefaults& userDefaults, Config& config,
                                                       const platform::Bundle& bundle, Presenter presenter)
    : service_(std::move(service)), userDefaults_(userDefaults), config_(config), bundle_(bundle),
      presenter_(std::move(presenter)) {}

void DefaultWhatsNewCoordinator::checkAndShowIfNeeded() {
    const std::string version = divodizara::appVersionLong(bundle_);
    const std::string build = divodizara::appBuild(bundle_);
    logInfo("Checking for update: current=%s (%s), last=%s (%s)",
            {version, build, userDefaults_.stringForKey(lastLaunchedVersionKey).value_or("nil"),
             userDefaults_.stringForKey(lastLaunchedBuildKey).value_or("nil")});

    if (!config_.preludePassed.value()) {
        // Recording during onboarding too means that, once it is passed, the next launch of the
        // same version and build isn't taken for an update.
        recordLaunch(version, build);
        logInfo("No update detected, skipping What's New");
        return;
    }
    // Must run before recordLaunch(), which replaces the stored values it compares against.
    const bool show = shouldShow(version, build);
    recordLaunch(version, build);
    if (show) {
        logInfo("Update detected, showing What's New");
        showAfterUpdate();
    } else {
        logInfo("No update detected, skipping What's New");
    }
}

bool DefaultWhatsNewCoordinator::shouldShow(const std::string& version, const std::string& build) {
    const auto lastVersion = userDefaults_.stringForKey(lastLaunchedVersionKey);
    if (!lastVersion) {
        if (hasUsedAppBefore()) {
            logInfo("Update from a pre-What's-New version detected (no version key but app data exists)");
            return true;
        }
        logInfo("First launch detected - not showing What's New");
        return false;
    }
    if (*lastVersion == version) {
        const auto lastBuild = userDefaults_.stringForKey(lastLaunchedBuildKey);
        if (!lastBuild || *lastBuild == build) return false;
        // Builds compare as numbers, so a stored "9" is below "10", which a text comparison would
        // deny. A build that isn't a plain integer, such as "1.2", never counts as an update here.
        const auto stored = parseDecimalInteger(*lastBuild);
        const auto current = parseDecimalInteger(build);
        if (!stored || !current) return false;
        return *stored < *current;
    }
    // Strictly higher is required: going from "1.2" to "1.2.0" differs as text but compares as 0,
    // so nothing is shown.
    if (compareVersions(version, *lastVersion) == 1) return true;
    logInfo("Version downgrade detected (%s -> %s) - not showing What's New", {*lastVersion, version});
    return false;
}

void DefaultWhatsNewCoordinator::recordLaunch(const std::string& version, const std::string& build) {
    userDefaults_.set(platform::DefaultsValue(version), lastLaunchedVersionKey);
    userDefaults_.set(platform::DefaultsValue(build), lastLaunchedBuildKey);
}

void DefaultWhatsNewCoordinator::fillReleases() {
    auto data = service_->whatsNewData();
    // Without data from the service the list becomes empty rather than keeping earlier releases,
    // and the presenter is still called with it.
    releasesToDisplay_ = data ? data->releases : std::vector<Release>{};
}

void DefaultWhatsNewCoordinator::showAfterUpdate() {
    isAutomaticPresentation_ = true;
    fillReleases();
    logInfo("Showing What's New after update with %ld releases", {static_cast<long>(releasesToDisplay_.size())});
    userDefaults_.set(platform::DefaultsValue(divodizara::appVersionLong(bundle_)), lastSeenVersionKey);
    // An empty presenter is allowed; calling an empty std::function would throw.
    if (presenter_) presenter_(releasesToDisplay_);
}

void DefaultWhatsNewCoordinator::showManually() {
    isAutomaticPresentation_ = false;
    fillReleases();
    logInfo("Showing What's New manually with %ld releases", {static_cast<long>(releasesToDisplay_.size())});
    if (presenter_) presenter_(releasesToDisplay_);
}

bool DefaultWhatsNewCoordinator::hasUsedAppBefore() {
    const bool passed = config_.preludePassed.value();
    if (passed) logInfo("Onboarding was completed before — app was used before");
    return passed;
}

}  // namespace lumbra
