/*
 * Paints one tab in three layers: optional side separators, then a flat themed plate, then the
 * label. plate() and labelOpacity() give the two end looks, and paint() mixes them by
 * hoverProgress instead of the hover flag, so the look follows the hover animation.
 */
#include "Pavane/controls/buttons/TabButtonStyle.h"

#include "Pavane/controls/buttons/ButtonPaint.h"

namespace pavane {

ButtStyle::Tab::Tab(bool isOn, bool isNext, bool isPop) : isOn_(isOn), isNext_(isNext), isPop_(isPop) {}

ButtStyle::Tab::Plate ButtStyle::Tab::plate(bool hovered) const {
    if (!isNext_) return {hovered || isOn_ ? Blender::lvl_1 : Blender::lvl_2, 1.0};
    if (hovered) return {Blender::lvl_1, 0.0};
    return {Blender::lvl_1, isOn_ ? 0.0 : 1.0};
}

void ButtStyle::Tab::paint(QPainter& painter, const ButtonState& state) const {
    // The clamp keeps each opacity derived from h, including 1 - h, within 0 to 1.
    const double h = std::clamp(state.hoverProgress, 0.0, 1.0);
    const QRectF r = state.rect;
    if (isPop_ && isOn_ && h > 0) {
        painter.save();
        painter.setOpacity(painter.opacity() * h);
        theme(painter, Theme::normal(Blender::lvl_2), state.colorScheme);
        const QRectF bars = r.adjusted(5, 5, -5, -5);
        painter.fillRect(QRectF(bars.left(), bars.top(), 1, bars.height()), painter.brush());
        painter.fillRect(QRectF(bars.right() - 1, bars.top(), 1, bars.height()), painter.brush());
        painter.restore();
    }
    // The plate lies above the separators; rest and hover looks blend with the hover progress.
    const Plate rest = plate(false), hover = plate(true);
    auto fill = [&](QPainter& p) { p.fillRect(r, p.brush()); };
    // Equal levels need just one plate with a mixed opacity: with isNext set and isOn unset, h =
    // 0.25 gives 0.75.
    if (rest.level == hover.level) {
        themedCrossfade(painter, state.colorScheme, rest.level, rest.level, 1.0, mixValue(rest.opacity, hover.opacity, h), fill);
    } else {
        // Only a tab with neither isNext nor isOn gets here: level 2 fades out while level 1 fades
        // in.
        themedCrossfade(painter, state.colorScheme, rest.level, rest.level, 1.0, rest.opacity * (1 - h), fill);
        themedCrossfade(painter, state.colorScheme, hover.level, hover.level, 1.0, hover.opacity * h, fill);
    }
    painter.save();
    painter.setOpacity(painter.opacity() * mixValue(labelOpacity(false), labelOpacity(true), h));
    paintScaledLabel(painter, state, 1.0);
    painter.restore();
}

}  // namespace pavane
