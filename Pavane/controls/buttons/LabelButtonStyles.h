#pragma once

// Three plate-less button styles for toolbar-like buttons. Changes of hover and pressed animate
// with the ease-in-out 0.35 s transition.
//
//   Icon(id, color)            the symbol `id` fitted to the button over the label (drawn behind
//                              it); with a colour: opacity 0.8 away, 1.0 hovered, 0.7 hovered and
//                              pressed; without: themed level 5 away, 8 hovered, 7 hovered and
//                              pressed
//   InBetween(color, alpha)    the label (in `color` when given) between two 1-point themed bars
//                              (level 5) that show while hovered; label opacity 0.7 pressed, 1.0
//                              hovered, `alpha` at rest; 5 points of padding on each side; a
//                              disabled button keeps the hover flag it had
//   Label(color, decrement)    the label themed at level 7 at rest, 8 hovered, 9 hovered and
//                              pressed, 4 disabled, lowered by the decrement (down to zero; a
//                              result above one keeps the undecremented level); with a colour a
//                              copy of the label in it at 0.3 lies on top

#include "pavane_export.h"

#include "Pavane/controls/buttons/ButtStyle.h"

#include <optional>

namespace pavane {

class PAVANE_EXPORT ButtStyle::Icon : public ButtonStyle {
public:
    Icon(QString id, std::optional<Color> color);
    void paint(QPainter& painter, const ButtonState& state) const override;
    int stateAnimationMs() const override { return 350; }
    QSizeF bodySize(const QSizeF& labelSize) const override;

    static double opacity(const InteractionState& state);
    static Blender level(const InteractionState& state);

private:
    QString id_;
    std::optional<Color> color_;
};

class PAVANE_EXPORT ButtStyle::InBetween : public ButtonStyle {
public:
    InBetween(std::optional<Color> color, double defaultAlpha);
    void paint(QPainter& painter, const ButtonState& state) const override;
    int stateAnimationMs() const override { return 350; }
    bool tracksHoverWhileDisabled() const override { return false; }
    QSizeF bodySize(const QSizeF& labelSize) const override;

    double labelOpacity(const InteractionState& state) const;

private:
    std::optional<Color> color_;
    double defaultAlpha_;
};

class PAVANE_EXPORT ButtStyle::Label : public ButtonStyle {
public:
    Label(std::optional<Color> color, std::optional<int> decrement);
    void paint(QPainter& painter, const ButtonState& state) const override;
    int stateAnimationMs() const override { return 350; }

    // The level of a state, decrement applied (shared by the pop-over label style).
    static Blender level(const InteractionState& state, std::optional<int> decrement);
    // Paints the label themed at its level with the optional colour copy on top.
    static void paintThemedLabel(QPainter& painter, const ButtonState& state, const QRectF& rect,
                                 const std::optional<Color>& color, std::optional<int> decrement);

private:
    std::optional<Color> color_;
    std::optional<int> dec_;
};

}  // namespace pavane
