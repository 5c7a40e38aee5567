/*
 * Passes files and links to the desktop and turns a refusal into a log line and a modal alert. The
 * request functions share one pattern: ask the workspace, return true if it took the request,
 * otherwise show the alert and return false once it is closed. File requests report through
 * tellIfRefused, while openLink uses tellLinkRefused, whose alert also offers a copy. Only
 * openWithDefaultApplication leaves the calling thread, and it comes back to the main queue before
 * it touches any window.
 */
#include "app/uicommon/DesktopRefusal.h"

#include "app/base/Log.h"

#include "Divodizara/system/Clipboard.h"
#include "Pavane/foundation/Localization.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/files/Workspace.h"
#include "platform/ui/Alert.h"

#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

namespace lumbra {

namespace {

// The switch has no default, so a compiler can warn when a new request lacks a title. The return
// after it covers a value outside the enumeration.
const char* titleKey(DesktopRequest request) {
    switch (request) {
        case DesktopRequest::open: return "alert_desktop_open_failed";
        case DesktopRequest::reveal: return "alert_desktop_reveal_failed";
        case DesktopRequest::showInfo: return "alert_desktop_info_failed";
        case DesktopRequest::openWith: return "menu_open_with_failed";
    }
    return "alert_desktop_open_failed";
}

const char* requestName(DesktopRequest request) {
    switch (request) {
        case DesktopRequest::open: return "open";
        case DesktopRequest::reveal: return "reveal";
        case DesktopRequest::showInfo: return "showInfo";
        case DesktopRequest::openWith: return "openWith";
    }
    return "open";
}

// The item's name as a person knows it: the last component, the whole path for the root.
std::string itemName(const platform::URL& item) {
    const std::string name = item.lastPathComponent();
    return name.empty() || name == "/" ? item.path() : name;
}

}  // namespace

// Percent codes are decoded in each part, so "subject=Hi%20there" gives "Hi there". A part the
// link lacks comes back as an empty string.
MailParts mailParts(const platform::URL& mailto) {
    const QUrl url(QString::fromStdString(mailto.absoluteString()));
    const QUrlQuery query(url);
    return {url.path(QUrl::FullyDecoded).toStdString(), query.queryItemValue("subject", QUrl::FullyDecoded).toStdString(),
            query.queryItemValue("body", QUrl::FullyDecoded).toStdString()};
}

void tellDesktopRefused(DesktopRequest request, const platform::URL& item, const platform::Error& reason, QWidget* over,
                        const std::string& applicationName) {
    const std::string why = reason.localizedDescription();
    // The path is the one argument written without the public mark, as it can tell something about
    // the person.
    Log::ui().error("The desktop refused %{public}s for %s: %{public}s", requestName(request), item.path(), why);
    platform::Alert alert(over);
    alert.setAlertStyle(platform::AlertStyle::warning);
    // The openWith title takes two arguments, the application first and then the item. The other
    // titles take the item alone.
    alert.setMessageText(request == DesktopRequest::openWith
                             ? pavane::localizedQString(titleKey(request), std::nullopt, {applicationName, itemName(item)})
                             : pavane::localizedQString(titleKey(request), std::nullopt, {itemName(item)}));
    alert.setInformativeText(pavane::localizedQString("alert_desktop_refused_body", std::nullopt, {why}));
    alert.setCancelButton(alert.addButton(pavane::localizedQString("common_ok")));
    alert.runModal();
}

void tellLinkRefused(const platform::URL& link, const platform::Error& reason, QWidget* over) {
    // Only the scheme is logged, because a mail link carries an address and the text of a message.
    Log::ui().error("No program took the link %{public}s: %{public}s", link.scheme(), reason.localizedDescription());
    platform::Alert alert(over);
    alert.setAlertStyle(platform::AlertStyle::warning);
    std::string copied;
    if (link.scheme() == "mailto") {
        const MailParts mail = mailParts(link);
        alert.setMessageText(pavane::localizedQString("alert_mail_failed_title"));
        alert.setInformativeText(pavane::localizedQString("alert_mail_failed_body", std::nullopt, {mail.address}));
        alert.addButton(pavane::localizedQString("alert_copy_message"));
        // With the subject "Hi" and the body "Bye", the copied text has a "To:" line, then
        // "Subject: Hi", an empty line and "Bye".
        copied = "To: " + mail.address + "\nSubject: " + mail.subject + "\n\n" + mail.body;
    } else {
        alert.setMessageText(pavane::localizedQString("alert_link_failed_title"));
        alert.setInformativeText(pavane::localizedQString("alert_link_failed_body", std::nullopt, {link.absoluteString()}));
        alert.addButton(pavane::localizedQString("alert_copy_address"));
        copied = link.absoluteString();
    }
    alert.setCancelButton(alert.addButton(pavane::localizedQString("common_ok")));
    // Both branches add their copy button before OK, so the first button means copy in either
    // case. Adding another button ahead of it would break this test.
    if (alert.runModal() == platform::Alert::firstButtonReturn) divodizara::Clipboard::set(std::optional<std::string>(copied));
}

// A success shows nothing and returns true, so callers can pass the answer straight on.
bool tellIfRefused(const platform::Result<void>& result, DesktopRequest request, const platform::URL& item, QWidget* over) {
    if (result) return true;
    tellDesktopRefused(request, item, result.error(), over);
    return false;
}

bool revealInFileManager(const platform::URL& item, QWidget* over) {
    return tellIfRefused(platform::Workspace::shared().activateFileViewerSelecting({item}), DesktopRequest::reveal, item, over);
}

void openWithDefaultApplication(const platform::URL& item, QWidget* over, std::function<void(bool opened)> done) {
    // The window may close while the worker is busy. The guarded pointer is then null, and the
    // alert is shown without that window.
    QPointer<QWidget> window = over;
    platform::DispatchQueue::global(platform::QoS::userInitiated)->async([item, window, done = std::move(done)] {
        // The result is held by a shared pointer, so the closure sent back to the main queue
        // carries it without copying it.
        auto handed = std::make_shared<platform::Result<void>>(platform::Workspace::shared().open(item));
        platform::DispatchQueue::main()->async([item, window, done, handed] {
            // The alert is modal, so after a refusal `done` runs only once the person has closed
            // it.
            const bool opened = tellIfRefused(*handed, DesktopRequest::open, item, window.data());
            if (done) done(opened);
        });
    });
}

bool showItemProperties(const platform::URL& item, QWidget* over) {
    return tellIfRefused(platform::Workspace::shared().showItemProperties({item}), DesktopRequest::showInfo, item, over);
}

// The request is made on the calling thread, so the answer is known on return.
bool openLink(const platform::URL& link, QWidget* over) {
    auto handed = platform::Workspace::shared().open(link);
    if (handed) return true;
    tellLinkRefused(link, handed.error(), over);
    return false;
}

}  // namespace lumbra
