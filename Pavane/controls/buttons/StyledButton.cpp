#include "Pavane/controls/buttons/StyledButton.h"

#include <QEnterEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace pavane {

ButtonStyle::~ButtonStyle() = default;

void ButtonStyle::pressedChanged(StyledButton&, bool) const {}

void ButtonStyle::paintScaledLabel(QPainter& painter, const ButtonState& state, double scale) {
    if (!state.paintLabel) return;
    painter.save();
    const QPointF c = state.rect.center();
    painter.translate(c);
    painter.scale(scale, scale);
    painter.translate(-c);
    state.paintLabel(painter);
    painter.restore();
}

StyledButton::StyledButton(const QString& text, std::shared_ptr<const ButtonStyle> style, QWidget* parent)
    : QAbstractButton(parent),
      style_(std::move(style)),
      hoverAnim_(new QVariantAnimation(this)),
      stateAnim_(new QVariantAnimation(this)),
      scaleAnim_(new SpringAnimation(this, [this](double) { update(); }, style_ ? style_->initialLabelScale() : 1.0)) {
    setText(text);
    setAttribute(Qt::WA_Hover);
    hoverAnim_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(hoverAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        hoverProgress_ = v.toDouble();
        update();
    });
    // Ease in and out, the curve of the usual state change.
    stateAnim_->setEasingCurve(easeInOutCurve());
    stateAnim_->setStartValue(0.0);
    stateAnim_->setEndValue(1.0);
    connect(stateAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        transition_ = v.toDouble();
        update();
    });
    shownState_ = previousState_ = interactionState();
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

void StyledButton::interactionChanged() {
    const InteractionState now = interactionState();
    if (now == shownState_) return;
    // A change during a transition starts the next one from the state last aimed at.
    previousState_ = shownState_;
    shownState_ = now;
    stateAnim_->stop();
    const int ms = style_ ? style_->stateAnimationMs() : 0;
    if (ms > 0 && isVisible()) {
        transition_ = 0.0;
        stateAnim_->setDuration(ms);
        stateAnim_->start();
    } else {
        transition_ = 1.0;
    }
    update();
}

StyledButton::~StyledButton() = default;

void StyledButton::setButtonStyle(std::shared_ptr<const ButtonStyle> style) {
    style_ = std::move(style);
    stateAnim_->stop();
    transition_ = 1.0;
    previousState_ = shownState_;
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
    hover_ = hover;
    const double target = hover ? 1.0 : 0.0;
    hoverAnim_->stop();
    const int ms = style_ ? style_->hoverAnimationMs() : 0;
    if (ms > 0 && isVisible()) {
        hoverAnim_->setDuration(ms);
        hoverAnim_->setStartValue(hoverProgress_);
        hoverAnim_->setEndValue(target);
        hoverAnim_->start();
    } else {
        hoverProgress_ = target;
    }
    interactionChanged();
    update();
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
    s.hoverProgress = hoverProgress_;
    s.previous = previousState_;
    s.transition = transition_;
    s.foreground = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    const QColor fg = s.foreground;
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
    auto sane = [](double v) { return std::isfinite(v) && v > 0 ? std::min(v, 100000.0) : 0.0; };
    return QSize(int(std::ceil(sane(body.width()))), int(std::ceil(sane(body.height()))));
}

void StyledButton::paintEvent(QPaintEvent*) {
    if (!style_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(palette().color(QPalette::ButtonText));
    style_->paint(p, currentState());
}

}  // namespace pavane
