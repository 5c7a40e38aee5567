/*
 * Recognises a busy file system anywhere in an error's chain of causes and turns it into alert
 * texts. The texts and the alert itself both come from the host that is current at the time of the
 * call.
 */
#include "app/viewmodel/ViewModelAlerts.h"

#include <cerrno>

namespace lumbra {

void showAlert(const std::string& title, const std::string& message, ViewModelHost::AlertStyle style) {
    ViewModelHost::current().showAlert(title, message, style);
}

bool errorMatchesOSStatus(const platform::Error& error, int code) {
    for (const platform::Error* e = &error; e; e = e->underlying().get())
        if (e->is(osStatusErrorDomain, code)) return true;
    return false;
}

bool isFileSystemBusy(const platform::Error& error) {
    // Each code is compared together with its domain, since a number means something else in
    // another domain: a POSIX error 26 is not GIO's busy error.
    for (const platform::Error* e = &error; e; e = e->underlying().get())
        if (e->is(osStatusErrorDomain, osStatusFileBusy) || e->is(platform::ErrorDomain::posix, EBUSY) ||
            e->is(gioErrorDomain, gioErrorBusy))
            return true;
    return false;
}

std::optional<std::pair<std::string, std::string>> ejectBusyAlertTexts(const platform::Error& error,
                                                                       const std::optional<std::string>& volumeName) {
    if (!isFileSystemBusy(error)) return std::nullopt;
    auto& host = ViewModelHost::current();
    // An empty name is treated like a missing one, so the title never shows a blank in its place.
    if (volumeName && !volumeName->empty())
        return std::pair{host.localized("eject_busy_title", {*volumeName}), host.localized("eject_busy_body")};
    return std::pair{host.localized("eject_busy_title_generic"), host.localized("eject_busy_body")};
}

}  // namespace lumbra
