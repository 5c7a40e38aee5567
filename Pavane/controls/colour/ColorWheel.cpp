/*
 * Shows a ring of hues with a round handle on the current colour's hue, and turns presses and
 * drags on it into a new colour. The colour lives in the binding: painting reads it through get,
 * picking writes it through set and asks for a repaint. hueAt() and handleCentre() share one
 * convention, hue 0 at the right and 0.25 at the top, and the gradient must keep to it or the
 * handle sits on the wrong colour. ColorPickerRing keeps such a wheel square and centred.
 */
#include "Pavane/controls/colour/ColorWheel.h"

#include "Pavane/controls/buttons/ButtonPaint.h"

#include <QConicalGradient>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace pavane {

namespace {

// NaN, infinite, zero and negative widths all become 0, and larger ones stop at 10000.
double saneWidth(double w) { return std::isfinite(w) && w > 0 ? std::min(w, 10000.0) : 0.0; }

// The hue gradient: thirteen stops, hue 0.25 at the top falling by 1/12 clockwise. Qt's conical
// gradient turns counter-clockwise from its start angle, so the stops are laid in mirrored order.
const QConicalGradient& hueGradient() {
    static const QConicalGradient gradient = [] {
        const double hues[13] = {0.25, 1.0 / 6, 1.0 / 12, 1.0, 11.0 / 12, 5.0 / 6, 0.75, 2.0 / 3, 7.0 / 12, 0.5, 5.0 / 12, 1.0 / 3, 0.25};
        QConicalGradient g(QPointF(0, 0), 90);
        for (int i = 0; i < 13; ++i) {
            const double h = hues[i] >= 1.0 ? 0.0 : hues[i];
            // For i = 3 the stop is 0.75, or 270 degrees counter-clockwise from the top: the right
            // edge, in red.
            g.setColorAt(1.0 - i / 12.0, QColor::fromHsvF(float(h), 1, 1));
        }
        return g;
    }();
    return gradient;
}

}  // namespace

ColorWheel::ColorWheel(Binding<Color> color, std::optional<QRectF> frame, double strokeWidth, QWidget* parent)
    : QWidget(parent), color_(std::move(color)), frame_(frame), strokeWidth_(saneWidth(strokeWidth)) {}

void ColorWheel::setFrame(std::optional<QRectF> frame) {
    frame_ = frame;
    update();
}

void ColorWheel::setStrokeWidth(double width) {
    strokeWidth_ = saneWidth(width);
    update();
}

QRectF ColorWheel::wheelFrame() const { return frame_ ? *frame_ : QRectF(rect()); }

double ColorWheel::hueAt(const QRectF& frame, QPointF p) {
    // Measured from the point to the centre: a point at the top gives atan2(0, r) = 0, plus a
    // quarter turn, so hue 0.25. Points at the lower right come out negative and gain a full turn.
    const float dx = float(frame.center().x() - p.x());
    const float dy = float(frame.center().y() - p.y());
    float a = std::atan2(dx, dy) + 1.5707963f;
    if (a < 0) a += 6.2831850f;
    return double(a) / 6.283185307179586;
}

double ColorWheel::hueOf(const Color& color) {
    const float h = color.ns().toHsv().hsvHueF();
    // Qt reports a hue of -1 for greys, which puts their handle at hue 0, on the right.
    return h < 0 ? 0.0 : double(h);
}

QPointF ColorWheel::handleCentre(const QRectF& frame, double strokeWidth, double hue) {
    // Offsets from the centre, with the design's radii: half the frame's middle, less half a band.
    const double x = std::cos(hue * 2 * std::numbers::pi) * (frame.center().x() - frame.left() - strokeWidth * 0.5);
    // The minus sign is there because y grows downwards. In a 100 by 100 frame with a band of 20,
    // hue 0.25 gives (50, 10), the middle of the band.
    const double y = -std::sin(hue * 2 * std::numbers::pi) * (frame.center().y() - frame.top() - strokeWidth * 0.5);
    return frame.center() + QPointF(x, y);
}

void ColorWheel::paintEvent(QPaintEvent*) {
    const QRectF frame = wheelFrame();
    if (frame.width() <= 0 || frame.height() <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A band wider than half the shorter side would turn the inset rectangle below inside out.
    const double sw = std::min(strokeWidth_, std::min(frame.width(), frame.height()) / 2);
    QConicalGradient g = hueGradient();
    g.setCenter(frame.center());
    // A pen straddles its path, so an inset of half its width puts the ring's outer edge on the
    // frame.
    const QRectF band = frame.adjusted(sw / 2, sw / 2, -sw / 2, -sw / 2);
    p.setPen(QPen(QBrush(g), sw));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(band);

    const Color current = color_.get ? color_.get() : Color();
    const QPointF c = handleCentre(frame, sw, hueOf(current));
    const QRectF handle(c - QPointF(sw / 2, sw / 2), QSizeF(sw, sw));
    p.setPen(Qt::NoPen);
    p.setBrush(current.ns());
    p.drawEllipse(handle);
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(handle);
}

void ColorWheel::pick(QPointF point) {
    // Without a setter the wheel is for display only.
    if (!color_.set) return;
    // A pick keeps only the hue: saturation, brightness and alpha all become 1.
    const QColor picked = QColor::fromHsvF(float(std::min(hueAt(wheelFrame(), point), 1.0)), 1, 1, 1);
    color_.set(Color::fromQColor(picked.toRgb()));
    update();
}

void ColorWheel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Only the band takes presses.
    const QRectF frame = wheelFrame();
    const double r = std::min(frame.width(), frame.height()) / 2;
    const double d = std::hypot(event->position().x() - frame.center().x(), event->position().y() - frame.center().y());
    // With a radius of 50 and a band of 20, distances from 30 to 50 are taken. Other presses are
    // ignored and so pass on to the parent widget.
    if (d > r || d < r - strokeWidth_) {
        event->ignore();
        return;
    }
    pick(event->position());
}

void ColorWheel::mouseMoveEvent(QMouseEvent* event) {
    // A drag may leave the band, since hueAt() uses only the direction from the centre.
    if (event->buttons() & Qt::LeftButton) pick(event->position());
}

ColorPickerRing::ColorPickerRing(Binding<Color> color, double strokeWidth, QWidget* parent)
    : QWidget(parent), wheel_(new ColorWheel(std::move(color), std::nullopt, strokeWidth, this)) {}

void ColorPickerRing::resizeEvent(QResizeEvent*) {
    const int side = std::min(width(), height());
    // A 200 by 100 area gives a side of 100 at x = 50. The square keeps the wheel, which fills its
    // widget, a circle.
    wheel_->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
}

}  // namespace pavane
