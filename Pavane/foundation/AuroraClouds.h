#pragma once

// An animated full-bleed background: a background colour and, over it, four large circles blurred
// together that slowly circle around points in a band along the top edge (two) and along the
// bottom edge (two), so colour drifts across the area like an aurora.
//
// Each cloud draws once, at creation, a band height ratio in [0.7, 1.4) and an orbit offset in
// [-150, 150) × [-150, 150) points. Its band spans the whole width, is area height / ratio tall and
// sits on the top or bottom edge; the circle (diameter: the band height, or the width when that is
// smaller) is moved by the offset and turned about the band's centre. At 0.8 opacity the clouds
// are drawn in order: bottom trailing (start 0°, one turn in 60 s), top trailing (240°, 50 s),
// bottom leading (120°, 80 s), top leading (180°, 70 s). Turning runs from start + 360° down to
// start, linearly, forever; with animations disabled (read when the background first appears)
// every cloud rests at start + 360°.
//
// Drawing is done in software at a reduced scale (the stronger the blur, the smaller) and scaled up
// smoothly. Frames come at the display rate only while the background is visible and turning;
// a hidden or destroyed background runs no timer.

#include "pavane_export.h"

#include "Pavane/foundation/Color.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <chrono>

class QTimer;

namespace pavane {

struct PAVANE_EXPORT AuroraTheme {
    Color bg;
    Color ellipsesTopLeading;
    Color ellipsesTopTrailing;
    Color ellipsesBottomTrailing;
    Color ellipsesBottomLeading;

    static AuroraTheme standard();
};

class PAVANE_EXPORT AuroraClouds : public QWidget {
    Q_OBJECT
public:
    struct CloudProvider {
        double frameHeightRatio;
        QSizeF offset;
    };
    struct Cloud {
        Color color;
        double rotationStart;  // degrees
        double duration;       // seconds per turn
        bool top;              // band on the top edge (else bottom)
        CloudProvider provider;
    };

    AuroraClouds(double blur, AuroraTheme theme, bool animationsEnabled, QWidget* parent = nullptr);
    ~AuroraClouds() override;

    double blur() const { return blur_; }
    const AuroraTheme& theme() const { return theme_; }
    bool animationsEnabled() const { return animationsEnabled_; }
    const std::array<Cloud, 4>& clouds() const { return clouds_; }

    // The angle (degrees) of cloud `index` after `seconds` of turning (turning or not).
    double cloudAngle(int index, double seconds) const;
    // Seconds the clouds have turned (0 until they first appear with animations enabled).
    double elapsedSeconds() const;
    // Whether the frame timer runs.
    bool isAnimating() const;

    // Paints one frame of the given size at `seconds` of turning (what paintEvent paints).
    void renderFrame(QPainter& painter, const QSize& size, double seconds) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTimer();
    void paintClouds(QPainter& painter, const QSize& size, double seconds) const;

    double blur_;
    AuroraTheme theme_;
    bool animationsEnabled_;
    bool moving_ = false;
    std::array<Cloud, 4> clouds_;
    std::chrono::nanoseconds startUptime_{0};
    QTimer* frameTimer_;
    mutable QImage frame_;  // reused between frames
};

}  // namespace pavane
