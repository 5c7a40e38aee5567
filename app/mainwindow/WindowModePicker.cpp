/*
 * Builds a row of buttons, one per mode, and keeps their selection in step with a binding. A click
 * writes the button's mode to the binding, and refresh() then reads the binding back and hands
 * each button its selected flag. A button changes its checked state at once, while level_ eases
 * towards it and paintEvent() blends the two looks by that level. The look is read once, when the
 * picker is built, and passed to the buttons.
 */
#include "app/mainwindow/WindowModePicker.h"

#include "platform/ui/SymbolIcons.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace lumbra {

namespace {

// The order here is the order of the buttons in the row.
constexpr MainWndMode allModes[] = {MainWndMode::compact, MainWndMode::large};

// Scales the alpha the colour already has rather than replacing it: a colour at 0.5 with a factor
// of 0.18 ends at 0.09.
QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(c.alphaF() * alpha);
    return c;
}

// Blends each channel linearly, alpha included: t = 0 gives `from`, t = 1 gives `to`.
QColor mix(const QColor& from, const QColor& to, double t) {
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

// What assistive technologies get for a mode button: a push button that is checked and selected
// while its mode is the chosen one, pressed by a click.
class ModeButtonAccessible : public QAccessibleWidget {
public:
    explicit ModeButtonAccessible(WindowModeButton* button) : QAccessibleWidget(button, QAccessible::Button) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const bool on = static_cast<const WindowModeButton*>(widget())->isSelected();
        s.checkable = true;
        s.checked = on;
        s.selectable = true;
        s.selected = on;
        return s;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override {
        if (action == pressAction())
            static_cast<WindowModeButton*>(widget())->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

// The button declares no meta-object of its own, so it reaches the factory as a QAbstractButton.
QAccessibleInterface* modeButtonAccessibleFactory(const QString& className, QObject* object) {
    // Returning null leaves the object to Qt's other factories. The widget check makes the
    // static_cast valid, and the dynamic_cast then turns away every other kind of QAbstractButton.
    if (className != QLatin1String("QAbstractButton") || !object || !object->isWidgetType()) return nullptr;
    if (auto* button = dynamic_cast<WindowModeButton*>(static_cast<QWidget*>(object))) return new ModeButtonAccessible(button);
    return nullptr;
}

}  // namespace

// ---- WindowModeButton

WindowModeButton::WindowModeButton(MainWndMode mode, bool isSelected, platform::Look look, QWidget* parent,
                                   platform::Appearance& appearance)
    : QAbstractButton(parent), mode_(mode), look_(look), appearance_(appearance), level_(isSelected ? 1 : 0),
      ease_(new QVariantAnimation(this)) {
    // A static local is initialised once, so the factory is installed with the first button and
    // not again for later ones.
    static const bool accessibleInstalled = (QAccessible::installFactory(modeButtonAccessibleFactory), true);
    (void)accessibleInstalled;
    setAccessibleName(mode == MainWndMode::compact ? QStringLiteral("Compact view") : QStringLiteral("Large view"));
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    setCheckable(true);
    // level_ already starts at the matching end (1 or 0), so a new button shows its state without
    // easing.
    setChecked(isSelected);
    ease_->setDuration(look == platform::Look::glass ? glassEaseMs : materialEaseMs);
    ease_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(ease_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        level_ = value.toDouble();
        update();
    });
}

void WindowModeButton::setSelected(bool selected) {
    // refresh() calls this on every button, so an unchanged one must leave here, or it would
    // announce a change and restart its ease.
    if (isChecked() == selected) return;
    setChecked(selected);  // tells assistive technologies of the checked state
    // The event carries which flags changed, not their new values; a client reads those from
    // state().
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    ease_->stop();
    const double target = selected ? 1 : 0;
    if (appearance_.reduceMotion()) {
        level_ = target;
        update();
        return;
    }
    // Starting from the level reached so far avoids a jump when the selection flips mid-ease: a
    // button at 0.4 that is deselected goes from 0.4 down to 0.
    ease_->setStartValue(level_);
    ease_->setEndValue(target);
    ease_->start();
}

WindowModeButton::Background WindowModeButton::background() const {
    if (isChecked()) return Background::selected;
    if (hovered_) return Background::hovered;
    return Background::none;
}

QSize WindowModeButton::sizeHint() const {
    return look_ == platform::Look::glass ? QSize(28 + 16, 16 + 10) : QSize(32, 22);
}

void WindowModeButton::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void WindowModeButton::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

void WindowModeButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor text = palette().color(QPalette::WindowText);
    const bool glass = look_ == platform::Look::glass;
    // The half-pixel inset keeps the antialiased edge inside the widget. A glass button of 44 × 26
    // gets a shape of 43 × 25, so a radius of 12.5 makes it a full capsule.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = glass ? r.height() / 2 : 6;
    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);
    // The selected look fades in over the hover (or no) background as the level rises.
    if (hovered_ && level_ < 1) p.fillPath(shape, withAlpha(text, (glass ? 0.08 : 0.06) * (1 - level_)));
    // Every alpha here is multiplied by the level, so the fill grows as the hover fill above
    // shrinks by 1 - level_. At level 0.5 the material shadow has alpha 16 (31 × 0.5, rounded).
    if (level_ > 0) {
        if (glass) {
            p.fillPath(shape, withAlpha(text, 0.18 * level_));
        } else {
            QPainterPath shadow;
            // Shifted down by 1 and painted first, so at full level an opaque window colour leaves
            // only its lower edge in sight.
            shadow.addRoundedRect(r.translated(0, 1), radius, radius);
            p.fillPath(shadow, QColor(0, 0, 0, qRound(31 * level_)));
            p.fillPath(shape, withAlpha(palette().color(QPalette::Window), level_));
        }
    }
    const qreal iconSize = glass ? 13 : 11;
    const QColor iconColor = mix(palette().color(QPalette::PlaceholderText), text, level_);
    const QSizeF frame = glass ? QSizeF(28, 16) : QSizeF(14, 12);
    QRectF iconRect(QPointF(0, 0), frame);
    iconRect.moveCenter(r.center());
    platform::SymbolIcons::paint(p, QRectF(iconRect.center().x() - iconSize / 2, iconRect.center().y() - iconSize / 2,
                                           iconSize, iconSize),
                                 QString::fromStdString(rawValue(mode_)), iconColor);
}

// ---- WindowModePicker

WindowModePicker::WindowModePicker(pavane::Binding<MainWndMode> wndDisplayMode, QWidget* parent, platform::LookSwitch& looks,
                                   platform::Appearance& appearance)
    : QWidget(parent), binding_(std::move(wndDisplayMode)), look_(looks.look()) {
    const bool glass = look_ == platform::Look::glass;
    auto* row = new QHBoxLayout(this);
    row->setSpacing(glass ? 2 : 1);
    const int pad = glass ? 3 : 2;
    row->setContentsMargins(pad, pad, pad, pad);
    // A binding without a getter counts as large, here and in refresh().
    const MainWndMode current = binding_.get ? binding_.get() : MainWndMode::large;
    for (MainWndMode mode : allModes) {
        auto* button = new WindowModeButton(mode, mode == current, look_, this, appearance);
        // The click itself does not flip the checked state, because nextCheckState() is empty.
        // Reading the binding back means the row shows the value it holds, even if that is not the
        // mode just written.
        connect(button, &QAbstractButton::clicked, this, [this, mode] {
            if (binding_.set) binding_.set(mode);
            refresh();
        });
        row->addWidget(button, 0, Qt::AlignVCenter);
        buttons_.push_back(button);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void WindowModePicker::refresh() {
    const MainWndMode current = binding_.get ? binding_.get() : MainWndMode::large;
    for (auto* button : buttons_) button->setSelected(button->mode() == current);
}

void WindowModePicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset is half the 0.5 stroke width, so the outline lies wholly within the widget.
    const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    const bool glass = look_ == platform::Look::glass;
    const qreal radius = glass ? r.height() / 2 : 8;
    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(glass ? 0.55 : 0.8);
    p.fillPath(shape, fill);
    if (!glass) {
        QColor stroke = palette().color(QPalette::WindowText);
        stroke.setAlphaF(0.18);
        p.setPen(QPen(stroke, 0.5));
        p.drawPath(shape);
    }
}

}  // namespace lumbra
