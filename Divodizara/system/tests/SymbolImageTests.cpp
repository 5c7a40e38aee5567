/*
 * Draws a known symbol under a palette with an unusual text colour and searches the pixels for
 * that colour. The palette belongs to the whole application, so the old one is kept before the
 * change.
 */
#include "Divodizara/system/SymbolImage.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

// The symbol is drawn in the text colour of the application's palette; unknown names draw nothing.
TEST(SysSymbolImage, SymbolsInTheTextColour) {
    const QPalette before = QGuiApplication::palette();
    QPalette palette = before;
    palette.setColor(QPalette::WindowText, QColor(200, 20, 40));
    QGuiApplication::setPalette(palette);

    const QIcon icon = divodizara::sfImg("gearshape");
    ASSERT_FALSE(icon.isNull());
    const QImage image = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    bool inTextColour = false;
    for (int y = 0; y < image.height() && !inTextColour; ++y)
        for (int x = 0; x < image.width() && !inTextColour; ++x) {
            const QColor c = image.pixelColor(x, y);
            // Only a fully opaque pixel counts, since smoothed edges are partly transparent; one
            // exact match of 200, 20, 40 ends both loops.
            inTextColour = c.alpha() == 255 && c.red() == 200 && c.green() == 20 && c.blue() == 40;
        }
    EXPECT_TRUE(inTextColour);
    EXPECT_TRUE(divodizara::sfImg("no.such.symbol").isNull());
    EXPECT_TRUE(divodizara::sfImg("").isNull());
    QGuiApplication::setPalette(before);
}
