#pragma once

// A push button painted by a style object, so the application can declare its own styles.
//
// The button draws nothing itself: on every paint it hands the style a ButtonState (enabled,
// hovered, pressed, the colour scheme, the bounds, the label's animated scale and hover progress,
// and a function that draws the label) and the style paints background and label. A button is
// as large as its label; styles add no padding.
//
// Styles react to pressing and hovering through the button: a style may animate the label's scale
// with a spring (pressedChanged) and asks for the duration of the hover fade (hoverAnimationMs).
// Animations run only while the button is visible; a hidden button jumps to the end state.

#include "pavane_export.h"

#include "Pavane/foundation/Appearance.h"
#include "Pavane/foundation/Spring.h"

#include <QAbstractButton>
#include <QColor>

#include <functional>
#include <memory>

class QVariantAnimation;

namespace pavane {

class InteractionAnimation;
class StyledButton;

// The three flags a button's look depends on.
struct InteractionState {
    bool enabled = true;
    bool hover = false;
    bool pressed = false;
    bool operator==(const InteractionState&) const = default;
};

struct ButtonState {
    bool enabled = true;
    bool hover = false;
    bool pressed = false;
    ColorScheme colorScheme = ColorScheme::light;
    QRectF rect;
    // The label's scale as the style animates it (1 untouched).
    double labelScale = 1.0;
    // 0...1, following `hover` with the style's hover fade.
    double hoverProgress = 0.0;
    // The inherited foreground colour (the palette's button text).
    QColor foreground = Qt::black;
    // Draws the label centred in `rect` in the painter's current pen colour.
    std::function<void(QPainter&)> paintLabel;
    // The label's own size, and a painter of it centred in any rectangle (styles that place the
    // label beside something of their own).
    QSizeF labelSize;
    std::function<void(QPainter&, const QRectF&)> paintLabelIn;
    // While the button moves between interaction states (styles with a state animation): the
    // state it comes from and the eased progress towards the current one (1: settled).
    InteractionState previous;
    double transition = 1.0;
    // The button painted (null when a style is painted outside a button); styles keep per-button
    // state as a child object of it.
    const QWidget* widget = nullptr;
};

class PAVANE_EXPORT ButtonStyle {
public:
    virtual ~ButtonStyle();
    virtual void paint(QPainter& painter, const ButtonState& state) const = 0;

    // The label scale a new button starts at.
    virtual double initialLabelScale() const { return 1.0; }
    // Called on every change of the pressed flag.
    virtual void pressedChanged(StyledButton& button, bool pressed) const;
    // Milliseconds of the ease-in-out hover fade (0: immediate).
    virtual int hoverAnimationMs() const { return 0; }
    // Milliseconds of the ease-in-out transition run whenever enabled, hover or pressed changes
    // (0: the new look at once). The button reports it in ButtonState::previous and transition.
    virtual int stateAnimationMs() const { return 0; }
    // The button's size for its label's size: the label's own unless the style pads it or fixes a
    // width (the result is clamped to finite, non-negative sizes).
    virtual QSizeF bodySize(const QSizeF& labelSize) const { return labelSize; }
    // Whether hover follows the pointer while the button is disabled (false: a disabled button
    // keeps the hover flag it had until it is enabled again).
    virtual bool tracksHoverWhileDisabled() const { return true; }

protected:
    // Draws the label scaled by `scale` about the centre of `state.rect`.
    static void paintScaledLabel(QPainter& painter, const ButtonState& state, double scale);
};

class PAVANE_EXPORT StyledButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit StyledButton(const QString& text, std::shared_ptr<const ButtonStyle> style, QWidget* parent = nullptr);
    ~StyledButton() override;

    const std::shared_ptr<const ButtonStyle>& buttonStyle() const { return style_; }
    void setButtonStyle(std::shared_ptr<const ButtonStyle> style);

    bool isHovered() const { return hover_; }
    double labelScale() const;
    double hoverProgress() const;
    // Moves the label scale to `target` along the spring (at once while hidden).
    void animateLabelScale(double target, const Spring& spring);

    // The transition between interaction states (exposed so it can be driven by hand).
    QVariantAnimation* stateAnimation() const;

    // The state the style is painted with now.
    ButtonState currentState() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHover(bool hover);
    InteractionState interactionState() const;
    // Starts the style's state transition when enabled, hover or pressed changed.
    void interactionChanged();
    void paintLabel(QPainter& painter, const QRectF& rect) const;
    QSizeF labelSize() const;

    std::shared_ptr<const ButtonStyle> style_;
    bool hover_ = false;
    std::unique_ptr<InteractionAnimation> anim_;
    SpringAnimation* scaleAnim_;
};

}  // namespace pavane
