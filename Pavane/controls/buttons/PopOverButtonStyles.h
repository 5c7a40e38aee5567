#pragma once

// Button styles for buttons that open a pop-over: the in-between and label styles with a thin
// caret "^" (ultra-light) after the label, at 0.5 opacity away and 1.0 hovered, padded 2 before,
// 3 after and 2 below.
//
//   PopOver::InBetween(color, alpha)  label (5 points of padding before it) and caret, both in
//                                     `color` when given; the side bars take `color` too, else
//                                     they are themed (level 5); caret turned half a turn
//                                     (pointing down); a disabled button keeps its hover flag
//   PopOver::Label(color, dec, dir)   the themed label of ButtStyle::Label and a caret pointing
//                                     `up` or `down` in the inherited colour; the caret follows
//                                     hover at once, the label's level with the transition

#include "pavane_export.h"

#include "Pavane/controls/buttons/ButtStyle.h"

#include <optional>

namespace pavane {

struct PAVANE_EXPORT ButtStyle::PopOver {
    enum class Direction { up, down };

    class PAVANE_EXPORT InBetween : public ButtonStyle {
    public:
        InBetween(std::optional<Color> color, double defaultAlpha);
        void paint(QPainter& painter, const ButtonState& state) const override;
        int stateAnimationMs() const override { return 350; }
        bool tracksHoverWhileDisabled() const override { return false; }
        QSizeF bodySize(const QSizeF& labelSize) const override;

    private:
        std::optional<Color> color_;
        double defaultAlpha_;
    };

    class PAVANE_EXPORT Label : public ButtonStyle {
    public:
        Label(std::optional<Color> color, std::optional<int> decrement, Direction direction);
        void paint(QPainter& painter, const ButtonState& state) const override;
        int stateAnimationMs() const override { return 350; }
        QSizeF bodySize(const QSizeF& labelSize) const override;

    private:
        std::optional<Color> color_;
        std::optional<int> dec_;
        Direction direction_;
    };

    // The caret's box (padding included) for a font, and a painter of it.
    static QSizeF caretSize(const QFont& font);
    static void paintCaret(QPainter& painter, const QRectF& box, bool pointsDown, double opacity, const QColor& color);
};

}  // namespace pavane
