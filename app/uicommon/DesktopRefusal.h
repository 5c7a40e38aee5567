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
// vectors, never a shell). Threads: main thread only (the alert runs in its own event loop); a file
// opened with its default application is handed over from a worker (below).

#include "platform/core/Result.h"
#include "platform/core/URL.h"

#include <functional>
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
// Opens the file with its default application, looked up and started on a worker: its type is read
// from its first bytes and the application from the desktop's entries and association lists, the
// same look-up as Open With's, and any of them may stand on a slow disk. Returns at once; a refusal
// is told on the main thread when the answer comes, and `done` then hears whether the desktop took
// it.
void openWithDefaultApplication(const platform::URL& item, QWidget* over = nullptr,
                                std::function<void(bool opened)> done = {});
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
