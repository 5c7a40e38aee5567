/*
 * Runs an update check from the feed address to the window that shows its result.
 * checkForUpdates() hands the feed and the running build to the checker; the callback turns the
 * outcome into texts with presentation() and gives them to the presenter. presentation() opens no
 * window itself, and unless another presenter is set, the alert here shows the texts and can open
 * the download link.
 */
#include "app/shell/AppUpdater.h"

#include "app/base/Log.h"
#include "app/uicommon/SupportMail.h"

#include "Pavane/foundation/Localization.h"
#include "platform/core/Bundle.h"
#include "platform/core/URL.h"
#include "platform/ui/Alert.h"

#include <QMessageBox>

namespace lumbra {

namespace {

std::string text(std::string_view key, const std::string& argument) {
    return pavane::localized(key, std::nullopt, {pavane::LocalizedArg(argument)});
}

void showAlert(const UpdatePresentation& p) {
    platform::Alert alert;
    alert.setAlertStyle(platform::AlertStyle::informational);
    alert.setMessageText(QString::fromStdString(p.title));
    alert.setInformativeText(QString::fromStdString(p.body));
    if (!p.releaseNotes.empty()) alert.messageBox()->setDetailedText(QString::fromStdString(p.releaseNotes));
    // -1 stands for no download button, so the response test below cannot succeed without one.
    // With an address, this button is added before OK, and the response is compared with its index
    // counted from firstButtonReturn.
    int download = -1;
    if (!p.downloadURL.empty()) download = alert.addButton(pavane::localizedQString("update_download"));
    alert.setCancelButton(alert.addButton(pavane::localizedQString("common_ok")));
    const int response = alert.runModal();
    if (download >= 0 && response == platform::Alert::firstButtonReturn + download) {
        // The browser fetches the file; the application never runs what it downloads.
        if (auto url = platform::URL::fromString(p.downloadURL)) openURL(*url);
    }
}

}  // namespace

AppUpdaterDelegate::AppUpdaterDelegate() : bundle_(&platform::Bundle::main()) {}
// The bundle is borrowed, not copied: it has to outlive the delegate, which reads it at each
// feedURLString() call.
AppUpdaterDelegate::AppUpdaterDelegate(const platform::Bundle& bundle) : bundle_(&bundle) {}

std::optional<std::string> AppUpdaterDelegate::feedURLString() const {
    if (auto feed = bundle_->infoString("SUFeedURL")) return feed;
    return std::string(defaultFeedURL);
}

AppUpdater& AppUpdater::shared() {
    // Held by a pointer that is never deleted, so no destructor runs at exit and the `this`
    // captured by a check's callback stays valid.
    static auto* updater = new AppUpdater();
    return *updater;
}

AppUpdater::AppUpdater() : controller_(std::make_unique<platform::UpdateChecker>()), presenter_(showAlert) {}

AppUpdater::~AppUpdater() = default;

void AppUpdater::setPresenter(std::function<void(const UpdatePresentation&)> presenter) {
    // An empty function brings the alert back, so presenter_ always holds something and the
    // check's callback can call it untested.
    presenter_ = presenter ? std::move(presenter) : showAlert;
}

void AppUpdater::checkForUpdates() {
    const auto& bundle = platform::Bundle::main();
    const std::string build = bundle.buildVersion().value_or("0");
    // The build is what the checker gets; the short version is only shown. Without a short version
    // the build stands in, and with neither the user reads "0".
    const std::string shortVersion = bundle.shortVersion().value_or(build);
    const std::string feed = delegate.feedURLString().value_or(AppUpdaterDelegate::defaultFeedURL);
    // The short version is captured by value because the result may arrive after this function has
    // returned.
    controller_->check(feed, build, [this, shortVersion](platform::Result<platform::UpdateCheckResult> result) {
        if (result.isFailure())
            Log::lifecycle().error("Update check failed: %{public}s", result.error().localizedDescription());
        presenter_(presentation(result, shortVersion));
    });
}

UpdatePresentation AppUpdater::presentation(const platform::Result<platform::UpdateCheckResult>& result,
                                            const std::string& currentShortVersion) {
    UpdatePresentation p;
    if (result.isFailure()) {
        p.title = pavane::localized("update_failed_title");
        const auto& error = result.error();
        // Codes are compared only within the checker's own domain, since another domain may use
        // the same numbers for other errors. Everything else gets the network text.
        const bool ours = error.domain() == platform::UpdateCheckError::domain;
        if (ours && error.code() == platform::UpdateCheckError::insecureFeed) p.body = pavane::localized("update_error_insecure");
        else if (ours && error.code() == platform::UpdateCheckError::badFeed) p.body = pavane::localized("update_error_feed");
        else p.body = pavane::localized("update_error_network");
        return p;
    }
    // Read only after the failure branch has returned, because a failed result has no value.
    const auto& newest = result.value().newest;
    if (!result.value().updateAvailable) {
        p.title = pavane::localized("update_up_to_date_title");
        p.body = text("update_up_to_date_body", currentShortVersion);
        return p;
    }
    p.title = text("update_available_title", newest.shortVersion);
    p.body = text("update_available_body", currentShortVersion);
    p.releaseNotes = newest.releaseNotes;
    // The notes' text wins over their link; the link is shown as text only when there are no
    // notes. With neither, the field stays empty and the alert gets no details.
    if (p.releaseNotes.empty() && !newest.releaseNotesLink.empty()) p.releaseNotes = newest.releaseNotesLink;
    p.downloadURL = newest.downloadURL;
    return p;
}

}  // namespace lumbra
