/*
 * Shows one of three states as a glyph and reports taps without changing the state itself. A left
 * press arms the control and a release inside it runs the owner's action; the owner answers
 * through setState(), which remembers the old state and starts the fade. Each animation tick
 * stores progress_ and asks for a repaint, where paintEvent() blends the old and new glyphs by
 * that value. progress_ is 1 whenever no fade is under way.
 */
#include "Pavane/controls/toggles/ToggleMixed.h"

#include "Pavane/foundation/ViewModifiers.h"

#include "Pavane/controls/buttons/ButtonPaint.h"
#include "Pavane/controls/theming/Blender.h"
#include "Pavane/controls/theming/SystemColors.h"
#include "Pavane/foundation/Spring.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace pavane {

QString ToggleMixed::str(CheckState s) {
    switch (s) {
    case CheckState::on: return QStringLiteral("\u2713");
    case CheckState::off: return QStringLiteral(" ");
    case CheckState::mixed: return QStringLiteral("\u25A0");
    }
    // Reached only by a value outside the enumeration, which gives an empty string.
    return {};
}

Color ToggleMixed::color(CheckState s) { return s == CheckState::off ? systemGray() : systemGreen(); }
double ToggleMixed::isOn(CheckState s) { return s == CheckState::on ? 4.5 : s == CheckState::off ? -4.5 : 50.0; }
double ToggleMixed::cornerRadius(CheckState s) { return s == CheckState::mixed ? 4.0 : 14.0; }
double ToggleMixed::rectangleSize(CheckState s) { return s == CheckState::mixed ? 1.33 : 1.1; }
double ToggleMixed::rotationAngle(CheckState s) {
    return s == CheckState::on ? std::numbers::pi / 2 : s == CheckState::off ? 0.0 : std::numbers::pi / 4;
}

void ToggleMixed::toggle(CheckState& s) { s = s == CheckState::on ? CheckState::off : CheckState::on; }

ToggleMixed::ToggleMixed(CheckState state, double width, double height, std::function<void()> action, QWidget* parent)
    : QWidget(parent), state_(state), previous_(state), width_(sanePadding(width)), height_(sanePadding(height)),
      action_(std::move(action)), anim_(new QVariantAnimation(this)) {
    anim_->setEasingCurve(easeInOutCurve());
    anim_->setDuration(300);
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    // progress_ is the new glyph's share of the fade; the old glyph gets the rest.
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        progress_ = v.toDouble();
        update();
    });
}

ToggleMixed::~ToggleMixed() = default;

void ToggleMixed::setState(CheckState state) {
    if (state == state_) return;
    // Must come before state_ is overwritten, since the fade starts from this glyph. A change in
    // mid-fade starts again from the latest state, not from the blend on screen.
    previous_ = state_;
    state_ = state;
    // Stopping may leave progress_ partway, so both branches below set it; otherwise a hidden
    // control would keep a half-faded glyph.
    anim_->stop();
    if (isVisible() && !animationsDisabled(this)) {
        progress_ = 0.0;
        anim_->start();
    } else {
        progress_ = 1.0;
    }
    update();
}

void ToggleMixed::setControlSize(double width, double height) {
    width_ = sanePadding(width);
    height_ = sanePadding(height);
    // The size hint depends on both values, so the layout has to be told.
    updateGeometry();
    update();
}

// Rounded up so that a fractional size is not cut off: 30.2 asks for 31.
QSize ToggleMixed::sizeHint() const { return QSize(int(std::ceil(width_)), int(std::ceil(height_))); }

void ToggleMixed::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Centres the plate when the layout gives more room than asked: a width of 30 in a 40-pixel
    // widget starts at x = 5.
    const QRectF frame(QPointF((width() - width_) / 2.0, (height() - height_) / 2.0), QSizeF(width_, height_));
    const QPainterPath plate = roundedRect(frame, 5);
    // Stays in force for the glyphs too, so a large font cannot draw beyond the plate.
    p.setClipPath(plate);
    p.save();
    const ThemeTint tint = resolve(Theme::normal(Blender::lvl_2), colorSchemeOf(this));
    p.setCompositionMode(tint.mode);
    p.fillPath(plate, tint.color);
    p.restore();
    p.setPen(Qt::white);
    p.setFont(font());
    auto glyph = [&](CheckState s, double alpha) {
        if (alpha <= 0) return;
        p.save();
        p.setOpacity(alpha);
        p.drawText(frame, Qt::AlignCenter | Qt::TextSingleLine, str(s));
        p.restore();
    };
    // At progress 0.25 the old glyph is drawn at 0.75 and the new one at 0.25; once settled the
    // old one is skipped.
    if (progress_ < 1.0) glyph(previous_, 1.0 - progress_);
    glyph(state_, progress_);
}

void ToggleMixed::mousePressEvent(QMouseEvent* event) {
    pressedInside_ = event->button() == Qt::LeftButton;
    // Accepting the press makes this widget receive the matching release.
    event->accept();
}

void ToggleMixed::mouseReleaseEvent(QMouseEvent* event) {
    const bool tap = pressedInside_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Disarmed before the action runs, as the control may be gone afterwards.
    pressedInside_ = false;
    // The action may rebuild or delete this control: nothing of it is touched afterwards.
    if (tap && action_) {
        // Called through a copy, because the action may replace action_ or delete this control,
        // which would destroy the function while it runs.
        auto action = action_;
        action();
    }
}

}  // namespace pavane
