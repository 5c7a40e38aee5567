/*
 * Draws a symbol and a text side by side, either as a widget or through a caller's painter. The
 * factories only choose constructor arguments and, for icons, a font. The static measure and paint
 * hold all the geometry, and sizeHint and paintEvent feed them the widget's own font, strings and
 * palette colour. Both take the symbol's width from the same square, so a change to one must be
 * matched in the other, or the reserved size and the drawing drift apart.
 */
#include "Pavane/foundation/SymbolText.h"

#include "platform/ui/SymbolIcons.h"

#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace pavane {

namespace {

// The symbol's square: as wide as the text's pixel size, so it scales with the text.
qreal symbolSide(const QFont& font) { return QFontInfo(font).pixelSize(); }

}  // namespace

SymbolText::SymbolText(QString symbolName, QString text, QWidget* parent)
    : QWidget(parent), symbolName_(std::move(symbolName)), text_(std::move(text)) {
    // Fixed in both directions, so a layout keeps the widget at its size hint and leaves no slack
    // around the text.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

SymbolText* SymbolText::sfSymbol(const QString& symbolName, QWidget* parent) {
    return new SymbolText(symbolName, QString(), parent);
}

SymbolText* SymbolText::sfIcon(const QString& symbolName, qreal size, QFont::Weight weight, QWidget* parent) {
    SymbolText* t = sfSymbol(symbolName, parent);
    QFont f = QApplication::font();
    // Rounded to whole pixels and kept at 1 or more, because QFont rejects a pixel size of zero or
    // less; 12.6 becomes 13 and 0.2 becomes 1.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    f.setWeight(QFont::Normal);
    f.setWeight(weight);
    t->setFont(f);
    return t;
}

SymbolText* SymbolText::sfSymbolAnd(const QString& sysName, const QString& text, QWidget* parent) {
    return new SymbolText(sysName, text, parent);
}

QSizeF SymbolText::measure(const QFont& font, const QString& symbolName, const QString& text) {
    const QFontMetricsF fm(font);
    // An absent part adds no width, so two empty strings measure zero wide but still one line
    // high.
    const qreal side = symbolName.isEmpty() ? 0 : symbolSide(font);
    const qreal textWidth = text.isEmpty() ? 0 : fm.horizontalAdvance(text);
    return {side + textWidth, std::max(side, fm.height())};
}

void SymbolText::paint(QPainter& painter, const QRectF& rect, const QFont& font, const QString& symbolName,
                       const QString& text, const QColor& color) {
    qreal x = rect.left();
    if (!symbolName.isEmpty()) {
        const qreal side = symbolSide(font);
        const QRectF square(x, rect.center().y() - side / 2, side, side);
        const auto ligature = platform::SymbolIcons::ligature(symbolName);
        // Both the ligature and a font family are needed for drawing the symbol as text; if either
        // is absent, SymbolIcons::paint takes over with the same square.
        if (ligature && !platform::SymbolIcons::fontFamily().isEmpty()) {
            // Drawn here rather than through SymbolIcons::paint so the text's weight reaches the glyph.
            QFont symbolFont = platform::SymbolIcons::font(side);
            symbolFont.setWeight(font.weight());
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setRenderHint(QPainter::TextAntialiasing, true);
            painter.setPen(color);
            painter.setFont(symbolFont);
            painter.drawText(square, Qt::AlignCenter, *ligature);
            painter.restore();
        } else {
            platform::SymbolIcons::paint(painter, square, symbolName, color);
        }
        // The text starts where the square ends: with rect.left() at 4 and a side of 13 it starts
        // at 17.
        x += side;
    }
    if (!text.isEmpty()) {
        painter.save();
        painter.setPen(color);
        painter.setFont(font);
        // The width is clamped at zero for a rect narrower than the symbol, which would otherwise
        // give the text a negative width.
        painter.drawText(QRectF(x, rect.top(), std::max<qreal>(0, rect.right() - x), rect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter.restore();
    }
}

QSize SymbolText::sizeHint() const {
    const QSizeF s = measure(font(), symbolName_, text_);
    // Rounded up, since rounding 40.3 to 40 would leave the last glyph short of room.
    return {static_cast<int>(std::ceil(s.width())), static_cast<int>(std::ceil(s.height()))};
}

void SymbolText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), font(), symbolName_, text_, palette().color(foregroundRole()));
}

void SymbolText::changeEvent(QEvent* event) {
    // The size hint depends on the font, so the surrounding layout has to ask for it again.
    if (event->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(event);
}

QIcon asSfSymbol(const QString& symbolName, const QColor& color, qreal pointSize) {
    return platform::SymbolIcons::icon(symbolName, color, pointSize);
}

}  // namespace pavane
