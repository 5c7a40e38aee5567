#pragma once

// What Lumbra hands to the desktop (a file to open, reveal or show the properties of, an address,
// a mail), and what the person is told when the desktop refuses it. A refusal is never only
// logged: an alert in the interface language says what could not be done, in front of the window
// it was asked from (none: the window the application shows, its key window or its panel, which
// gets the keyboard back when the alert closes). A link or a mail that no program took leaves the
// person with what they need to go on by hand: the address, and for a mail the address, subject
// and text, which the alert's Copy button puts on the clipboard.
//
//   if (!revealInFileManager(url, window())) return;   // the person was told
//
// Everything goes through platform::Workspace (GIO's handlers, the file manager over D-Bus; argument
// vectors, never a shell). Threads: main thread only (the alert runs in its own event loop).

#include "platform/core/Result.h"
#include "platform/core/URL.h"

#include <string>

class QWidget;

namespace lumbra {

// What was asked of the desktop, for the alert's title.
enum class DesktopRequest { open, reveal, showInfo, openWith };

// The alert of a refused request about a file: its title names the item (and the application, for
// openWith), its text gives the desktop's reason.
void tellDesktopRefused(DesktopRequest request, const platform::URL& item, const platform::Error& reason,
                        QWidget* over = nullptr, const std::string& applicationName = {});
// The alert of an address no program took: a mailto link tells the address to write to and offers
// to copy the whole mail; any other address is shown and offered to copy.
void tellLinkRefused(const platform::URL& link, const platform::Error& reason, QWidget* over = nullptr);

// Each hands the request to the desktop and, when it is refused, tells the person (above); whether
// the desktop took it.
bool revealInFileManager(const platform::URL& item, QWidget* over = nullptr);
bool openWithDefaultApplication(const platform::URL& item, QWidget* over = nullptr);
bool showItemProperties(const platform::URL& item, QWidget* over = nullptr);
bool openLink(const platform::URL& link, QWidget* over = nullptr);

// The same with the result of a request already made (a workspace the caller was given).
bool tellIfRefused(const platform::Result<void>& result, DesktopRequest request, const platform::URL& item,
                   QWidget* over = nullptr);

// The parts of a mailto link: address, subject and body, decoded. For the alert's copy and tests.
struct MailParts {
    std::string address, subject, body;
};
MailParts mailParts(const platform::URL& mailto);

}  // namespace lumbra
