#pragma once

// Texts and images made from system symbol names (drawn with the symbol font table of
// platform/ui/SymbolIcons.h).
//
// SymbolText::sfSymbol(name)             a text that holds only the symbol
// SymbolText::sfIcon(name, size, weight) the same in the system font of `size` points, set to
//                                        `weight` (the symbol follows the text's font size)
// SymbolText::sfSymbolAnd(name, text)    the symbol directly followed by the text, no space between
// asSfSymbol(name, color, size)          the symbol image alone, as an icon
//
// A symbol inside a text is a square as wide as the font's pixel size, centred on the line, in the
// text's colour (the palette's foreground). SymbolText::paint draws the same thing with a painter
// for styles and painted views.

#include "pavane_export.h"

#include <QFont>
#include <QIcon>
#include <QString>
#include <QWidget>

class QPainter;

namespace pavane {

class PAVANE_EXPORT SymbolText : public QWidget {
    Q_OBJECT
public:
    SymbolText(QString symbolName, QString text, QWidget* parent = nullptr);

    static SymbolText* sfSymbol(const QString& symbolName, QWidget* parent = nullptr);
    static SymbolText* sfIcon(const QString& symbolName, qreal size, QFont::Weight weight, QWidget* parent = nullptr);
    static SymbolText* sfSymbolAnd(const QString& sysName, const QString& text, QWidget* parent = nullptr);

    const QString& symbolName() const { return symbolName_; }
    const QString& text() const { return text_; }

    // The size of the symbol followed by the text in `font`.
    static QSizeF measure(const QFont& font, const QString& symbolName, const QString& text);
    // Draws the symbol followed by the text from the left edge of `rect`, centred vertically.
    static void paint(QPainter& painter, const QRectF& rect, const QFont& font, const QString& symbolName,
                      const QString& text, const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString symbolName_;
    QString text_;
};

PAVANE_EXPORT QIcon asSfSymbol(const QString& symbolName, const QColor& color, qreal pointSize = 16);

}  // namespace pavane
