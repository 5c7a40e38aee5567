#include "platform/ui/Window.h"

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WindowStacking.h"
#include "platform/ui/X11Support.h"

#include "platform/dispatch/Dispatch.h"

#include <QCloseEvent>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
// Live windows in creation order (main thread only).
std::vector<Window*>& registry() {
    static std::vector<Window*> windows;
    return windows;
}
}  // namespace

std::vector<Window*> Window::allWindows() { return registry(); }

namespace {
// A screen's available area in device-independent pixels that lie wholly on the screen. Qt's is
// the screen's pixels divided by the scale and rounded to the nearest: 1600 at 1.5 gives 1067,
// which is 1601 of the screen's, and a panel that used all of it, or stood at x = 1, passed the
// edge by a pixel.
QRect usableArea(const QScreen* screen) {
    QRect area = screen->availableGeometry();
    const double scale = screen->devicePixelRatio();
    if (scale > 1.0)
        area.setSize(QSize(int(std::floor(std::floor(area.width() * scale) / scale)),
                           int(std::floor(std::floor(area.height() * scale) / scale))));
    return area;
}
}  // namespace

Window::Window(const QSize& contentSize, WindowStyleMask style, QWidget* parent)
    : Window(contentSize, style, false, parent) {}

Window::Window(const QSize& contentSize, WindowStyleMask style, bool panel, QWidget* parent)
    : QWidget(parent), panel_(panel), style_(style), hidesOnDeactivate_(panel) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    applyWindowFlags();
    setContentSize(contentSize);
    registry().push_back(this);
    // Whatever the application opens while one of its windows floats stands in front of it.
    WindowStacking::install();
}

Window::~Window() { std::erase(registry(), this); }

void Window::setContentView(QWidget* view) {
    if (view == content_) return;
    delete content_;
    content_ = view;
    if (view) layout()->addWidget(view);
}

void Window::setContentSize(const QSize& size) {
    if (!size.isValid() || size.isEmpty()) return;
    contentSize_ = size;
    if (isBoundedByScreen()) {
        fitToScreen(screenOfFrame());
        return;
    }
    applyContentSize(size);
}

void Window::setBoundedByScreen(bool bounded) {
    if (bounded == boundedByScreen_) return;
    boundedByScreen_ = bounded;
    if (contentSize_.isValid()) setContentSize(QSize(contentSize_));
    if (isVisible()) keepOnScreen();
    followScreen();
}

QScreen* Window::screenOfFrame() const {
    QScreen* s = Screen::containing(frame().center());
    return s ? s : screen();
}

namespace {
// The largest frame a window manager drew around a titled window of this process, in device
// pixels: the guess for the next titled window before its own is drawn.
QSize& titledFrameSeen() {
    static QSize seen;
    return seen;
}
// A frame as large as the common managers draw, in device pixels: a title bar and thin borders.
constexpr QSize commonFrame(16, 48);
}  // namespace

// A window manager frames a window once it maps it, so what the frame adds is known only then.
// Until then a titled window leaves room for a frame as large as the largest seen so far, and
// at least as large as the common managers draw (a title bar, thin borders): shown as large as the
// whole area, the window plus its frame would not fit, and some managers (xfwm4) then take it for
// one to maximize and keep it drawn maximized, its title bar past the area's top, however it is
// resized later. For the same reason a framed window leaves one pixel of the area free. Without a
// frame (a panel, a platform that draws none) the window may take the whole area.
QSize Window::frameAllowance() const {
    QSize frameSize = isVisible() ? frame().size() - size() : QSize(0, 0);
    if (panel_ || !(style_ & WindowStyle::titled)) return frameSize;
    if (frameSeen_ && windowHandle()) {
        const QMargins margins = windowHandle()->frameMargins();
        frameSize = frameSize.expandedTo(QSize(margins.left() + margins.right(), margins.top() + margins.bottom()));
    } else {
        const qreal ratio = std::max<qreal>(1.0, devicePixelRatioF());
        const QSize guess = titledFrameSeen().expandedTo(commonFrame);
        frameSize = frameSize.expandedTo(QSize(int(std::ceil(guess.width() / ratio)), int(std::ceil(guess.height() / ratio))));
    }
    if (frameSize == QSize(0, 0)) return frameSize;
    return frameSize + QSize(1, 1);
}

void Window::fitToScreen(const QScreen* s) {
    if (!isBoundedByScreen() || !contentSize_.isValid() || contentSize_.isEmpty()) return;
    const QSize fitted = s ? Placement::fittedInside(contentSize_, usableArea(s), frameAllowance()) : contentSize_;
    if (fitted != size() || (!(style_ & WindowStyle::resizable) && fitted != minimumSize())) applyContentSize(fitted);
}

void Window::applyContentSize(const QSize& size) {
    if (style_ & WindowStyle::resizable) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(size);
    } else {
        setFixedSize(size);
    }
}

void Window::setStyleMask(WindowStyleMask style) {
    if (style == style_) return;
    style_ = style;
    applyWindowFlags();
    if (contentSize_.isValid()) setContentSize(QSize(contentSize_));
}

void Window::setLevel(WindowLevel level) {
    if (level == level_) return;
    level_ = level;
    applyWindowFlags();
}

bool Window::canBecomeKeyWindow() const {
    if (canBecomeKey_ >= 0) return canBecomeKey_ == 1;
    return bool(style_ & (WindowStyle::titled | WindowStyle::resizable));
}

void Window::setCanBecomeKeyWindow(bool can) {
    canBecomeKey_ = can ? 1 : 0;
    applyWindowFlags();
}

void Window::setCollectionBehavior(WindowCollectionBehavior behavior) {
    if (behavior == collection_) return;
    const bool wasAll = bool(collection_ & WindowCollection::canJoinAllSpaces);
    collection_ = behavior;
    const bool all = bool(collection_ & WindowCollection::canJoinAllSpaces);
    // A window not made yet gets its hints when it is first shown.
    if (all != wasAll && internalWinId() && x11::isX11()) x11::setOnAllDesktops(internalWinId(), all, QWidget::isVisible());
}

bool Window::desktopComposites() {
    if (x11::isX11()) return x11::hasCompositingManager();
    return true;
}

void Window::setTransparentBackground(bool transparent) {
    setAttribute(Qt::WA_TranslucentBackground, transparent);
    setAutoFillBackground(!transparent);
}

void Window::applyWindowFlags() {
    const Application* app = Application::current();
    const bool accessory = app && app->activationPolicy() != ActivationPolicy::regular;
    Qt::WindowFlags flags = (panel_ || accessory) ? Qt::Tool : Qt::Window;
    if (style_ & WindowStyle::titled) {
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (style_ & WindowStyle::closable) flags |= Qt::WindowCloseButtonHint;
        if (style_ & WindowStyle::miniaturizable) flags |= Qt::WindowMinimizeButtonHint;
        if (style_ & WindowStyle::resizable) flags |= Qt::WindowMaximizeButtonHint;
    } else {
        flags |= Qt::FramelessWindowHint;
    }
    if (level_ == WindowLevel::floating) flags |= Qt::WindowStaysOnTopHint;
    if (!canBecomeKeyWindow()) flags |= Qt::WindowDoesNotAcceptFocus;
    if (flags == windowFlags()) return;

    // Changing the flags of a shown window hides it (Qt recreates the native window); show it
    // again where it was.
    const bool wasVisible = QWidget::isVisible();
    const QPoint where = pos();
    if (wasVisible) setVisibleDirectly(false);
    setWindowFlags(flags);
    if (wasVisible) {
        move(where);
        setVisibleDirectly(true);
    }
}

void Window::applyPlatformHints() {
    const Application* app = Application::current();
    const bool accessory = app && app->activationPolicy() != ActivationPolicy::regular;
    if (!x11::isX11()) return;
    x11::setSkipTaskbar(internalWinId(), panel_ || accessory);
    if (collection_ & WindowCollection::canJoinAllSpaces) x11::setOnAllDesktops(internalWinId(), true, false);
}

void Window::setVisibleDirectly(bool visible) {
    struct Guard {
        bool& flag;
        bool saved;
        explicit Guard(bool& f) : flag(f), saved(f) { flag = true; }
        ~Guard() { flag = saved; }
    };
    Application* app = Application::current();
    if (!app) {
        QWidget::setVisible(visible);
        return;
    }
    Guard guard(app->changingWindows_);
    QWidget::setVisible(visible);
}

void Window::setVisible(bool visible) {
    Application* app = Application::current();
    if (app && !app->changingWindows_) app->windowVisibilityRequested(this, visible);
    // Hidden with the keyboard (ordered out, closed): the window it stands over takes the keyboard
    // while this one is still mapped.
    if (!visible && QWidget::isVisible()) WindowStacking::willHide(this);
    QWidget::setVisible(visible);
}

bool Window::isMiniaturized() const {
    if (!QWidget::isVisible() || !x11::isX11()) return false;
    const QWindow* handle = windowHandle();
    return handle && x11::isIconic(handle->winId());
}

void Window::deminiaturize() {
    if (!isMiniaturized()) return;
    const QPoint where = pos();
    setVisibleDirectly(false);
    // Qt follows the manager's iconic state as minimised, and would map the window iconic again.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    move(where);
    setVisibleDirectly(true);
}

void Window::orderFront() {
    const bool saved = testAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    raise();
    setAttribute(Qt::WA_ShowWithoutActivating, saved);
}

void Window::orderOut() { hide(); }

void Window::makeKeyAndOrderFront() {
    show();
    raise();
    makeKey();
}

void Window::makeKey() {
    if (!QWidget::isVisible() || !canBecomeKeyWindow()) return;
    if (Application* app = Application::current()) app->keyboardAsked(this);
    activateWindow();
}

bool Window::isKeyWindow() const { return isActiveWindow(); }

QRect Window::frame() const { return frameGeometry(); }

void Window::setFrameOrigin(const QPoint& topLeft) { move(topLeft); }

void Window::center() {
    QScreen* s = screen();
    if (!s) return;
    const QRect visible = s->availableGeometry();
    const QSize size = frame().size();
    move(visible.x() + (visible.width() - size.width()) / 2, visible.y() + (visible.height() - size.height()) / 3);
}

void Window::placeOnScreen(double vOffset, VAlign vAlign, double hOffset, HAlign hAlign, bool keepInside,
                           QScreen* onScreen) {
    QScreen* s = onScreen ? onScreen : screen();
    if (!s) return;
    fitToScreen(s);
    move(Placement::aligned(isBoundedByScreen() ? usableArea(s) : s->availableGeometry(), frame().size(), vOffset, vAlign, hOffset,
                            hAlign, keepInside));
}

void Window::keepOnScreen() {
    QScreen* s = screenOfFrame();
    if (!s) return;
    fitToScreen(s);
    const QRect frame = this->frame();
    const QPoint inside = Placement::clampedInside(frame.topLeft(), frame.size(), usableArea(s));
    if (inside != frame.topLeft()) move(pos() + (inside - frame.topLeft()));
}

void Window::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (!isBoundedByScreen() || !isVisible()) return;
    checkMoveEnded(++moves_);
}

// Checked again until the panel rests and the pointer is up: a drag of the panel goes on while a
// button is held, and its end is where the panel has to be whole on its screen.
void Window::checkMoveEnded(unsigned move) {
    QPointer<Window> self(this);
    DispatchQueue::main()->asyncAfter(DispatchTime::now() + 0.25, [self, move] {
        if (!self || self->moves_ != move || !self->isVisible()) return;
        if (x11::isPointerButtonDown())
            self->checkMoveEnded(move);
        else
            self->keepOnScreen();
    });
}

void Window::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        const bool key = isActiveWindow();
        if (key != wasKey_) {
            wasKey_ = key;
            if (key)
                Q_EMIT didBecomeKey();
            else
                Q_EMIT didResignKey();
        }
    }
    QWidget::changeEvent(event);
}

void Window::closeEvent(QCloseEvent* event) {
    Q_EMIT willClose();
    QWidget::closeEvent(event);
}

void Window::showEvent(QShowEvent* event) {
    // A panel left partly off its screen (a drag released past the screen's edge) shows whole.
    if (isBoundedByScreen()) keepOnScreen();
    // The native window exists now and is not mapped yet: the moment for window-manager hints.
    applyPlatformHints();
    followScreen();
    if (collection_ & WindowCollection::canJoinAllSpaces && x11::isX11() && windowHandle()) {
        allDesktopsOnExpose_ = true;
        windowHandle()->installEventFilter(this);
    }
    if (isBoundedByScreen() && !panel_ && (style_ & WindowStyle::titled) && !frameSeen_ && windowHandle()) {
        fitOnExpose_ = true;
        windowHandle()->installEventFilter(this);
    }
    QWidget::showEvent(event);
}

void Window::followScreen() {
    if (!isBoundedByScreen() || followsScreen_ || !windowHandle()) return;
    followsScreen_ = true;
    connect(windowHandle(), &QWindow::screenChanged, this, [this] {
        if (isVisible() && isBoundedByScreen()) keepOnScreen();
    });
}

// A window manager may overrule the desktop a window asks for before it is mapped: Mutter puts a
// transient window on the desktop of the window it is transient for (the window stacking makes a
// window transient for the one it is opened from), and a request that reaches it before it has
// shown the window is undone. Asked for once the window is first exposed, as a client changes the
// desktop of a mapped window, the window is put on every desktop.
//
// Exposed, the window is framed: a window bounded by its screen is fitted again to the frame it got,
// in place of the one guessed (see frameAllowance).
bool Window::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed()) {
        if (allDesktopsOnExpose_) {
            allDesktopsOnExpose_ = false;
            if (collection_ & WindowCollection::canJoinAllSpaces) x11::setOnAllDesktops(internalWinId(), true, true);
        }
        if (fitOnExpose_) {
            fitOnExpose_ = false;
            frameSeen_ = true;
            const QMargins margins = windowHandle()->frameMargins();
            const qreal ratio = std::max<qreal>(1.0, devicePixelRatioF());
            titledFrameSeen() = titledFrameSeen().expandedTo(
                QSize(int(std::lround((margins.left() + margins.right()) * ratio)), int(std::lround((margins.top() + margins.bottom()) * ratio))));
            // After the expose is handled: the frame's margins come with the events before it.
            QPointer<Window> self(this);
            DispatchQueue::main()->async([self] {
                if (self && self->isVisible() && self->isBoundedByScreen()) self->keepOnScreen();
            });
        }
        if (!allDesktopsOnExpose_ && !fitOnExpose_) windowHandle()->removeEventFilter(this);
    }
    return QWidget::eventFilter(watched, event);
}

Panel::Panel(const QSize& contentSize, WindowStyleMask style, QWidget* parent)
    : Window(contentSize, style, true, parent) {}

}  // namespace platform
