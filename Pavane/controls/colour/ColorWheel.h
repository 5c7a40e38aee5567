#pragma once

// A hue ring: a band painted with every hue around the circle (red at the right, hue 0.25 at the
// top, falling clockwise), with a round handle on the band's middle line at the bound colour's
// hue. A press or drag on the band picks the hue there: the binding gets that hue at full
// saturation and brightness, opacity 1.
//
//   ColorWheel     draws the band and the handle for a frame (its centre is the frame's middle)
//   ColorPickerRing keeps the wheel the largest square that fits, centred
//
// The hue comes from the colour's sRGB resolution; a colour without one (grey, black, white)
// counts as hue 0. The pick's arithmetic is single precision, as the design gives it, so a press
// exactly to the right gives hue 0.99999995, never a negative hue. The gradient is built once per
// process. Main thread only.

#include "pavane_export.h"

#include "Pavane/foundation/Binding.h"
#include "Pavane/foundation/Color.h"

#include <QWidget>

#include <optional>

namespace pavane {

class PAVANE_EXPORT ColorWheel : public QWidget {
    Q_OBJECT
public:
    ColorWheel(Binding<Color> color, std::optional<QRectF> frame, double strokeWidth, QWidget* parent = nullptr);

    // The frame (null: the widget's rectangle).
    void setFrame(std::optional<QRectF> frame);
    QRectF wheelFrame() const;
    double strokeWidth() const { return strokeWidth_; }
    void setStrokeWidth(double width);
    // Reads the bound colour again.
    void refresh() { update(); }

    // The hue a press at `point` picks, for a frame.
    static double hueAt(const QRectF& frame, QPointF point);
    // The hue of a colour (0 when it has none).
    static double hueOf(const Color& color);
    // The handle's centre for a hue.
    static QPointF handleCentre(const QRectF& frame, double strokeWidth, double hue);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void pick(QPointF point);

    Binding<Color> color_;
    std::optional<QRectF> frame_;
    double strokeWidth_;
};

class PAVANE_EXPORT ColorPickerRing : public QWidget {
    Q_OBJECT
public:
    ColorPickerRing(Binding<Color> color, double strokeWidth, QWidget* parent = nullptr);
    ColorWheel* wheel() const { return wheel_; }
    void refresh() { wheel_->refresh(); }

    QSize sizeHint() const override { return {200, 200}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ColorWheel* wheel_;
};

}  // namespace pavane
