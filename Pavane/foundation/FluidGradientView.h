#pragma once

// An animated background of soft coloured blobs (radial gradients) that drift to new random
// positions, sizes and opacities with spring motion; a second set of highlight blobs is blended
// over them with an overlay blend, and the whole is blurred in proportion to the view's size.
//
// FluidGradientConfig stores the speed divided by 10. FluidGradient is the view to place: it owns
// a FluidGradientView, is its delegate, and blurs it by (smaller side)^blur; the blur base is 0
// until the view first enters a window.
//
// Each blob has its own repeating timer of an interval drawn uniformly in [0.9, 1.1] / speed; on
// every tick the blob springs (mass 10 / speed, stiffness 100, damping 50, for 1 / speed seconds,
// then holding) to a new random centre in the unit square, radii r and r·k with r in [0.15, 0.25]
// and k in [0.25, 1.75], and an opacity in [0.5, 1]. The first move comes with the first tick.
// A speed of 0 or less runs no timers and freezes the blobs.
//
// The timers run only while the view is shown in a window: hiding it, taking it out of its window
// or destroying it cancels them (showing it again starts them anew), so a background nobody sees
// costs nothing. Frames are drawn in software at a quarter of the size and scaled up smoothly, at
// the display rate, only while some blob is moving. Main thread only.

#include "pavane_export.h"

#include "Pavane/foundation/Color.h"
#include "Pavane/foundation/Spring.h"

#include <QImage>
#include <QWidget>

#include <chrono>
#include <memory>
#include <vector>

class QTimer;

namespace platform {
class AnyCancellable;
}

namespace pavane {

struct PAVANE_EXPORT FluidGradientConfig {
    FluidGradientConfig(std::vector<Color> blobs, std::vector<Color> highlights, double speed, double blur)
        : blobs(std::move(blobs)), highlights(std::move(highlights)), speed(speed / 10), blur(blur) {}
    std::vector<Color> blobs;
    std::vector<Color> highlights;
    double speed;
    double blur;
};

class PAVANE_EXPORT FluidGradientDelegate {
public:
    virtual ~FluidGradientDelegate();
    virtual void updateBlur(double value) = 0;
};

// One blob: a radial gradient in the unit square of its container, solid to 90 % of its radii and
// fading to transparent at the edge.
class PAVANE_EXPORT BlobLayer {
public:
    explicit BlobLayer(const Color& color);

    void setColor(const Color& color);
    const Color& color() const { return color_; }
    // Starts a spring move to new random points and opacity (speed ≤ 0: nothing).
    void animate(double speed);
    // Advances the springs; returns whether any is still moving.
    bool step(double seconds);
    bool isMoving() const;

    QPointF startPoint() const { return {sx_.position, sy_.position}; }
    QPointF endPoint() const { return {ex_.position, ey_.position}; }
    double opacity() const { return op_.position; }
    // Mass, damping and duration of the last spring (0 before the first).
    double springMass() const { return sx_.mass; }
    double springDamping() const { return sx_.damping; }
    double springDuration() const { return duration_; }

    void paint(QPainter& painter, const QSizeF& size) const;

private:
    Color color_;
    QColor drawColor_;
    SpringIntegrator sx_, sy_, ex_, ey_, op_;
    double duration_ = 0;
    double remaining_ = 0;
};

// A container of blobs, drawn in order.
class PAVANE_EXPORT ResizableLayer {
public:
    std::vector<std::unique_ptr<BlobLayer>>& sublayers() { return sublayers_; }
    const std::vector<std::unique_ptr<BlobLayer>>& sublayers() const { return sublayers_; }

private:
    std::vector<std::unique_ptr<BlobLayer>> sublayers_;
};

class PAVANE_EXPORT FluidGradientView : public QWidget {
    Q_OBJECT
public:
    FluidGradientView(const std::vector<Color>& blobs, const std::vector<Color>& highlights, double speed,
                      QWidget* parent = nullptr);
    ~FluidGradientView() override;

    // Makes the layer's blobs match the colours: recolours existing ones in place, appends new
    // random blobs, removes extra ones from the end.
    void create(const std::vector<Color>& colors, ResizableLayer& layer);
    // update(speed:): cancels every blob timer, stores the speed and, when it is positive and the
    // view is shown, starts one timer per blob.
    void updateSpeed(double speed);

    double speed() const { return speed_; }
    ResizableLayer& baseLayer() { return baseLayer_; }
    ResizableLayer& highlightLayer() { return highlightLayer_; }
    FluidGradientDelegate* delegate() const { return delegate_; }
    void setDelegate(FluidGradientDelegate* delegate) { delegate_ = delegate; }

    // The blur radius applied to the painted frame.
    double blurRadius() const { return blurRadius_; }
    void setBlurRadius(double radius);

    // Timers running now (one per blob while shown with a positive speed).
    int activeTimerCount() const;
    bool isRenderingFrames() const;

    // Paints one frame of the given size (what paintEvent paints).
    void renderFrame(QPainter& painter, const QSize& size) const;
    // Advances every blob's springs (the frame timer does this at the display rate).
    void stepAnimations(double seconds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void tick(BlobLayer* blob);
    void frame();
    void cancelTimers();
    void reportBlur();

    ResizableLayer baseLayer_;
    ResizableLayer highlightLayer_;
    double speed_;
    double blurRadius_ = 0;
    FluidGradientDelegate* delegate_ = nullptr;
    std::vector<platform::AnyCancellable> cancellables_;
    QTimer* frameTimer_;
    std::chrono::nanoseconds lastFrame_{0};
    mutable QImage frame_;  // reused between frames
};

// The view to place: a FluidGradientView blurred by (smaller side)^blur. Changing the colours
// recolours and restarts the blobs (identical lists change nothing); a new speed is applied on
// the next main-queue turn.
class PAVANE_EXPORT FluidGradient : public QWidget, public FluidGradientDelegate {
    Q_OBJECT
public:
    explicit FluidGradient(const FluidGradientConfig& config, QWidget* parent = nullptr);
    ~FluidGradient() override;

    using QWidget::update;
    void update(const std::vector<Color>& blobs, const std::vector<Color>& highlights);
    void setSpeed(double speed);
    void updateBlur(double value) override;

    double blurValue() const { return blurValue_; }
    double blurRadius() const;
    FluidGradientView* view() const { return view_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<Color> blobs_, highlights_;
    double speed_;
    double blur_;
    double blurValue_ = 0;
    FluidGradientView* view_;
};

}  // namespace pavane
