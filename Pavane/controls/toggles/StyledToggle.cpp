/*
 * A checkable button that leaves its looks and measures to a ToggleStyle. A tap reaches
 * nextCheckState(), which goes through the binding if there is one; the resulting toggled signal
 * runs onChanged(), which moves onProgress_ to its new end and repaints. Hover, press and enabled
 * changes go to anim_ by way of interactionChanged(). paintEvent() gathers everything into a
 * ToggleState and hands it to the style. Painting, hover and hit testing share controlRect(), so
 * the label neither hovers nor takes a tap.
 */
#include "Pavane/controls/toggles/StyledToggle.h"

#include "Pavane/foundation/ViewModifiers.h"

#include "Pavane/controls/buttons/InteractionAnimation.h"

#include "Pavane/foundation/Spring.h"

#include <QEvent>
#include <QHoverEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace pavane {

ToggleStyle::~ToggleStyle() = default;

namespace {

// A size from a style, kept finite and non-negative whatever the style's numbers.
double sane(double v) { return std::isfinite(v) && v > 0 ? std::min(v, 100000.0) : 0.0; }

}  // namespace

StyledToggle::StyledToggle(const QString& label, std::shared_ptr<const ToggleStyle> style, QWidget* parent)
    : QAbstractButton(parent),
      style_(std::move(style)),
      onAnim_(new QVariantAnimation(this)),
      anim_(std::make_unique<InteractionAnimation>(this, InteractionState{isEnabled(), false, false})) {
    setText(label);
    setCheckable(true);
    // Makes Qt send the hover events that event() relies on.
    setAttribute(Qt::WA_Hover);
    connect(onAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        onProgress_ = v.toDouble();
        update();
    });
    // Connected to the signal and not to the tap, so a setChecked() from code or from refresh()
    // animates as well.
    connect(this, &QAbstractButton::toggled, this, [this] { onChanged(); });
    connect(this, &QAbstractButton::pressed, this, [this] { interactionChanged(); });
    connect(this, &QAbstractButton::released, this, [this] { interactionChanged(); });
}

// Defined here, where InteractionAnimation is a complete type, as the unique_ptr needs in order to
// delete it.
StyledToggle::~StyledToggle() = default;

void StyledToggle::setToggleStyle(std::shared_ptr<const ToggleStyle> style) {
    style_ = std::move(style);
    // Stopped before the progress is set, or a running fade would overwrite it. The new style
    // starts at its end state with no fade, and the layout is told because its size may differ.
    onAnim_->stop();
    onProgress_ = isChecked() ? 1.0 : 0.0;
    updateGeometry();
    update();
}

void StyledToggle::setBinding(Binding<bool> binding) {
    binding_ = std::move(binding);
    refresh();
}

void StyledToggle::refresh() {
    // setChecked() emits toggled but does not go through nextCheckState(), so following the owner
    // never writes back to it. Equal values do nothing.
    if (binding_.get && binding_.get() != isChecked()) setChecked(!isChecked());
}

void StyledToggle::nextCheckState() {
    // A tap flips the owner's value to its negation, never to a fixed value; the control then
    // shows whatever the owner kept.
    if (binding_.get && binding_.set) {
        // Negates the owner's value, not the shown one. If the owner went on without a refresh(),
        // the control still shows off; a tap then writes false and it stays off.
        binding_.set(!binding_.get());
        refresh();
        return;
    }
    // Without both a getter and a setter, Qt flips its own checked state.
    QAbstractButton::nextCheckState();
}

void StyledToggle::onChanged() {
    const double target = isChecked() ? 1.0 : 0.0;
    onAnim_->stop();
    const int ms = style_ ? style_->onAnimationMs() : 0;
    // A hidden control, a zero duration or disabled animations jump straight to the target.
    if (ms > 0 && isVisible() && !animationsDisabled(this)) {
        onAnim_->setDuration(ms);
        onAnim_->setEasingCurve(style_->onCurve());
        // Starts from the current progress so that a quick second tap does not jump: turned off at
        // 0.4, it runs from 0.4 to 0, over the style's full duration.
        onAnim_->setStartValue(onProgress_);
        onAnim_->setEndValue(target);
        onAnim_->start();
    } else {
        onProgress_ = target;
    }
    update();
}

InteractionState StyledToggle::interactionState() const { return {isEnabled(), hover_, isDown()}; }

void StyledToggle::interactionChanged() { anim_->stateChanged(interactionState(), style_ ? style_->stateAnimationMs() : 0); }

void StyledToggle::setHover(bool hover) {
    // Hover moves arrive with each pointer movement; without this check each one would restart the
    // fade.
    if (hover_ == hover) return;
    // Set before interactionChanged(), which reads it through interactionState().
    hover_ = hover;
    anim_->fadeHover(hover, style_ ? style_->hoverAnimationMs() : 0);
    interactionChanged();
}

double StyledToggle::hoverProgress() const { return anim_->hoverProgress(); }
QVariantAnimation* StyledToggle::hoverAnimation() const { return anim_->hoverAnimation(); }
QVariantAnimation* StyledToggle::stateAnimation() const { return anim_->stateAnimation(); }

bool StyledToggle::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        // Tested on moves too, because the pointer can cross from the control to the label without
        // leaving the widget.
        setHover(controlRect().contains(static_cast<QHoverEvent*>(e)->position()));
        break;
    case QEvent::HoverLeave:
        setHover(false);
        break;
    default:
        break;
    }
    return QAbstractButton::event(e);
}

void StyledToggle::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) interactionChanged();
    // The label's size depends on the font, and a style may size its control by it as well.
    if (event->type() == QEvent::FontChange) updateGeometry();
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange) update();
    QAbstractButton::changeEvent(event);
}

bool StyledToggle::hitButton(const QPoint& pos) const { return controlRect().contains(QPointF(pos)); }

QSizeF StyledToggle::labelSize() const {
    // An empty size stands for "no label" throughout: it drops the gap, empties labelRect() and
    // leaves paintLabel unset.
    if (!style_ || style_->labelPlace() == ToggleStyle::LabelPlace::none || text().isEmpty()) return QSizeF(0, 0);
    return QFontMetricsF(font()).size(Qt::TextSingleLine, text());
}

QRectF StyledToggle::controlRect() const {
    if (!style_) return {};
    const QSizeF c = style_->controlSize(font());
    const QSizeF control(sane(c.width()), sane(c.height()));
    const QSizeF label = labelSize();
    const double gap = label.isEmpty() ? 0.0 : sane(style_->labelGap());
    // With the label before the control, a 40 wide label and a gap of 6 put the control at x = 46.
    // Otherwise it starts at 0. A 25 high control in a 30 high widget sits at y = 2.5.
    const double x = style_->labelPlace() == ToggleStyle::LabelPlace::before ? label.width() + gap : 0.0;
    return QRectF(QPointF(x, (height() - control.height()) / 2.0), control);
}

QRectF StyledToggle::labelRect() const {
    const QSizeF label = labelSize();
    if (label.isEmpty()) return {};
    const QRectF control = controlRect();
    // style_ can be used unchecked here, because labelSize() is empty without a style and the
    // method has already returned.
    const double x = style_->labelPlace() == ToggleStyle::LabelPlace::before ? 0.0
                                                                             : control.right() + sane(style_->labelGap());
    return QRectF(QPointF(x, (height() - label.height()) / 2.0), label);
}

QSize StyledToggle::sizeHint() const {
    if (!style_) return {};
    const QSizeF c = style_->controlSize(font());
    const QSizeF label = labelSize();
    const double gap = label.isEmpty() ? 0.0 : sane(style_->labelGap());
    // Uses the same cleaned sizes and gap as controlRect(), so the hint fits what is laid out.
    // Rounded up so fractions are not cut off: 25 + 6 + 40.3 gives 72.
    return QSize(int(std::ceil(sane(c.width()) + gap + label.width())),
                 int(std::ceil(std::max(sane(c.height()), label.height()))));
}

ToggleState StyledToggle::currentState() const {
    ToggleState s;
    s.isOn = isChecked();
    s.enabled = isEnabled();
    s.hover = hover_;
    s.pressed = isDown();
    s.colorScheme = colorSchemeOf(this);
    s.rect = QRectF(rect());
    s.controlRect = controlRect();
    s.labelRect = labelRect();
    s.onProgress = onProgress_;
    s.hoverProgress = anim_->hoverProgress();
    s.previous = anim_->previous();
    s.transition = anim_->transition();
    // Picks only the active or disabled group, so the colour does not change when the window loses
    // focus.
    s.foreground = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    if (!s.labelRect.isEmpty()) {
        // Holds this along with copies of the colour and rectangle, so it must not be called after
        // the widget is gone.
        s.paintLabel = [this, fg = s.foreground, r = s.labelRect](QPainter& p) {
            // A pen set by the style is kept, which lets it tint the label; the foreground steps
            // in only when the style has switched the pen off.
            if (p.pen().style() == Qt::NoPen) p.setPen(fg);
            p.setFont(font());
            // Plain text: drawText never reads "&" as a mnemonic without TextShowMnemonic.
            p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
        };
    }
    return s;
}

void StyledToggle::paintEvent(QPaintEvent*) {
    if (!style_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(palette().color(QPalette::WindowText));
    style_->paint(p, currentState());
}

}  // namespace pavane
