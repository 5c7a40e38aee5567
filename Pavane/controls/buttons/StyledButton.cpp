/*
 * Turns widget events into a state that a style object can paint. Presses, releases, hover and
 * enabled changes all reach interactionChanged, which passes the current flags and the style's
 * duration to the animation object. paintEvent then gathers flags, progress, sizes and label
 * callbacks into a ButtonState and hands it to the style. The style may be null: nothing is
 * painted then, durations are 0 and the size is the label's own.
 */
#include "Pavane/controls/buttons/StyledButton.h"

#include "Pavane/controls/buttons/InteractionAnimation.h"

#include <QEnterEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace pavane {

ButtonStyle::~ButtonStyle() = default;

void ButtonStyle::pressedChanged(StyledButton&, bool) const {}

void ButtonStyle::paintScaledLabel(QPainter& painter, const ButtonState& state, double scale) {
    // A state filled in by hand may carry no callback, and calling an empty std::function would
    // throw.
    if (!state.paintLabel) return;
    painter.save();
    const QPointF c = state.rect.center();
    painter.translate(c);
    painter.scale(scale, scale);
    painter.translate(-c);
    state.paintLabel(painter);
    painter.restore();
}

// style_ is declared before scaleAnim_, so it is already set when the spring's start value is
// read; the style parameter has been moved from by then.
StyledButton::StyledButton(const QString& text, std::shared_ptr<const ButtonStyle> style, QWidget* parent)
    : QAbstractButton(parent),
      style_(std::move(style)),
      scaleAnim_(new SpringAnimation(this, [this](double) { update(); }, style_ ? style_->initialLabelScale() : 1.0)) {
    anim_ = std::make_unique<InteractionAnimation>(this, interactionState());
    setText(text);
    // Makes Qt repaint when the pointer enters or leaves; setHover itself requests no update.
    setAttribute(Qt::WA_Hover);
    // Qt emits this after the down flag is set, so interactionChanged already sees the button as
    // pressed.
    connect(this, &QAbstractButton::pressed, this, [this] {
        if (style_) style_->pressedChanged(*this, true);
        interactionChanged();
        update();
    });
    connect(this, &QAbstractButton::released, this, [this] {
        if (style_) style_->pressedChanged(*this, false);
        interactionChanged();
        update();
    });
}

InteractionState StyledButton::interactionState() const { return {isEnabled(), hover_, isDown()}; }

void StyledButton::interactionChanged() { anim_->stateChanged(interactionState(), style_ ? style_->stateAnimationMs() : 0); }

double StyledButton::hoverProgress() const { return anim_->hoverProgress(); }

QVariantAnimation* StyledButton::stateAnimation() const { return anim_->stateAnimation(); }

// Defined here because the header only forward declares InteractionAnimation, and unique_ptr needs
// the complete type to delete it.
StyledButton::~StyledButton() = default;

void StyledButton::setButtonStyle(std::shared_ptr<const ButtonStyle> style) {
    style_ = std::move(style);
    anim_->settle();
    // Passing false skips the spring, so the new style does not start by animating away from the
    // scale the old one left.
    scaleAnim_->animateTo(style_ ? style_->initialLabelScale() : 1.0, Spring{}, false);
    update();
}

double StyledButton::labelScale() const { return scaleAnim_->value(); }

void StyledButton::animateLabelScale(double target, const Spring& spring) {
    scaleAnim_->animateTo(target, spring, isVisible());
}

void StyledButton::setHover(bool hover) {
    if (hover_ == hover) return;
    if (!isEnabled() && style_ && !style_->tracksHoverWhileDisabled()) return;
    // Must be set before interactionChanged, which reads it. The hover fade and the state
    // transition have separate durations, so a style can use either one.
    hover_ = hover;
    anim_->fadeHover(hover, style_ ? style_->hoverAnimationMs() : 0);
    interactionChanged();
}

void StyledButton::enterEvent(QEnterEvent* event) {
    setHover(true);
    QAbstractButton::enterEvent(event);
}

void StyledButton::leaveEvent(QEvent* event) {
    setHover(false);
    QAbstractButton::leaveEvent(event);
}

void StyledButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) interactionChanged();
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange) update();
    QAbstractButton::changeEvent(event);
}

void StyledButton::paintLabel(QPainter& painter, const QRectF& rect) const {
    painter.setFont(font());
    // An icon replaces the text. labelSize makes the same test, so the space asked for belongs to
    // what is drawn.
    if (!icon().isNull()) {
        const QSize s = iconSize();
        const QRectF r(rect.center() - QPointF(s.width() / 2.0, s.height() / 2.0), s);
        icon().paint(&painter, r.toRect());
        return;
    }
    painter.drawText(rect, Qt::AlignCenter, text());
}

ButtonState StyledButton::currentState() const {
    ButtonState s;
    s.enabled = isEnabled();
    s.hover = hover_;
    s.pressed = isDown();
    s.colorScheme = colorSchemeOf(this);
    s.rect = QRectF(rect());
    s.labelScale = labelScale();
    s.hoverProgress = anim_->hoverProgress();
    s.previous = anim_->previous();
    s.transition = anim_->transition();
    // An enabled button uses the active palette group even in an inactive window, so its label
    // keeps its colour when the window loses focus.
    s.foreground = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    const QColor fg = s.foreground;
    // The colour and rectangle are copied but the button is captured by pointer, so the state must
    // not be painted after the button is gone. The copied colour is used only when the painter has
    // no pen; otherwise the style's pen wins.
    s.paintLabel = [this, fg, r = s.rect](QPainter& p) {
        if (p.pen().style() == Qt::NoPen) p.setPen(fg);
        paintLabel(p, r);
    };
    s.labelSize = labelSize();
    s.widget = this;
    s.paintLabelIn = [this, fg](QPainter& p, const QRectF& r) {
        if (p.pen().style() == Qt::NoPen) p.setPen(fg);
        paintLabel(p, r);
    };
    return s;
}

QSizeF StyledButton::labelSize() const {
    if (!icon().isNull()) return QSizeF(iconSize());
    const QFontMetricsF fm(font());
    return fm.size(Qt::TextSingleLine, text());
}

QSize StyledButton::sizeHint() const {
    const QSizeF label = labelSize();
    QSizeF body = style_ ? style_->bodySize(label) : label;
    // NaN, infinite and negative sizes become 0 and huge ones stop at 100000, which keeps the
    // conversion to int in range. Rounding up, 40.2 to 41, avoids cutting the label.
    auto sane = [](double v) { return std::isfinite(v) && v > 0 ? std::min(v, 100000.0) : 0.0; };
    return QSize(int(std::ceil(sane(body.width()))), int(std::ceil(sane(body.height()))));
}

void StyledButton::paintEvent(QPaintEvent*) {
    if (!style_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Sets a default for styles that choose no pen of their own, such as RectSolid, whose label is
    // drawn in this colour.
    p.setPen(palette().color(QPalette::ButtonText));
    style_->paint(p, currentState());
}

}  // namespace pavane
