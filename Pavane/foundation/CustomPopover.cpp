/*
 * Places content in a frameless top-level window and fades that window out when it loses
 * activation. make() works out the screen frame from the active window. Once show() has activated
 * the popover, changeEvent() reports the loss through resignedKey(), the controller answers with
 * dismiss(), and the end of the fade closes the window. Closing also deletes it, which is why the
 * controller holds it through a QPointer.
 */
#include "Pavane/foundation/CustomPopover.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QPropertyAnimation>

namespace pavane {

CustomPopoverWindow::CustomPopoverWindow(QWidget* content)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content, 0, 0);
}

void CustomPopoverWindow::changeEvent(QEvent* event) {
    // ActivationChange arrives both on gaining and on losing activation; only the loss is
    // reported.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) Q_EMIT resignedKey();
    QWidget::changeEvent(event);
}

std::unique_ptr<CustomPopoverWindowController> CustomPopoverWindowController::make(QWidget* rootView, QPoint topLeft) {
    QWidget* key = QApplication::activeWindow();
    // On this path rootView has not been reparented, so it still belongs to the caller.
    if (!key) return nullptr;
    // A widget without a layout has the size hint (-1, -1); the expansions raise it to its minimum
    // size and at least 1 × 1.
    const QSize fitting = rootView->sizeHint().expandedTo(rootView->minimumSize()).expandedTo(QSize(1, 1));
    // The content area's top-left corner on screen, then the offset inside it.
    const QPoint origin = key->mapToGlobal(key->contentsRect().topLeft());
    const QRect frame(origin + topLeft, fitting);
    return std::unique_ptr<CustomPopoverWindowController>(new CustomPopoverWindowController(rootView, frame));
}

CustomPopoverWindowController::CustomPopoverWindowController(QWidget* rootView, QRect frame)
    : window_(new CustomPopoverWindow(rootView)) {
    window_->setGeometry(frame);
    window_->setFixedSize(frame.size());
    connect(window_, &CustomPopoverWindow::resignedKey, this, [this] { windowDidResignKey(); });
}

CustomPopoverWindowController::~CustomPopoverWindowController() {
    // The window belongs to the controller.
    if (window_) window_->close();
}

void CustomPopoverWindowController::show() {
    if (!window_) return;
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void CustomPopoverWindowController::dismiss() {
    // fade_ is never reset, so a second call, such as one from losing activation during the fade,
    // does not restart it.
    if (!window_ || fade_) return;
    fade_ = new QPropertyAnimation(window_, "windowOpacity", this);
    fade_->setDuration(500);
    // With no start value, the fade begins at the window's current opacity.
    fade_->setEndValue(0.0);
    QPointer<CustomPopoverWindow> w = window_;
    connect(fade_, &QPropertyAnimation::finished, this, [w] {
        if (w) w->close();
    });
    fade_->start();
}

bool CustomPopoverWindowController::isDismissing() const { return fade_ != nullptr; }

void CustomPopoverWindowController::windowDidResignKey() { dismiss(); }

}  // namespace pavane
