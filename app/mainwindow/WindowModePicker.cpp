#include "app/mainwindow/WindowModePicker.h"

#include "platform/ui/SymbolIcons.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace lumbra {

namespace {

constexpr MainWndMode allModes[] = {MainWndMode::compact, MainWndMode::large};

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return c;
}

}  // namespace

// ---- WindowModeButton

WindowModeButton::WindowModeButton(MainWndMode mode, bool isSelected, platform::Look look, QWidget* parent)
    : QAbstractButton(parent), mode_(mode), selected_(isSelected), look_(look) {
    setAccessibleName(mode == MainWndMode::compact ? QStringLiteral("Compact view") : QStringLiteral("Large view"));
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    setCheckable(false);
}

void WindowModeButton::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

WindowModeButton::Background WindowModeButton::background() const {
    if (selected_) return Background::selected;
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
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = glass ? r.height() / 2 : 6;
    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);
    switch (background()) {
        case Background::selected:
            if (glass) {
                p.fillPath(shape, withAlpha(text, 0.18));
            } else {
                QPainterPath shadow;
                shadow.addRoundedRect(r.translated(0, 1), radius, radius);
                p.fillPath(shadow, QColor(0, 0, 0, 31));
                p.fillPath(shape, palette().color(QPalette::Window));
            }
            break;
        case Background::hovered: p.fillPath(shape, withAlpha(text, glass ? 0.08 : 0.06)); break;
        case Background::none: break;
    }
    const qreal iconSize = glass ? 13 : 11;
    const QColor iconColor = selected_ ? text : palette().color(QPalette::PlaceholderText);
    const QSizeF frame = glass ? QSizeF(28, 16) : QSizeF(14, 12);
    QRectF iconRect(QPointF(0, 0), frame);
    iconRect.moveCenter(r.center());
    platform::SymbolIcons::paint(p, QRectF(iconRect.center().x() - iconSize / 2, iconRect.center().y() - iconSize / 2,
                                           iconSize, iconSize),
                                 QString::fromStdString(rawValue(mode_)), iconColor);
}

// ---- WindowModePicker

WindowModePicker::WindowModePicker(pavane::Binding<MainWndMode> wndDisplayMode, QWidget* parent, platform::LookSwitch& looks)
    : QWidget(parent), binding_(std::move(wndDisplayMode)), look_(looks.look()) {
    const bool glass = look_ == platform::Look::glass;
    auto* row = new QHBoxLayout(this);
    row->setSpacing(glass ? 2 : 1);
    const int pad = glass ? 3 : 2;
    row->setContentsMargins(pad, pad, pad, pad);
    const MainWndMode current = binding_.get ? binding_.get() : MainWndMode::large;
    for (MainWndMode mode : allModes) {
        auto* button = new WindowModeButton(mode, mode == current, look_, this);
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
