// The label-after toggle styles and the short names.
#include "Pavane/controls/toggles/CheckboxToggleStyle.h"
#include "Pavane/controls/toggles/NoLblIosToggleStyleCustom.h"
#include "Pavane/controls/toggles/RadioBtnToggleStyle.h"

#include "Pavane/controls/buttons/ButtonPaint.h"
#include "Pavane/controls/theming/SystemColors.h"
#include "platform/ui/SymbolIcons.h"

#include <QFontInfo>
#include <QPainter>

namespace pavane {

std::shared_ptr<const ToggleStyle> ToggleStyle::checkboxCust() {
    return std::shared_ptr<const ToggleStyle>(new CheckboxToggleStyle);
}

// A ring 25 points across with a dot of 25 − 2 × 4 = 17 points inside it.
std::shared_ptr<const ToggleStyle> ToggleStyle::radioBtnCust() { return std::make_shared<RadioBtnToggleStyle>(25, 4); }

std::shared_ptr<const ToggleStyle> ToggleStyle::nolblIosStyle() {
    return std::make_shared<NoLblIosToggleStyleCustom>(29, 15, 20, systemGreen());
}

void CheckboxToggleStyle::paint(QPainter& painter, const ToggleState& state) const {
    const QRectF box = state.controlRect;
    // A 2-point stroke clipped to its own outline leaves its inner point: a 1-point line inside.
    painter.save();
    painter.strokePath(roundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 5), outlinePen(state.foreground, 1.0));
    painter.restore();
    // Tests the progress rather than isOn, so the mark can still fade out after the state has
    // turned off.
    if (state.onProgress > 0) {
        painter.save();
        painter.setOpacity(painter.opacity() * state.onProgress);
        // The mark is as large as the font's real pixel size but no wider than the box: a 13-pixel
        // font gives 13, a 40-pixel font in a 16-point box gives 16. The factor 1.0 turns the
        // integer into a double, since std::min needs both arguments of one type.
        const double side = std::min(QFontInfo(painter.font()).pixelSize() * 1.0, box.width());
        platform::SymbolIcons::paint(painter, QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                                     "checkmark", state.foreground);
        painter.restore();
    }
    if (state.paintLabel) state.paintLabel(painter);
}

RadioBtnToggleStyle::RadioBtnToggleStyle(double size, double paddingInside)
    : size_(sanePadding(size)), paddingInside_(sanePadding(paddingInside)) {}

void RadioBtnToggleStyle::paint(QPainter& painter, const ToggleState& state) const {
    const QRectF frame = state.controlRect;
    painter.save();
    painter.setPen(outlinePen(state.foreground, 2.0));
    painter.setBrush(Qt::NoBrush);
    // The 2-point pen is centred on its path, so an inset of 1 puts the ring's outer edge on the
    // frame. In a 25-point frame the ring's inner edge is then 21 points across.
    painter.drawEllipse(frame.adjusted(1, 1, -1, -1));
    painter.restore();
    const QRectF dot = frame.adjusted(paddingInside_, paddingInside_, -paddingInside_, -paddingInside_);
    // As with the check mark, the progress decides, so the dot fades both ways. Padding that uses
    // up the whole width leaves no dot: a size of 6 with padding 4 gives a width of −2.
    if (state.onProgress > 0 && dot.width() > 0) {
        painter.save();
        painter.setOpacity(painter.opacity() * state.onProgress);
        painter.setPen(Qt::NoPen);
        painter.setBrush(state.foreground);
        painter.drawEllipse(dot);
        painter.restore();
    }
    if (state.paintLabel) state.paintLabel(painter);
}

NoLblIosToggleStyleCustom::NoLblIosToggleStyleCustom(double width, double height, double cornerRadius, Color color)
    : width_(sanePadding(width)), height_(sanePadding(height)), cornerRadius_(sanePadding(cornerRadius)), color_(std::move(color)) {}

double NoLblIosToggleStyleCustom::knobOffset(double onProgress) const {
    // A width of 45 gives 10 points each way from the centre, and 29 gives about 6.4.
    const double travel = width_ / 4.5;
    return mixValue(-travel, travel, std::clamp(onProgress, 0.0, 1.0));
}

void NoLblIosToggleStyleCustom::paint(QPainter& painter, const ToggleState& state) const {
    const QRectF frame = state.controlRect;
    painter.save();
    // Drawn at 0.9 at rest and rising to full opacity as the hover fades in, on top of any opacity
    // the painter already has.
    painter.setOpacity(painter.opacity() * mixValue(0.9, 1.0, state.hoverProgress));
    // The clip gives the plain rectangle filled below its round corners and also holds the knob.
    // Intersecting keeps a clip the caller has set, where replacing it could paint outside that
    // area.
    painter.setClipPath(roundedRect(frame, cornerRadius_), Qt::IntersectClip);
    // The colour switches with isOn at once, while the knob's position follows onProgress.
    painter.fillRect(frame, resolvedIn(state.isOn ? color_ : systemGray(), state.colorScheme));
    // One point of room on either side along the shorter side: 29 × 15 gives a knob of 13, and a
    // frame under 2 points gives 0.
    const double d = std::max(0.0, std::min(frame.width(), frame.height()) - 2.0);
    const QPointF centre = frame.center() + QPointF(knobOffset(state.onProgress), 0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(centre - QPointF(d / 2, d / 2), QSizeF(d, d)));
    painter.restore();
}

}  // namespace pavane
