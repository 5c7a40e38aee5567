#pragma once

// Views that show work in progress or block a view while it runs (the progress bar itself is
// Pavane/foundation/ProgressLine.h).
//
//   LoadingView     an indeterminate circular spinner that fades in linearly over 1 s when first
//                   shown (shown anew after being removed: from transparent again)
//   LoadingView2    a circular progress indicator running through made-up progress on its own:
//                   every 0.3 s (TimerPublisher, so the manual clock drives it in tests) it climbs
//                   by a random 1 ≤ r < 25 up to 100, rests one tick at 100, falls back to 5;
//                   each change eases in and out over 0.3 s
//   LockedUIView    a black rounded plate (radius 4), blurred by 7, fading in to 0.3 over 1 s,
//                   with a LoadingView in its centre; it swallows every click
//   loadingMod      wraps a view: while in progress the view is disabled, blurred by 5 and a
//                   LoadingView (scaled) lies over its centre
//   loadingModLockUi lays a LockedUIView over the whole view, following its size
//   ExecuteCode     runs a function once, when made (for side effects among view code)
//
// Main thread only.

#include "pavane_export.h"

#include "platform/reactive/Cancellable.h"

#include <QWidget>

#include <functional>

class QGraphicsBlurEffect;
class QVariantAnimation;

namespace pavane {

class PAVANE_EXPORT LoadingView : public QWidget {
    Q_OBJECT
public:
    explicit LoadingView(QWidget* parent = nullptr);
    ~LoadingView() override;

    // 0 while transparent, 1 once faded in.
    double fade() const { return fade_; }
    QVariantAnimation* fadeAnimation() const { return fadeAnim_; }
    // The spinner's rotation in degrees.
    double angle() const { return angle_; }

    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double fade_ = 0;
    double angle_ = 0;
    QVariantAnimation* fadeAnim_;
    QVariantAnimation* spinAnim_;
};

class PAVANE_EXPORT LoadingView2 : public QWidget {
    Q_OBJECT
public:
    // `random` gives the step of a tick (default: uniform in [1, 25)).
    explicit LoadingView2(QWidget* parent = nullptr, std::function<double()> random = {});
    ~LoadingView2() override;

    // The progress out of 100 the last tick set, and the one drawn now (eased towards it).
    double value() const { return value_; }
    double shownValue() const { return shown_; }
    QVariantAnimation* valueAnimation() const { return valueAnim_; }

    QSize sizeHint() const override { return {20, 20}; }

    // One tick (what the timer does).
    void tick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double value_ = 0;
    double shown_ = 0;
    std::function<double()> random_;
    platform::AnyCancellable timer_;
    QVariantAnimation* valueAnim_;
};

class PAVANE_EXPORT LockedUIView : public QWidget {
    Q_OBJECT
public:
    explicit LockedUIView(QWidget* parent = nullptr);
    ~LockedUIView() override;

    double plateOpacity() const { return 0.3 * fade_; }
    QVariantAnimation* fadeAnimation() const { return fadeAnim_; }
    LoadingView* spinner() const { return spinner_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    double fade_ = 0;
    QVariantAnimation* fadeAnim_;
    LoadingView* spinner_;
};

// The container loadingMod returns: the view and, while in progress, the spinner over it.
class PAVANE_EXPORT LoadingModifier : public QWidget {
    Q_OBJECT
public:
    LoadingModifier(QWidget* view, bool inProgress, double scale);
    ~LoadingModifier() override;

    void setInProgress(bool inProgress);
    bool inProgress() const { return inProgress_; }
    QWidget* view() const { return view_; }
    LoadingView* spinner() const { return spinner_; }
    // The blur over the view (radius 5 in progress, 0 otherwise).
    double blurRadius() const;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeSpinner();

    QWidget* view_;
    bool inProgress_ = false;
    double scale_;
    QGraphicsBlurEffect* blur_;
    LoadingView* spinner_ = nullptr;
};

// Wraps `view` (reparented into the returned container).
PAVANE_EXPORT LoadingModifier* loadingMod(QWidget* view, bool inProgress, double scale);
// Lays a locked plate over `view`, sized to it; remove it by deleting the returned plate.
PAVANE_EXPORT LockedUIView* loadingModLockUi(QWidget* view);

struct PAVANE_EXPORT ExecuteCode {
    explicit ExecuteCode(const std::function<void()>& code) {
        if (code) code();
    }
};

}  // namespace pavane
