/*
 * Draws the filter bar's buttons and the rounded group behind them, in a glass look or a plainer
 * one. The look is read from the LookSwitch at each measure and paint, so a look change needs only
 * a new layout and a repaint, plus new margins for the group. A button's size hint and its
 * painting work from the same font, paddings and symbol width and must be changed together. The
 * group arranges its buttons through a WrappingRow, whose first item also decides how round the
 * group's corners are.
 */
#include "app/mainwindow/FilterButton.h"

#include "app/mainwindow/Oru.h"
#include "app/mainwindow/WrappingRow.h"

#include "platform/ui/LookSwitch.h"
#include "platform/ui/SymbolIcons.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace lumbra {

namespace {
// Shared by sizeHint() and paintEvent(), so the title is measured in the font it is drawn in.
QFont titleFont(const QWidget* w) {
    QFont f = w->font();
    f.setPixelSize(12);
    return f;
}
bool glass(const platform::LookSwitch& look) { return look.look() == platform::Look::glass; }
QColor withAlpha(QColor c, double a) {
    c.setAlphaF(static_cast<float>(a));
    return c;
}
}  // namespace

// The switch is held by reference and must outlive the button.
FilterButton::FilterButton(const QString& title, const QString& systemImage, QWidget* parent, platform::LookSwitch& look)
    : QAbstractButton(parent), look_(look), systemImage_(systemImage) {
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover, true);
    setTitle(title);
    connect(&look_, &platform::LookSwitch::lookChanged, this, [this] {
        // The paddings differ between the looks, so the layout has to ask for the size again
        // before a repaint is enough.
        updateGeometry();
        update();
    });
}

void FilterButton::setTitle(const QString& title) {
    setText(title);
    setAccessibleName(title);
    updateGeometry();
    update();
}

void FilterButton::setSelected(bool selected) {
    // Emits toggled when the state really changes; a listener has to tell this from a user's
    // action itself.
    setChecked(selected);
    update();
}

QSize FilterButton::sizeHint() const {
    const QFontMetrics fm(titleFont(this));
    const int padH = glass(look_) ? 11 : 10, padV = glass(look_) ? 5 : 4;
    int w = fm.horizontalAdvance(text());
    // 10 for the symbol and 4 for the gap after it. A title 40 wide in a font 15 high, with a
    // symbol, gives 40 + 14 + 22 = 76 by 15 + 10 = 25 in glass, and 74 by 23 otherwise.
    if (!systemImage_.isEmpty()) w += 10 + 4;
    return {w + 2 * padH, fm.height() + 2 * padV};
}

void FilterButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FilterButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FilterButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor primary = palette().color(QPalette::WindowText);
    const QColor secondary = withAlpha(primary, 0.55);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (glass(look_)) {
        const double radius = r.height() / 2;
        // Checked is tested before hovered, so a selected button looks the same under the pointer.
        if (isChecked())
            p.setBrush(withAlpha(primary, 0.18));
        else if (hovered_)
            p.setBrush(withAlpha(primary, 0.08));
        else
            p.setBrush(Qt::NoBrush);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(r, radius, radius);
    } else if (isChecked()) {
        p.setPen(Qt::NoPen);
        // A faint shadow one pixel lower, painted first: the base-coloured shape then covers all
        // of it but a thin edge at the bottom.
        p.setBrush(QColor(0, 0, 0, 30));
        p.drawRoundedRect(r.translated(0, 1), 6, 6);
        p.setBrush(palette().color(QPalette::Base));
        p.drawRoundedRect(r, 6, 6);
    } else if (hovered_) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(primary, 0.06));
        p.drawRoundedRect(r, 6, 6);
    }
    const QColor fg = isChecked() ? primary : secondary;
    const int padH = glass(look_) ? 11 : 10;
    double x = padH;
    if (!systemImage_.isEmpty()) {
        platform::SymbolIcons::paint(p, QRectF(x, (height() - 10) / 2.0, 10, 10), systemImage_, fg);
        // Must match the width added in sizeHint(): in glass the title starts at 11 + 14 = 25, or
        // at 11 without a symbol.
        x += 10 + 4;
    }
    const QFont font = titleFont(this);
    const QRectF textRect(x, 0, width() - x, height());
    p.setPen(fg);
    // The shaped line draws one line as drawText does; a title with a break or a tab goes to it.
    if (text().contains(QLatin1Char('\n')) || text().contains(QLatin1Char('\t'))) {
        p.setFont(font);
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());
        return;
    }
    // Shapes again only when the text, font or direction differs from the last paint. The text
    // colour is not part of this key, as the pen is set on the painter at each paint.
    if (title_.line.isEmpty() || title_.text != text() || title_.font != font || title_.direction != layoutDirection())
        title_ = {text(), font, layoutDirection(), ShapedLine(text(), font, layoutDirection())};
    title_.line.draw(p, textRect, Qt::AlignVCenter | Qt::AlignLeft);
}

FilterButtonGroup::FilterButtonGroup(QWidget* parent, platform::LookSwitch& look) : QWidget(parent), look_(look) {
    // Too narrow for one line (a small screen, a large scale, long titles), the buttons go on in a
    // second one: each stays whole and within reach.
    new WrappingRow(this, 1, 1);
    applyLook();
    connect(&look_, &platform::LookSwitch::lookChanged, this, [this] {
        applyLook();
        update();
    });
}

void FilterButtonGroup::applyLook() {
    auto* row = static_cast<WrappingRow*>(layout());
    const int pad = glass(look_) ? 3 : 2;
    row->setContentsMargins(pad, pad, pad, pad);
    row->setSpacings(glass(look_) ? 2 : 1, glass(look_) ? 2 : 1);
}

void FilterButtonGroup::addButton(QWidget* button) { layout()->addWidget(button); }

void FilterButtonGroup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A capsule around one line of buttons; around more, the corners of one line's capsule.
    double radius = 8;
    if (glass(look_)) {
        radius = r.height() / 2;
        // With a margin of 3 and buttons 25 high, one line makes a group 31 high: min(30 / 2, 31 /
        // 2) = 15, a full capsule. Two lines with a gap of 2 make it 58 high, and the radius stays
        // at 15.5 instead of 28.5.
        if (const QLayoutItem* first = layout()->itemAt(0))
            radius = std::min(radius, (first->geometry().height() + 2 * layout()->contentsMargins().top()) / 2.0);
    }
    const QColor primary = palette().color(QPalette::WindowText);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(glass(look_) ? 0.45f : 0.7f);
    p.setBrush(fill);
    p.setPen(QPen(withAlpha(primary, glass(look_) ? 0.16 : 0.1), 0.5));
    p.drawRoundedRect(r, radius, radius);
}

}  // namespace lumbra
