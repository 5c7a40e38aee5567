#pragma once

// Window access and dragging for widgets.
//
// wndAccessory(view, binding)  one main-queue turn after the call (and again after the widget is
//     moved to another parent), writes the widget's window, or nullptr when it is an unshown
//     widget of its own, to the binding, every time, also nullptr
// wndAccessory(view, act)      calls `act` with the widget's window whenever the found window
//     changes (not for the first, absent value), so the caller can configure it
//
// DragWndView: an area that moves its window when dragged (the system's interactive move), for
// frameless windows. It is filled with the clickable, nearly invisible colour (green in test mode)
// and swallows the press. The move begins once the held pointer has gone the platform's drag
// distance from the press: a click moves nothing and starts no interactive move, whose pointer and
// keyboard grab some window managers keep until the next click. The window first catches up with
// the pointer, so the point pressed stays under it. Where the window manager takes no interactive
// move (startSystemMove() refused), the window follows the pointer while the button stays down. A
// widget in front of it whose bare parts should drag too hands those presses on with armMove() /
// followPointer() / endMove(). Clicks pass through it when it is hidden, at an alpha of 0.01 or less,
// without a window or parent, or when its parent lies wholly outside the window's content height.
// dragWndWithClick(view) lays one over the whole widget.

#include "pavane_export.h"

#include "Pavane/foundation/Binding.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace pavane {

PAVANE_EXPORT QWidget* wndAccessory(QWidget* view, Binding<QWidget*> window);
PAVANE_EXPORT QWidget* wndAccessory(QWidget* view, std::function<void(QWidget*)> act);

// Whether a widget can take clicks by the visibility rules above (its own alpha given).
PAVANE_EXPORT bool takesHits(const QWidget* view, double alphaValue);

class HitTransparency;

class PAVANE_EXPORT DragWndView : public QWidget {
    Q_OBJECT
public:
    explicit DragWndView(bool test = false, QWidget* parent = nullptr);
    ~DragWndView() override;

    bool test() const { return test_; }
    double alphaValue() const { return alpha_; }
    void setAlphaValue(double alpha);
    // Whether a press at `pointInParent` lands here.
    bool hitTest(const QPoint& pointInParent) const;
    // Presses turned into window moves so far (for tests: offscreen windows take no system move).
    int dragsStarted() const { return drags_; }

    // A press at a global position arms a move; the held pointer's later positions start it past
    // the drag distance and move the window while no system move runs; the release ends it.
    void armMove(const QPointF& globalPosition);
    void followPointer(const QPointF& globalPosition);
    void endMove();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool test_;
    double alpha_ = 1.0;
    int drags_ = 0;
    // Where the press that may become a move was, until the move begins or the button is released.
    std::optional<QPoint> pressPoint_;
    // The pointer's offset from the window's corner while this view moves the window itself.
    std::optional<QPoint> grabOffset_;
    HitTransparency* hits_;
};

PAVANE_EXPORT DragWndView* dragWndWithClick(QWidget* view);

}  // namespace pavane
