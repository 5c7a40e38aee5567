/*
 * Carries out on the desktop what the view models ask for, by handing each request to the
 * platform's alerts and panels, the clipboard, the desktop or the stored folder grants. Alert
 * requests all pass through one builder and differ only in whether they run as a sheet or modally.
 * Windows are looked up anew on each call through PanelControl::current(), which may be null, so
 * no call relies on a panel existing. The settings and the access model's getter are the only
 * state held, and the move to the bin is what uses them.
 */
#include "app/viewmodelui/QtViewModelHost.h"

#include "app/base/Config.h"
#include "app/uicommon/PanelControl.h"
#include "app/tiles/MoveToBin.h"
#include "app/viewmodel/AccessViewModel.h"
#include "app/uicommon/DesktopRefusal.h"

#include "Divodizara/system/Clipboard.h"
#include "Divodizara/system/FolderAccess.h"
#include "Pavane/foundation/Localization.h"
#include "platform/ui/Alert.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/Placement.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QFileDialog>
#include <QIcon>
#include <QScreen>

namespace lumbra {

namespace {

// There is no default case, so a compiler that checks enum switches can point out a new style. The
// return after the switch covers a value outside the three enumerators and treats it as a warning.
platform::AlertStyle alertStyle(ViewModelHost::AlertStyle style) {
    switch (style) {
    case ViewModelHost::AlertStyle::warning: return platform::AlertStyle::warning;
    case ViewModelHost::AlertStyle::informational: return platform::AlertStyle::informational;
    case ViewModelHost::AlertStyle::critical: return platform::AlertStyle::critical;
    }
    return platform::AlertStyle::warning;
}

// Buttons are added in the order of the request, and the cancel button is set only once they are
// all there. The caller owns the alert: it either runs it or moves it into a sheet.
std::unique_ptr<platform::Alert> makeAlert(const ViewModelHost::AlertRequest& request) {
    auto alert = std::make_unique<platform::Alert>();
    alert->setAlertStyle(alertStyle(request.style));
    const QIcon icon = QApplication::windowIcon();
    // Without a window icon, the alert is left with whatever icon it has by itself.
    if (!icon.isNull()) alert->setIcon(icon.pixmap(64, 64));
    alert->setMessageText(QString::fromStdString(request.messageText));
    alert->setInformativeText(QString::fromStdString(request.informativeText));
    for (const auto& title : request.buttons) alert->addButton(QString::fromStdString(title));
    if (request.escapeButton) alert->setCancelButton(*request.escapeButton);
    return alert;
}

// Leaves the button list empty and names no escape button, so makeAlert adds no button and sets no
// cancel button for it.
ViewModelHost::AlertRequest requestOf(const std::string& title, const std::string& message, ViewModelHost::AlertStyle style) {
    return {style, title, message, {}, std::nullopt};
}

// The main panel when it is shown.
QWidget* visibleMainWindow() {
    // Both the control and its window may be null; a hidden window counts as none, because a sheet
    // on it could not be seen.
    PanelControl* panel = PanelControl::current();
    QWidget* window = panel ? panel->panelWindow() : nullptr;
    if (!window || !window->isVisible()) return nullptr;
    return window;
}

// The window a grant panel is for: the onboarding card while it shows, else the application's
// active window (the settings window, a question's owner), else the panel when it is shown.
QWidget* grantPanelOwner() {
    PanelControl* control = PanelControl::current();
    if (QWidget* onboarding = control ? control->onboardingWindow() : nullptr; onboarding && onboarding->isVisible())
        return onboarding;
    // Qt returns null here when no window of this application has the keyboard focus, for instance
    // while another program is in front.
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible()) return active;
    return visibleMainWindow();
}

}  // namespace

// The access getter is stored without being called, since its model may not exist yet. `config` is
// kept by reference and has to outlive the host.
QtViewModelHost::QtViewModelHost(Config& config, AccessModel access) : config_(config), access_(std::move(access)) {}

void QtViewModelHost::installShared() {
    // The static is initialised on the first call only; a later call passes the same host to
    // install() again.
    static auto* host = new QtViewModelHost();
    ViewModelHost::install(host);
}

std::string QtViewModelHost::localized(std::string_view key, const std::vector<std::string>& params) {
    // Text without parameters takes the plain lookup; otherwise each string is converted to a
    // LocalizedArg, in order.
    if (params.empty()) return pavane::localized(key);
    std::vector<pavane::LocalizedArg> args(params.begin(), params.end());
    return pavane::localized(key, std::nullopt, args);
}

// The pressed button is dropped on both paths: the sheet gets no completion and the modal result
// is ignored. Use runModal or beginSheet when the answer matters.
void QtViewModelHost::showAlert(const std::string& title, const std::string& message, AlertStyle style) {
    auto alert = makeAlert(requestOf(title, message, style));
    if (QWidget* window = visibleMainWindow()) {
        platform::Alert::beginSheetModal(std::move(alert), window, nullptr);
        return;
    }
    alert->runModal();
}

// The temporary alert lives until the end of the full expression, so it outlasts its own modal
// run.
int QtViewModelHost::runModal(const AlertRequest& request) { return makeAlert(request)->runModal(); }

void QtViewModelHost::beginSheet(const AlertRequest& request, std::function<void(int)> completion) {
    PanelControl* panel = PanelControl::current();
    // Unlike showAlert, this passes the window on even when it is hidden or null, and never
    // switches to runModal itself.
    QWidget* window = panel ? panel->panelWindow() : nullptr;
    platform::Alert::beginSheetModal(makeAlert(request), window, std::move(completion));
}

std::optional<platform::URL> QtViewModelHost::runFolderPanel(const platform::URL& folder, const std::string& text,
                                                             const std::string& prompt) {
    platform::OpenPanel panel;
    panel.title = QString::fromStdString(text);
    // The same text is title and message, because a window manager may cut the title or not show
    // it.
    panel.message = QString::fromStdString(text);
    panel.prompt = QString::fromStdString(prompt);
    panel.canCreateDirectories = true;
    panel.showsResizeIndicator = true;
    panel.canChooseDirectories = true;
    panel.canChooseFiles = false;
    panel.showsHiddenFiles = false;
    panel.directoryURL = folder;
    QFileDialog* dialog = panel.dialog();
    // Changing window flags hides a widget that is already shown, so this has to come before
    // runModal.
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Centred over the window it is for, so it reads as that window's question: placed beside the
    // onboarding card, the screen's edge pushed it half over the card.
    if (QWidget* owner = grantPanelOwner()) {
        // expandedTo takes the larger value of each dimension: a minimum hint of 700 by 400 gives
        // 700 by 480.
        const QSize size = QSize(640, 480).expandedTo(dialog->minimumSizeHint());
        const QRect frame = owner->frameGeometry();
        QScreen* screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
        const QRect visible = screen ? screen->availableGeometry() : frame;
        dialog->resize(size);
        // The position is worked out from the same size the dialog was just given; with another
        // size it would sit off centre. Without an owner the dialog is neither resized nor moved.
        dialog->move(platform::Placement::centeredOver(frame, size, visible));
    }
    // Every answer but OK, cancelling included, becomes an empty result.
    if (panel.runModal() != platform::SavePanel::OKResponse) return std::nullopt;
    return panel.url();
}

void QtViewModelHost::focusCollectionView() {
    PanelControl* panel = PanelControl::current();
    QWidget* window = panel ? panel->panelWindow() : nullptr;
    if (!window) return;
    // findChild searches the whole widget tree below the window and gives null when there is no
    // grid; the focus then stays where it is.
    if (auto* grid = window->findChild<platform::CollectionView*>()) grid->setFocus(Qt::OtherFocusReason);
}

void QtViewModelHost::moveToBin(const std::vector<platform::URL>& urls, std::function<void()> completion) {
    // The settings hold "don't ask again"; a grant goes through the access model's panel.
    MoveToBinServices services;
    services.config = &config_;
    // The alert names the watched folder holding the files; Grant opens the access model's panel.
    services.watchedFolder = [access = access_](const platform::URL& url) { return access().watchedFolder(url); };
    // Both callbacks copy the getter instead of capturing the host, and ask for the model only
    // when they run.
    services.grantAccess = [access = access_](const platform::URL& folder) { access().grantViaPanel(folder); };
    // The qualification is needed: inside this method the plain name would find the member and not
    // the free function.
    lumbra::moveToBin(urls, std::move(completion), std::move(services));
}

void QtViewModelHost::copyFilesToPasteboard(const std::vector<platform::URL>& urls) {
    // One file and several files take different clipboard calls; an empty list leaves the
    // clipboard untouched.
    if (urls.size() == 1)
        divodizara::Clipboard::copyFileContent(std::optional<platform::URL>(urls.front()));
    else if (!urls.empty())
        divodizara::Clipboard::copyFilesContent(urls);
}

// A refusal of the desktop is told to the person in front of the panel (DesktopRefusal).
void QtViewModelHost::revealInFileManager(const platform::URL& url) { (void)lumbra::revealInFileManager(url); }
void QtViewModelHost::openWithAssociatedApp(const platform::URL& url) { (void)openWithDefaultApplication(url); }
void QtViewModelHost::openInfoWindow(const platform::URL& url) { (void)showItemProperties(url); }

bool QtViewModelHost::isReadable(const platform::URL& url) { return divodizara::isSandboxAccessible(url); }
bool QtViewModelHost::isWritable(const platform::URL& url) { return divodizara::isSandboxAccessibleWrite(url); }
std::vector<platform::URL> QtViewModelHost::allBookmarks() { return divodizara::AccessBookmark::allBookmarks(); }
std::function<void()> QtViewModelHost::bookmarksLoader() {
    // Captures nothing, so it can run on another thread without touching the host.
    return [] { divodizara::AccessBookmark::loadAndResolve(); };
}
// The result of the append is reduced to whether it succeeded.
bool QtViewModelHost::appendBookmark(const platform::URL& url) { return bool(divodizara::AccessBookmark::append(url)); }
void QtViewModelHost::removeBookmark(const platform::URL& url) { (void)divodizara::AccessBookmark::remove(url); }

}  // namespace lumbra
