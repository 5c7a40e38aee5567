/*
 * Draws three button looks and sizes buttons for them. Each paint() works from the button state
 * alone: it picks a face colour, fills the rounded face, sets the pen and then calls the state's
 * paintLabel on top. The menu and icon looks switch at once, while the large one blends from the
 * previous state to the current one by the transition value.
 */
#include "app/mainwindow/ButtonStyles.h"

#include "app/mainwindow/Oru.h"

#include <QPainter>
#include <QPainterPath>

namespace lumbra {

namespace {
// Scales the alpha the colour already has instead of replacing it, so calls can be stacked.
QColor alpha(QColor c, double a) {
    c.setAlphaF(static_cast<float>(c.alphaF() * a));
    return c;
}
void fillRounded(QPainter& p, const QRectF& r, double radius, const QColor& c) {
    // Idle faces are fully transparent and need no drawing.
    if (c.alpha() == 0) return;
    // Save and restore keep the pen, brush and render hint from leaking into the label painting
    // that follows.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(r, radius, radius);
    p.restore();
}
}  // namespace

QColor MenuBtnStyle::labelColor(const pavane::ButtonState& state) {
    if (state.colorScheme == pavane::ColorScheme::light && (state.pressed || state.hover)) return Qt::white;
    return state.foreground;
}

QColor MenuBtnStyle::faceColor(const pavane::ButtonState& state) {
    const QColor accent = Oru::systemAccentColor();
    // Pressed is tested before hover, since a button held under the pointer can be both.
    if (state.pressed) return alpha(accent, 0.7);
    if (state.hover) return accent;
    return Qt::transparent;
}

void MenuBtnStyle::paint(QPainter& painter, const pavane::ButtonState& state) const {
    fillRounded(painter, state.rect, 6, faceColor(state));
    painter.setPen(labelColor(state));
    if (state.paintLabel) state.paintLabel(painter);
}

QColor PellBtnStyle::faceColor(const pavane::ButtonState& state) {
    // The factors multiply: with an opaque foreground, a pressed face ends at 0.55 * 0.2 = 0.11
    // alpha, a hovered one at 0.055.
    const QColor secondary = alpha(state.foreground, 0.55);
    if (state.pressed) return alpha(secondary, 0.2);
    if (state.hover) return alpha(secondary, 0.1);
    return Qt::transparent;
}

void PellBtnStyle::paint(QPainter& painter, const pavane::ButtonState& state) const {
    fillRounded(painter, state.rect, 6, faceColor(state));
    painter.setPen(alpha(state.foreground, 0.55));
    if (state.paintLabel) state.paintLabel(painter);
}

std::shared_ptr<const BigButtonStyle> BigButtonStyle::gray() {
    // Built on the first call and shared by all later callers, which is possible because the style
    // is const. The hovered colour comes first, the idle one second.
    static auto style = std::make_shared<const BigButtonStyle>(Oru::rgb256(216, 216, 216), Oru::rgb256(254, 247, 247));
    return style;
}

std::shared_ptr<const BigButtonStyle> BigButtonStyle::orange() {
    static auto style = std::make_shared<const BigButtonStyle>(Oru::rgb256(253, 151, 1), Oru::rgb256(255, 178, 66));
    return style;
}

void BigButtonStyle::paint(QPainter& painter, const pavane::ButtonState& state) const {
    // A disabled button follows no pointer; the face fades between its two colours.
    const bool hover = state.enabled && state.hover;
    const bool wasHover = state.previous.enabled && state.previous.hover;
    const double t = state.transition;
    // Linear blend per channel, where k = 0 gives a and k = 1 gives b. Alpha is not blended: the
    // result is opaque. For the gray style going from idle to hovered, red is 254 + (216 - 254) *
    // 0.5 = 235 halfway.
    auto mix = [](const QColor& a, const QColor& b, double k) {
        return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * k),
                                static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * k),
                                static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * k));
    };
    const QColor from = wasHover ? hovered_ : idle_, to = hover ? hovered_ : idle_;
    const double opacityFrom = state.previous.enabled ? 1.0 : 0.5, opacityTo = state.enabled ? 1.0 : 0.5;
    painter.save();
    // Applies to face and label alike. While a button is being disabled it passes 1 + (0.5 - 1) *
    // 0.5 = 0.75 halfway.
    painter.setOpacity(opacityFrom + (opacityTo - opacityFrom) * t);
    fillRounded(painter, state.rect, 8, mix(from, to, t));
    QFont f = painter.font();
    f.setPixelSize(18);
    painter.setFont(f);
    painter.setPen(Qt::black);
    if (state.paintLabel) state.paintLabel(painter);
    painter.restore();
}

pavane::StyledButton* makeStyledButton(const QString& text, std::shared_ptr<const pavane::ButtonStyle> style, int padH,
                                        int padV, QWidget* parent) {
    auto* button = new pavane::StyledButton(text, std::move(style), parent);
    const QSize label = button->sizeHint();
    // The size is measured once and then fixed, so a later change of text does not resize the
    // button. A label of 80 by 20 with padding 10 and 4 gives 100 by 28.
    button->setFixedSize(label.width() + 2 * padH, label.height() + 2 * padV);
    return button;
}

}  // namespace lumbra
