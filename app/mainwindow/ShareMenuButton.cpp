/*
 * Turns a list of file URLs into a small share menu, and draws the row button of custom menus. A
 * chosen share item runs showSharePicker(), which filters the files, builds a menu owned by the
 * panel window, records it in activePicker() and queues its display on the main queue. The menu's
 * actions carry their own copies of the files and launcher, so they don't depend on the
 * ShareMenuButton that made them.
 */
#include "app/mainwindow/ShareMenuButton.h"

#include "app/mainwindow/ButtonStyles.h"
#include "app/uicommon/PanelControl.h"

#include "Pavane/foundation/Localization.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/SymbolIcons.h"

#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>

namespace lumbra {

namespace {

// The QPointer turns null when the menu is destroyed, for instance along with its parent window,
// so activeSharePicker() then gives null and not a dangling pointer.
QPointer<QMenu>& activePicker() {
    static QPointer<QMenu> picker;
    return picker;
}

bool launchDetached(const std::string& program, const std::vector<std::string>& args) {
    QStringList list;
    for (const auto& a : args) list << QString::fromStdString(a);
    return QProcess::startDetached(QString::fromStdString(program), list);
}

// lstat looks at the link itself, so a symbolic link whose target is gone still counts as
// existing. URLs that aren't file URLs give false.
bool exists(const platform::URL& url) {
    struct stat st {};
    return url.isFileURL() && ::lstat(url.path().c_str(), &st) == 0;
}

}  // namespace

QMenu* ShareMenuButton::activeSharePicker() { return activePicker().data(); }

// Files /a and /b c give --attach, /a, --attach, /b c: each path is an argument of its own, so
// spaces need no quoting.
std::vector<std::string> ShareMenuButton::emailArguments(const std::vector<platform::URL>& files) {
    std::vector<std::string> args;
    for (const auto& url : files) {
        args.push_back("--attach");
        args.push_back(url.path());
    }
    return args;
}

QAction* ShareMenuButton::addTo(QMenu& menu) const {
    QAction* action = menu.addAction(platform::SymbolIcons::icon(QStringLiteral("square.and.arrow.up"),
                                                                 menu.palette().color(QPalette::WindowText)),
                                      pavane::localizedQString("main_window_context_share_1"));
    // The action can outlive this object, so the lambda holds a copy instead of capturing this.
    const ShareMenuButton copy = *this;
    QObject::connect(action, &QAction::triggered, action, [copy] { copy.showSharePicker(); });
    return action;
}

void ShareMenuButton::showSharePicker() const {
    if (urls.empty()) return;
    PanelControl* panel = PanelControl::current();
    QWidget* window = panel ? panel->panelWindow() : nullptr;
    if (!window) return;
    std::vector<platform::URL> files;
    for (const auto& url : urls)
        if (exists(url)) files.push_back(url);
    if (files.empty()) return;

    // deleteLater waits for the event loop, as the previous menu may still be in the middle of
    // handling an event.
    if (QMenu* previous = activePicker().data()) previous->deleteLater();
    auto* picker = new QMenu(window);
    picker->setObjectName(QStringLiteral("sharePicker"));
    // The menu stays alive after closing, so activeSharePicker() can still return it until the
    // next share replaces it.
    picker->setAttribute(Qt::WA_DeleteOnClose, false);
    const QString xdgEmail = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (!xdgEmail.isEmpty()) {
        picker->addAction(pavane::localizedQString("main_window_share_email"), picker,
                          [files, program = xdgEmail.toStdString(), launch = launch_] {
                              if (launch)
                                  launch(program, emailArguments(files));
                              else
                                  launchDetached(program, emailArguments(files));
                          });
    }
    picker->addAction(pavane::localizedQString("main_window_context_copy"), picker, [files] {
        platform::Pasteboard::general().clearContents();
        platform::Pasteboard::general().writeFileURLs(files);
    });
    activePicker() = picker;
    // Read now, since the pointer may have moved by the time the queued block runs.
    const QPoint at = QCursor::pos();
    platform::DispatchQueue::main()->async([guard = QPointer<QMenu>(picker), at, present = present_] {
        if (!guard) return;
        if (present)
            present(*guard);
        else
            guard->popup(at);
    });
}

LumbraMenuBtn::LumbraMenuBtn(const QString& sfImg, const QString& lbl, int width, std::function<void()> action,
                             QWidget* parent)
    : QWidget(parent), action_(std::move(action)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // One style object serves every row button.
    static const auto style = std::make_shared<const MenuBtnStyle>();
    auto* button = new pavane::StyledButton(lbl, style, this);
    button->setIcon(platform::SymbolIcons::icon(sfImg, palette().color(QPalette::WindowText), 12));
    // The whole row takes clicks: the button spans the fixed width, the label at its leading edge.
    button->setFixedSize(width + 6, 17);
    button->setAccessibleName(lbl);
    row->addWidget(button);
    QObject::connect(button, &QAbstractButton::clicked, this, [this] {
        if (action_) action_();
    });
    setFixedHeight(17);
}

}  // namespace lumbra
