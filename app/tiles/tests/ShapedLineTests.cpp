// A line shaped once draws what QPainter::drawText draws, pixel for pixel: the alignments, a rect
// the text overflows (clipped), ligatures, right-to-left and mixed scripts, fractional positions.

#include "app/tiles/ShapedLine.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

// Draws each text twice onto equal white images, once with QPainter::drawText and once through a
// ShapedLine, then compares the images. Nine texts, five places and two layout directions give 90
// comparisons, each with fresh images and painters so that no state carries over.
TEST(ShapedLine, DrawsWhatDrawTextDraws) {
    QFont font = QApplication::font();
    // A size in pixels keeps the text the same size against the fixed rects whatever the screen's
    // DPI.
    font.setPixelSize(12);
    const QString texts[] = {
        "file 12.pdf",                   // a ligature, which makes the advance and the width differ
        "Box",
        "a-very-long-name-that-never-fits-on-one-line-of-a-tile.txt",
        "Ünïcødé 日本語 name.png",
        "שלום עולם.txt",
        "mixed עברית and english.pdf",
        "  leading and trailing  ",
        "Today, 9:05 PM",
        "",
    };
    struct Place {
        const char* what;
        QRectF rect;
        int flags;
    };
    // Every rect lies inside the 170 x 160 image (the last ends at x 151, y 150), so ink spilling
    // past a rect's edge can still land on pixels that are compared.
    const Place places[] = {
        {"centred in a rect of its own height", QRectF(12.3, 20.5, 60, 13.96875), Qt::AlignCenter},
        {"centred, narrower than the text", QRectF(5, 40.25, 35.5, 14), Qt::AlignCenter},
        {"top, centred across", QRectF(0.5, 70, 145, 14), Qt::AlignHCenter | Qt::AlignTop},
        {"left, centred down", QRectF(2.25, 95.5, 126, 16), Qt::AlignVCenter | Qt::AlignLeft},
        {"right, at the bottom", QRectF(1, 120, 150, 30), Qt::AlignRight | Qt::AlignBottom},
    };
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        for (const QString& text : texts) {
            for (const Place& place : places) {
                SCOPED_TRACE(::testing::Message() << text.toStdString() << " / " << place.what << " / "
                                                  << (direction == Qt::LeftToRight ? "ltr" : "rtl"));
                QImage expected(170, 160, QImage::Format_ARGB32_Premultiplied);
                expected.fill(Qt::white);
                // QImage shares its pixels until one copy is painted on, so this one stays white
                // when the first painter draws.
                QImage shaped = expected;
                {
                    QPainter p(&expected);
                    p.setLayoutDirection(direction);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setFont(font);
                    // With alpha 190 of 255, glyphs drawn twice over would come out darker and
                    // fail the comparison.
                    p.setPen(QColor(20, 30, 40, 190));
                    p.drawText(place.rect, place.flags, text);
                }
                {
                    // No setFont here: the line gets its font when it is built.
                    QPainter p(&shaped);
                    p.setLayoutDirection(direction);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setPen(QColor(20, 30, 40, 190));
                    lumbra::ShapedLine(text, font, direction).draw(p, place.rect, place.flags);
                }
                EXPECT_TRUE(shaped == expected);
            }
        }
    }
}
