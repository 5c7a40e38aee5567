#pragma once

// Top-level windows and panels.
//
// A Window is a top-level QWidget with the window properties the application sets: a style mask,
// a level, an identifier string, whether it can take the keyboard focus, whether it hides while
// the application is inactive. Its content is one widget filling it (setContentView).
//
// Geometry is in Qt's global coordinates (top-left origin, y down). frame() is the outer
// rectangle including a title bar when the window manager has drawn one.
//
// Qt window flags follow the properties:
// - Panel: Qt::Tool (no taskbar entry); Window: Qt::Window, or Qt::Tool while the application's
//   activation policy is accessory or prohibited.
// - Without WindowStyle::titled: Qt::FramelessWindowHint. With it: a title bar, a close button for
//   closable, a minimise button for miniaturizable, a maximise button for resizable.
// - WindowLevel::floating: Qt::WindowStaysOnTopHint.
// - A window that cannot become key: Qt::WindowDoesNotAcceptFocus.
// - Not resizable: the size is fixed to what setContentSize() last set (bounded by the screen for a
//   window bounded by it: setBoundedByScreen).
// While a floating window shows, every other window the application opens stands in front of the
// window it is opened from and gives the keyboard back to it when it closes (WindowStacking.h).
// On X11, windows without a taskbar entry also carry _NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER, and
// a window that can join all spaces is on every virtual desktop (_NET_WM_DESKTOP 0xFFFFFFFF,
// _NET_WM_STATE_STICKY): set before it is mapped and asked for again once it is, also when it is
// transient for a window on one desktop.

#include "platform_ui_export.h"
#include "platform/ui/Placement.h"

#include <QFlags>
#include <QRect>
#include <QString>
#include <QWidget>

class QScreen;

namespace platform {

enum class WindowStyle : unsigned {
    borderless = 0,
    titled = 1u << 0,
    closable = 1u << 1,
    miniaturizable = 1u << 2,
    resizable = 1u << 3,
    nonactivatingPanel = 1u << 7,
    // The content reaches under the title bar. Window managers draw title bars outside the client
    // area, so this changes nothing here; it is kept so the declared style reads as written.
    fullSizeContentView = 1u << 15,
};
Q_DECLARE_FLAGS(WindowStyleMask, WindowStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(WindowStyleMask)

enum class WindowLevel { normal, floating };

// Where the window stands among the desktop's workspaces, with the raw values the design stores.
// Only canJoinAllSpaces changes anything here: a tool window already comes up on the workspace in
// use, and no Linux desktop has full-screen spaces of its own.
enum class WindowCollection : unsigned {
    managed = 0,
    canJoinAllSpaces = 1u << 0,
    moveToActiveSpace = 1u << 1,
    fullScreenAuxiliary = 1u << 8,
};
Q_DECLARE_FLAGS(WindowCollectionBehavior, WindowCollection)
Q_DECLARE_OPERATORS_FOR_FLAGS(WindowCollectionBehavior)

class PLATFORM_UI_EXPORT Window : public QWidget {
    Q_OBJECT
public:
    explicit Window(const QSize& contentSize = {},
                    WindowStyleMask style = WindowStyle::titled | WindowStyle::closable |
                                            WindowStyle::miniaturizable | WindowStyle::resizable,
                    QWidget* parent = nullptr);
    ~Window() override;

    // Every live Window in creation order.
    static std::vector<Window*> allWindows();

    bool isPanel() const { return panel_; }

    // A string the application tags the window with (empty: none).
    QString identifier() const { return identifier_; }
    void setIdentifier(const QString& identifier) { identifier_ = identifier; }

    // The one widget filling the window (owned by the window; a previous one is deleted).
    void setContentView(QWidget* view);
    QWidget* contentView() const { return content_; }
    // The size of the content. A panel never grows past the available area of its screen (the
    // screen's geometry without the desktop's panels and docks, in Qt's device-independent pixels,
    // which a scale factor makes fewer): a larger size is bounded by it, here, when the panel is
    // placed on a screen, shown, moved to another screen or when a move ends, so the panel is
    // whole on a small screen or at a large scale. contentSize() is the size asked for.
    void setContentSize(const QSize& size);
    QSize contentSize() const { return contentSize_; }
    // A window bounded by its screen is sized and kept as a panel is (keepOnScreen): never larger
    // than its screen's available area (less its frame, once the window manager has framed it),
    // and whole in it as it shows, when its screen changes and when a move ends; what does not fit
    // is the content's to scroll. Panels always are; a window is from this call on (the settings
    // window, whose pages are taller than a small screen at 2x).
    void setBoundedByScreen(bool bounded);
    bool isBoundedByScreen() const { return panel_ || boundedByScreen_; }

    WindowStyleMask styleMask() const { return style_; }
    void setStyleMask(WindowStyleMask style);

    WindowLevel level() const { return level_; }
    void setLevel(WindowLevel level);

    // Whether the window can take the keyboard focus. Default: titled or resizable windows can,
    // borderless ones cannot (the application's frameless panels switch it on).
    bool canBecomeKeyWindow() const;
    void setCanBecomeKeyWindow(bool can);

    // While the application is inactive the window is hidden, and it comes back when the
    // application becomes active again (unless it was ordered out or shown meanwhile).
    // Default: true for panels, false for windows.
    bool hidesOnDeactivate() const { return hidesOnDeactivate_; }
    void setHidesOnDeactivate(bool hides) { hidesOnDeactivate_ = hides; }

    WindowCollectionBehavior collectionBehavior() const { return collection_; }
    void setCollectionBehavior(WindowCollectionBehavior behavior);

    // A window with a transparent background lets its content paint its own shape and material.
    // Takes effect for the native window created next (set it before the first show).
    void setTransparentBackground(bool transparent);
    // Whether the desktop composites windows, so that a transparent background shows what lies
    // behind it: always on Wayland (and offscreen), on X11 while a compositing manager runs.
    // Without it transparent pixels come out black, and a window paints a plain background.
    static bool desktopComposites();

    void setTitle(const QString& title) { setWindowTitle(title); }
    QString title() const { return windowTitle(); }

    // Shows and raises without taking the focus.
    void orderFront();
    // Hides.
    void orderOut();
    // Shows, raises and takes the keyboard focus (when it can become key).
    void makeKeyAndOrderFront();
    void makeKey();
    bool isKeyWindow() const;

    QRect frame() const;
    void setFrameOrigin(const QPoint& topLeft);
    // Centres horizontally on its screen's visible frame, a third of the free height from the top.
    void center();
    // Moves the window into alignment on a screen's visible frame (see Placement::aligned). The
    // screen is the one given, else the window's own; without a screen nothing moves.
    void placeOnScreen(double vOffset, VAlign vAlign, double hOffset, HAlign hAlign, bool keepInside,
                       QScreen* screen = nullptr);

    // Shows or hides, keeping the application's hidden and deactivation bookkeeping right.
    void setVisible(bool visible) override;

    // Whether the window manager keeps the shown window out of sight (X11: WM_STATE Iconic, or
    // _NET_WM_STATE_HIDDEN on a window that is not viewable): minimised, or a utility window KWin hides while the active window is not
    // one of its application's. What the screen shows, not what the application asked for: false
    // for a hidden window, one the manager has not taken yet, and off X11. Asks the X server.
    bool isMiniaturized() const;
    // Brings a shown window the window manager keeps out of sight back on the screen: it is
    // withdrawn and mapped again, where it was, which every manager shows as a new window (KWin
    // brings a utility window it hid back on no request of the application's). Nothing for a window
    // that is not miniaturized.
    void deminiaturize();

    // A panel (a window bounded by its screen) stays whole on the screen it is on (the one under
    // its centre, else its own): it is
    // moved into the screen's visible frame as it shows, and when a move ends (a move the window
    // manager runs tells the application nothing of its end: once the panel has not moved for a
    // quarter of a second with every pointer button up). keepOnScreen() does it now, for any window.
    void keepOnScreen();

Q_SIGNALS:
    void didBecomeKey();
    void didResignKey();
    void willClose();

protected:
    Window(const QSize& contentSize, WindowStyleMask style, bool panel, QWidget* parent);
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class Application;
    void applyWindowFlags();
    void applyPlatformHints();
    // Shows or hides on behalf of the application object, without the bookkeeping.
    void setVisibleDirectly(bool visible);
    void checkMoveEnded(unsigned move);
    // The screen under the window's centre, else its own.
    QScreen* screenOfFrame() const;
    // The content size of a window bounded by its screen, bounded by the screen's available area
    // (see setContentSize).
    void fitToScreen(const QScreen* screen);
    // What the window manager's frame adds to the window, as far as it is known (see fitToScreen).
    QSize frameAllowance() const;
    void applyContentSize(const QSize& size);
    // Keeps a window bounded by its screen whole on the screen its native window moves to.
    void followScreen();

    bool panel_ = false;
    bool boundedByScreen_ = false;
    QString identifier_;
    QWidget* content_ = nullptr;
    QSize contentSize_;
    WindowStyleMask style_;
    WindowLevel level_ = WindowLevel::normal;
    WindowCollectionBehavior collection_ = WindowCollection::managed;
    int canBecomeKey_ = -1;  // -1: from the style mask
    bool hidesOnDeactivate_ = false;
    bool wasKey_ = false;
    bool allDesktopsOnExpose_ = false;  // shown, not exposed yet, and asks for every desktop
    bool followsScreen_ = false;        // a change of the native window's screen fits the window again
    bool frameSeen_ = false;            // exposed once: the window manager has framed it
    bool fitOnExpose_ = false;          // shown, not exposed yet, and fitted to a guessed frame
    unsigned moves_ = 0;                 // the panel's moves, so a check of a move's end sees a later one
};

// A floating utility window: no taskbar entry, hidden while the application is inactive unless
// told otherwise. The application's main panel is a borderless Panel that can become key.
class PLATFORM_UI_EXPORT Panel : public Window {
    Q_OBJECT
public:
    explicit Panel(const QSize& contentSize = {}, WindowStyleMask style = WindowStyle::nonactivatingPanel,
                   QWidget* parent = nullptr);
};

}  // namespace platform
