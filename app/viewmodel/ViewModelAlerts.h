#pragma once

// The small alert helpers of the view models: the alert of a direct user action, and the texts of
// the alert shown when a volume cannot be ejected because something still uses it.
//
//   showAlert(title, message, ViewModelHost::AlertStyle::warning);
//   if (auto texts = ejectBusyAlertTexts(error, volumeName)) showAlert(texts->first, ...);
//
// Threads: main thread only (the texts are pure).

#include "app/viewmodel/ViewModelHost.h"

#include "platform/core/Error.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lumbra {

// The error domain of OSStatus codes, and the one of GIO's errors ("g-io-error-quark", as GLib
// names its quark) with its busy code.
inline constexpr std::string_view osStatusErrorDomain = "NSOSStatusErrorDomain";
inline constexpr std::string_view gioErrorDomain = "g-io-error-quark";
inline constexpr int gioErrorBusy = 26;
inline constexpr int osStatusFileBusy = -47;

// Shows the alert through the installed host: a sheet on the visible main window, else modal.
void showAlert(const std::string& title, const std::string& message, ViewModelHost::AlertStyle style);

// The error, or one of its underlying errors to the end of the chain, is the OSStatus code.
bool errorMatchesOSStatus(const platform::Error& error, int code);
// The error or one of its underlying errors says the file system is busy: OSStatus -47, POSIX
// EBUSY, or GIO's busy error (what an eject that something still uses reports here).
bool isFileSystemBusy(const platform::Error& error);
// Title and message of the busy-volume alert, or none for any other error. A present, non-empty
// volume name is named in the title.
std::optional<std::pair<std::string, std::string>> ejectBusyAlertTexts(const platform::Error& error,
                                                                       const std::optional<std::string>& volumeName);

}  // namespace lumbra
