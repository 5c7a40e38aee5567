#pragma once

// Symbol images by their SF Symbol names, drawn from the Material Icons font (Debian package
// fonts-material-design-icons-iconfont). One table maps every symbol name the application uses to
// the font's ligature name ("doc.on.clipboard" -> "content_copy"); the font turns the ligature text
// into its glyph, which is painted in any colour and size.
//
// The font file is found under the system font folders and loaded once. A name missing from the
// table paints a fallback glyph (a question mark in a circle) and is logged once; without the font,
// a plain outlined square is painted, so an image is never empty.

#include "platform_ui_export.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

class QPainter;
class QRectF;

namespace platform {

class PLATFORM_UI_EXPORT SymbolIcons {
public:
    struct Entry {
        std::string_view symbol;    // SF Symbol name
        std::string_view ligature;  // Material Icons ligature name
    };

    // The whole table, sorted by symbol name.
    static const std::vector<Entry>& table();
    static std::optional<QString> ligature(const QString& symbolName);
    static bool contains(const QString& symbolName) { return ligature(symbolName).has_value(); }

    // The font's family after loading it; empty when the font is not installed.
    static QString fontFamily();
    // The symbol font at a pixel size (the system font when the symbol font is missing).
    static QFont font(qreal pixelSize);

    // A square image of the symbol, pointSize logical pixels wide, at the device pixel ratio
    // given (0: the application's). The images drawn are kept (the latest 512), so asking again
    // for the same name, size, colour and ratio costs a look-up.
    static QPixmap image(const QString& symbolName, qreal pointSize, const QColor& color, qreal devicePixelRatio = 0);
    // An icon with the symbol in `color`, dimmed for the disabled state; `activeColor` (when
    // valid) for the highlighted state of menu rows and buttons.
    static QIcon icon(const QString& symbolName, const QColor& color, qreal pointSize = 16,
                      const QColor& activeColor = QColor());
    // Paints the symbol centred in `rect`, sized to its shorter side.
    static void paint(QPainter& painter, const QRectF& rect, const QString& symbolName, const QColor& color);
};

// The image of a symbol (the form views ask for: `symbolImage("gearshape", 13, color)`).
inline QPixmap symbolImage(const QString& symbolName, qreal pointSize, const QColor& color) {
    return SymbolIcons::image(symbolName, pointSize, color);
}

}  // namespace platform
