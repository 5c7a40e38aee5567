/*
 * Paints a soft plate that springs between a raised and a pressed-in look. The style object is
 * const, so the moving values live in a state object parented to the button: pressedChanged
 * creates it on the first press and aims its four springs, their callbacks request repaints, and
 * paint reads the values through lookOf. Until that first press lookOf returns the seed. Painting
 * goes from back to front: outer shadows, plate, clipped inner edges, label.
 */
#include "Pavane/controls/buttons/NeuButtonStyle.h"

#include "Pavane/controls/buttons/ButtonPaint.h"
#include "Pavane/foundation/ImageBlur.h"
#include "Pavane/foundation/NamedColors.h"

#include <QPointer>

namespace pavane {

namespace {

// A button's own values, a child object of the button, animated by springs.
class NeuPressState : public QObject {
public:
    // The callbacks hold a plain reference to the button. The button is also the QObject parent,
    // so it deletes this object along with itself.
    NeuPressState(StyledButton& button, const ButtStyle::Fancy::Look& seed)
        : QObject(&button),
          opacity(this, [&button](double) { button.update(); }, seed.opacity),
          opacityOp(this, [&button](double) { button.update(); }, seed.opacityOp),
          radius(this, [&button](double) { button.update(); }, seed.shadowRadiusXY),
          scale(this, [&button](double) { button.update(); }, seed.scale) {
        // stateOf searches for this exact name, and the class declares no meta-object of its own
        // to be told apart by. If the two strings differed, every press would create another state
        // object.
        setObjectName("pavane.NeuPressState");
    }
    SpringAnimation opacity, opacityOp, radius, scale;
};

NeuPressState* stateOf(const QWidget* button) {
    return button ? button->findChild<NeuPressState*>("pavane.NeuPressState", Qt::FindDirectChildrenOnly) : nullptr;
}

Appearance appearanceOf(ColorScheme scheme) { return Appearance(scheme == ColorScheme::dark ? Appearance::darkAqua : Appearance::aqua); }

QColor withAlpha(QColor c, double alpha) {
    // Multiplies rather than replaces the alpha, so 0.5 scaled by 0.5 gives 0.25. The clamp keeps
    // a spring value that overshoots 0 or 1 within range.
    c.setAlphaF(float(std::clamp(c.alphaF() * alpha, 0.0, 1.0)));
    return c;
}

// A drop shadow of a shape: the shape in `color`, blurred by `radius`, drawn at `offset`.
void dropShadow(QPainter& painter, const QPainterPath& shape, const QColor& color, double radius, QPointF offset) {
    if (color.alpha() == 0) return;
    const QRectF bounds = shape.boundingRect();
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The image is sized in device pixels: a 100 by 40 shape at ratio 2 gets 202 by 82, the two
    // extra pixels leaving room for rounding.
    QImage img((bounds.size() * dpr).toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the blur reads the image.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-bounds.topLeft());
        p.fillPath(shape, color);
    }
    QPoint shift;
    // The blur works in device pixels, so the radius is scaled up here and the returned shift is
    // divided by the ratio when drawing. With radius 0 the shift stays (0, 0).
    const QImage blurred = radius > 0 ? blurredWithMargin(img, radius * dpr, &shift) : img;
    painter.drawImage(bounds.topLeft() + offset + QPointF(shift) / dpr, blurred);
}

}  // namespace

ButtStyle::Fancy::Fancy(double opacity, double opacityOp, double shadowRadiusXY, double scale, double width, double cornerRadius)
    : seed_{opacity, opacityOp, sanePadding(shadowRadiusXY), std::isfinite(scale) ? std::clamp(scale, 0.0, 100.0) : 1.0},
      width_(sanePadding(width)), cornerRadius_(sanePadding(cornerRadius)) {}

// The label's width is ignored, so a long label does not widen the button. Width 160 and a label
// 20 high give 176 by 52, from which plateRect cuts a plate of 160 by 36.
QSizeF ButtStyle::Fancy::bodySize(const QSizeF& label) const {
    return QSizeF(width_ + 2 * shadowRoom, label.height() + 2 * padding + 2 * shadowRoom);
}

QRectF ButtStyle::Fancy::plateRect(const QRectF& r) const { return r.adjusted(shadowRoom, shadowRoom, -shadowRoom, -shadowRoom); }

ButtStyle::Fancy::Look ButtStyle::Fancy::lookOf(const QWidget* button) const {
    if (const NeuPressState* s = stateOf(button))
        return {s->opacity.value(), s->opacityOp.value(), s->radius.value(), s->scale.value()};
    return seed_;
}

void ButtStyle::Fancy::pressedChanged(StyledButton& button, bool pressed) const {
    NeuPressState* s = stateOf(&button);
    // Starting from the seed lets the first press move away from what is already on screen.
    if (!s) s = new NeuPressState(button, seed_);
    const Look target = pressed ? pressedLook : restLook;
    const Spring spring{0.5, 0.5, 0, 2};
    const bool animated = button.isVisible();
    s->opacity.animateTo(target.opacity, spring, animated);
    s->scale.animateTo(target.scale, spring, animated);
    s->opacityOp.animateTo(target.opacityOp, spring, animated);
    s->radius.animateTo(target.shadowRadiusXY, spring, animated);
    button.update();
}

void ButtStyle::Fancy::paint(QPainter& painter, const ButtonState& state) const {
    const Look look = lookOf(state.widget);
    const Appearance appearance = appearanceOf(state.colorScheme);
    const QColor main = namedColor("mainColor").resolved(appearance);
    const QColor light = namedColor("lightShadow").resolved(appearance);
    const QColor dark = namedColor("darkShadow").resolved(appearance);
    const QRectF plate = plateRect(state.rect);
    const QPainterPath shape = roundedRect(plate, cornerRadius_);
    // The underdamped spring can pass below 0 on its way to the pressed radius; a negative value
    // would swap the sides of the two shadows.
    const double r = std::max(0.0, look.shadowRadiusXY);

    painter.save();
    const QPointF c = state.rect.center();
    painter.translate(c);
    painter.scale(look.scale, look.scale);
    painter.translate(-c);

    dropShadow(painter, shape, withAlpha(light, look.opacity), r, QPointF(-r, -r));
    dropShadow(painter, shape, withAlpha(dark, look.opacity), r, QPointF(r, r));
    painter.fillPath(shape, main);

    if (look.opacityOp > 0) {
        painter.save();
        // The clip keeps only the inner half of each stroke, so the pen of 2 shows 1 inside the
        // outline. It is set before the shift below, so it stays on the plate while the soft
        // stroke moves.
        painter.setClipPath(shape, Qt::IntersectClip);
        auto fadeDown = [&](const QColor& col, double alpha) {
            QLinearGradient g(plate.topLeft(), plate.bottomLeft());
            g.setColorAt(0, withAlpha(col, alpha));
            g.setColorAt(1, withAlpha(col, 0));
            return QBrush(g);
        };
        auto fadeUp = [&](const QColor& col, double alpha) {
            QLinearGradient g(plate.topLeft(), plate.bottomLeft());
            g.setColorAt(0, withAlpha(col, 0));
            g.setColorAt(1, withAlpha(col, alpha));
            return QBrush(g);
        };
        // Upper dark edge, its soft blurred copy one point down and right, lower light edge; each
        // masked by its gradient.
        painter.strokePath(shape, QPen(fadeDown(dark, look.opacityOp * look.opacityOp), 2));
        painter.translate(1, 1);
        painter.strokePath(shape, QPen(fadeDown(dark, 0.35 * look.opacityOp), 5));
        painter.translate(-1, -1);
        // Squaring makes the crisp edges lag behind the soft one: at opacityOp 0.5 they have alpha
        // 0.25, the soft stroke 0.35 * 0.5 = 0.175, against 1 and 0.35 at the end.
        painter.strokePath(shape, QPen(fadeUp(light, look.opacityOp * look.opacityOp), 2));
        painter.restore();
    }
    painter.restore();

    // The label in the primary colour, scaled with the plate.
    painter.save();
    painter.setPen(state.foreground);
    // The restore above dropped the scale, so it is applied again about the same centre to keep
    // the label in step with the plate.
    painter.translate(c);
    painter.scale(look.scale, look.scale);
    painter.translate(-c);
    if (state.paintLabelIn) state.paintLabelIn(painter, plate);
    painter.restore();
}

}  // namespace pavane
