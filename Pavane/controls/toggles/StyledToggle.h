#pragma once

// An on/off control painted by a style object, so the application can declare its own toggle
// styles (the counterpart of StyledButton for toggles).
//
//   auto t = new StyledToggle(localized("settings_launch"), ToggleStyle::checkboxCust());
//   t->setBinding({[&] { return model.launch; }, [&](bool on) { model.launch = on; }});
//   // after changing model.launch elsewhere: t->refresh();
//
// The control lays out a style-sized control (switch, box, circle) and the label in one row,
// centred vertically, the label shown verbatim (plain text, "&" drawn as itself). Only a tap on the
// control flips the state, once per click, always to its negation: through the binding when one is
// set (the owner holds the state), else as the widget's own checked state; `toggled` follows.
// Hover is the pointer over the control.
//
// On every paint the style gets a ToggleState: the flags, the rectangles, the label painter and
// the animated progress values (on, hover, and the transition between interaction states).
// Animations run only while the toggle is visible; a hidden toggle jumps to the end state.
//
// Main thread only, as every widget.

#include "pavane_export.h"

#include "Pavane/controls/buttons/StyledButton.h"
#include "Pavane/foundation/Appearance.h"
#include "Pavane/foundation/Binding.h"

#include <QAbstractButton>
#include <QEasingCurve>

#include <functional>
#include <memory>

class QVariantAnimation;

namespace pavane {

class InteractionAnimation;

struct ToggleState {
    bool isOn = false;
    bool enabled = true;
    bool hover = false;
    bool pressed = false;
    ColorScheme colorScheme = ColorScheme::light;
    // The whole widget, the control in it, and the label (empty when the style shows none).
    QRectF rect;
    QRectF controlRect;
    QRectF labelRect;
    // 0 (off) ... 1 (on), following isOn with the style's on/off animation.
    double onProgress = 0;
    // 0 ... 1, following hover with the style's hover fade.
    double hoverProgress = 0;
    // The inherited foreground colour (the palette's window text).
    QColor foreground = Qt::black;
    // Draws the label in labelRect in the painter's current pen colour.
    std::function<void(QPainter&)> paintLabel;
    // While the control moves between interaction states (styles with a state animation): the
    // state it comes from and the eased progress towards the current one (1: settled).
    InteractionState previous;
    double transition = 1.0;
    // The interaction state now, for styles that reuse button painting.
    InteractionState interaction() const { return {enabled, hover, pressed}; }
};

class PAVANE_EXPORT ToggleStyle {
public:
    virtual ~ToggleStyle();

    enum class LabelPlace { after, before, none };

    virtual void paint(QPainter& painter, const ToggleState& state) const = 0;
    // The size of the control (without the label) for the widget's font.
    virtual QSizeF controlSize(const QFont& font) const = 0;
    virtual LabelPlace labelPlace() const { return LabelPlace::after; }
    // The room between control and label (the row's default spacing).
    virtual double labelGap() const { return 8.0; }

    // The on/off change: duration in milliseconds (0: at once) and curve.
    virtual int onAnimationMs() const { return 100; }
    virtual QEasingCurve onCurve() const { return QEasingCurve::Linear; }
    // Milliseconds of the ease-in-out hover fade (0: immediate).
    virtual int hoverAnimationMs() const { return 0; }
    // Milliseconds of the ease-in-out transition whenever enabled, hover or pressed changes.
    virtual int stateAnimationMs() const { return 0; }

    // Ready-configured styles (the short names).
    static std::shared_ptr<const ToggleStyle> checkboxCust();
    static std::shared_ptr<const ToggleStyle> radioBtnCust();
    static std::shared_ptr<const ToggleStyle> nolblIosStyle();
};

class PAVANE_EXPORT StyledToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit StyledToggle(const QString& label, std::shared_ptr<const ToggleStyle> style, QWidget* parent = nullptr);
    ~StyledToggle() override;

    const std::shared_ptr<const ToggleStyle>& toggleStyle() const { return style_; }
    void setToggleStyle(std::shared_ptr<const ToggleStyle> style);

    // The owner's state: read now and at every refresh(), written on a tap.
    void setBinding(Binding<bool> binding);
    // Reads the bound value again (animated when it changed).
    void refresh();

    bool isOn() const { return isChecked(); }
    void setOn(bool on) { setChecked(on); }

    bool isHovered() const { return hover_; }
    double onProgress() const { return onProgress_; }
    double hoverProgress() const;
    // The animations (exposed so they can be driven by hand).
    QVariantAnimation* onAnimation() const { return onAnim_; }
    QVariantAnimation* hoverAnimation() const;
    QVariantAnimation* stateAnimation() const;

    // Where the control and the label lie in the widget.
    QRectF controlRect() const;
    QRectF labelRect() const;
    // The state the style is painted with now.
    ToggleState currentState() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void nextCheckState() override;

private:
    void setHover(bool hover);
    void onChanged();
    InteractionState interactionState() const;
    void interactionChanged();
    QSizeF labelSize() const;

    std::shared_ptr<const ToggleStyle> style_;
    Binding<bool> binding_;
    bool hover_ = false;
    double onProgress_ = 0;
    QVariantAnimation* onAnim_;
    std::unique_ptr<InteractionAnimation> anim_;
};

}  // namespace pavane
