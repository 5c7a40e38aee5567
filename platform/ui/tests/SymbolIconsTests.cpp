/*
 * Checks the symbol table, the icon font and the pictures drawn from them. The table must be
 * sorted, hold the names listed here and give ligatures that the font shapes into one glyph.
 * Pictures are judged by their pixels: inkOf counts the painted ones and compares their colour,
 * and freshDrawing paints the same symbol through SymbolIcons::paint, so that what image() keeps
 * can be compared with a new drawing. Kept pictures and the record of logged names outlive a
 * single test, which is why the last test makes up a new name.
 */
#include "platform/ui/SymbolIcons.h"

#include "platform/core/Logger.h"

#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace platform {
namespace {

// Every symbol name the application's windows, menus and tiles draw.
const char* const kSymbolsInUse[] = {
    "alt", "ant", "apple.logo", "aqi.medium", "arrow.counterclockwise", "arrow.down.circle",
    "arrow.triangle.2.circlepath", "arrow.trianglehead.2.clockwise", "arrow.up", "arrow.up.forward.app", "binoculars",
    "camera.viewfinder", "checkmark", "checkmark.circle.fill", "chevron.down", "chevron.forward", "chevron.left",
    "circle.circle.fill", "circle.fill", "circle.lefthalf.filled", "clock.arrow.circlepath", "clock.fill",
    "cloud.fill", "command", "control", "cursorarrow.click.2", "desktopcomputer", "doc", "doc.badge.ellipsis",
    "doc.fill", "doc.on.clipboard", "doc.on.doc", "eject", "eject.fill", "ellipsis.circle", "envelope",
    "exclamationmark.triangle.fill", "externaldrive.fill", "eye.slash", "folder", "folder.badge.minus", "folder.badge.plus",
    "folder.badge.questionmark", "folder.fill", "gauge.with.dots.needle.bottom.50percent", "gearshape", "globe",
    "icloud.and.arrow.down.fill", "icloud.fill", "info.circle", "internaldrive", "keyboard", "leaf.fill",
    "lifepreserver", "link", "list.bullet", "list.clipboard", "lock.fill", "lock.shield", "magnifyingglass", "minus.circle",
    "paperplane.fill", "pawprint.fill", "pencil", "person.2.fill", "photo", "play.rectangle", "power",
    "questionmark.circle.fill", "rectangle.3.group", "rectangle.compress.vertical", "rectangle.expand.vertical",
    "rectangle.fill", "rectangle.tophalf.filled", "shift", "slider.horizontal.3", "space", "sparkles",
    "square.and.arrow.up", "square.grid.2x2", "square.grid.3x3", "trash", "triangle.fill", "wifi.slash", "x.circle.fill", "xmark",
    "xmark.circle.fill", "xmark.octagon.fill",
};

// How many pixels of the image carry paint, and whether all of them are close to `color`.
struct Ink {
    int pixels = 0;
    // Stays true when no pixel was counted, so a blank picture passes this alone; check the pixel
    // count along with it.
    bool allInColor = true;
};
Ink inkOf(const QPixmap& pixmap, const QColor& color) {
    Ink ink;
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Faint edge pixels from antialiasing are left out, as their colour is rounded too
            // coarsely to compare.
            if (c.alpha() < 128) continue;
            ++ink.pixels;
            // Each channel may be off by 40: for a red of 220, 180 still passes and 179 doesn't.
            if (std::abs(c.red() - color.red()) > 40 || std::abs(c.green() - color.green()) > 40 ||
                std::abs(c.blue() - color.blue()) > 40)
                ink.allInColor = false;
        }
    }
    return ink;
}

TEST(SymbolIconsTests, EverySymbolInUseHasOneEntry) {
    const auto& table = SymbolIcons::table();
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                               [](const auto& a, const auto& b) { return a.symbol < b.symbol; }));
    // Looks at neighbours only, which finds every duplicate just because the table is sorted, as
    // checked above.
    EXPECT_EQ(std::adjacent_find(table.begin(), table.end(),
                                 [](const auto& a, const auto& b) { return a.symbol == b.symbol; }),
              table.end());
    for (const char* name : kSymbolsInUse) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(SymbolIcons::contains(QString::fromLatin1(name)));
    }
    EXPECT_EQ(SymbolIcons::ligature("doc.on.clipboard"), std::optional<QString>("content_copy"));
    EXPECT_FALSE(SymbolIcons::contains("no.such.symbol"));
}

TEST(SymbolIconsTests, EveryLigatureIsAGlyphOfTheFont) {
    // Stops the test here, since without the font the shaping below would be done with some other
    // font and say nothing about the table.
    ASSERT_FALSE(SymbolIcons::fontFamily().isEmpty()) << "fonts-material-design-icons-iconfont is not installed";
    for (const auto& entry : SymbolIcons::table()) {
        // The length is passed along, so the text needn't end in a NUL.
        const QString ligature = QString::fromLatin1(entry.ligature.data(), qsizetype(entry.ligature.size()));
        SCOPED_TRACE(ligature.toStdString());
        // A ligature the font knows shapes into exactly one glyph; an unknown one stays a row of
        // letter glyphs.
        QTextLayout layout(ligature, SymbolIcons::font(24));
        // Glyph runs exist only for lines created between beginLayout() and endLayout(), so one
        // line is made even though its position doesn't matter.
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        qsizetype glyphs = 0;
        // Summed over the runs, because text that falls back to a second font is split into
        // several.
        for (const QGlyphRun& run : layout.glyphRuns()) glyphs += run.glyphIndexes().size();
        EXPECT_EQ(glyphs, 1);
    }
}

TEST(SymbolIconsTests, ImagesAreDrawnInTheColourAndSize) {
    const QColor red(220, 20, 20);
    for (const auto& entry : SymbolIcons::table()) {
        const QString name = QString::fromLatin1(entry.symbol.data(), qsizetype(entry.symbol.size()));
        SCOPED_TRACE(name.toStdString());
        const QPixmap image = SymbolIcons::image(name, 16, red, 1);
        ASSERT_EQ(image.size(), QSize(16, 16));
        const Ink ink = inkOf(image, red);
        // Guards against a blank picture, for which allInColor would still be true.
        EXPECT_GT(ink.pixels, 4);
        EXPECT_TRUE(ink.allInColor);
    }
    // At ratio 2 a 13 point symbol takes 26 pixels a side, yet still measures 13 in layout units.
    const QPixmap sharp = SymbolIcons::image("gearshape", 13, red, 2);
    EXPECT_EQ(sharp.size(), QSize(26, 26));
    EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(13, 13));
    EXPECT_FALSE(symbolImage("xmark", 10, red).isNull());

    // The second colour is for the Active mode, which is the one asked for below.
    const QIcon icon = SymbolIcons::icon("trash", Qt::black, 16, Qt::white);
    EXPECT_FALSE(icon.isNull());
    EXPECT_GT(inkOf(icon.pixmap(QSize(16, 16), 1.0, QIcon::Active), Qt::white).pixels, 4);
}

// The same picture drawn without anything kept, as image() draws it.
QImage freshDrawing(const QString& name, qreal pointSize, const QColor& color, qreal ratio) {
    // Rounds up so that no part of the symbol is cut off: 16.5 at ratio 1 gives 17 pixels, 6 at
    // 1.5 gives 9. The minimum of 1 keeps the pixmap from being null.
    const int side = std::max(1, static_cast<int>(std::ceil(pointSize * ratio)));
    QPixmap pixmap(side, side);
    // Has to be set before the painter begins, so that it works in layout units; hence the
    // rectangle is side / ratio, 13 for 26 pixels at ratio 2.
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    SymbolIcons::paint(painter, QRectF(0, 0, side / ratio, side / ratio), name, color);
    // The painter must let go of the pixmap before its pixels are read.
    painter.end();
    return pixmap.toImage();
}

TEST(SymbolIconsTests, KeptImagesAreTheFreshDrawingWhateverCallersDoWithThem) {
    struct Case {
        const char* name;
        qreal pointSize;
        QColor color;
        qreal ratio;
    };
    // Neighbours that differ in one thing each, asked in turn, so a key that misses one of them
    // answers with its neighbour's picture.
    const Case cases[] = {
        {"gearshape", 16, QColor(220, 20, 20), 1},     {"gearshape", 16, QColor(220, 20, 20), 2},
        {"gearshape", 16, QColor(220, 20, 20, 90), 1}, {"gearshape", 16, QColor(20, 20, 220), 1},
        {"gearshape", 16.5, QColor(220, 20, 20), 1},   {"trash", 16, QColor(220, 20, 20), 1},
        {"circle.fill", 6, QColor(90, 90, 90), 1.5},   {"no.such.symbol.kept", 11, QColor(20, 160, 20), 2},
    };
    // The first round asks for each picture after its neighbours, the second asks again once all
    // of them have been requested.
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.pointSize) + " " +
                         c.color.name(QColor::HexArgb).toStdString() + " @" + std::to_string(c.ratio) + " round " +
                         std::to_string(round));
            const QImage expected = freshDrawing(c.name, c.pointSize, c.color, c.ratio);
            QPixmap answer = SymbolIcons::image(c.name, c.pointSize, c.color, c.ratio);
            // Checked apart from the pixels, as a picture of the right size in pixels with another
            // ratio would be laid out at the wrong size.
            EXPECT_EQ(answer.devicePixelRatio(), c.ratio);
            EXPECT_EQ(answer.toImage(), expected);
            // A caller drawing over its copy must not change what the next caller gets.
            answer.fill(Qt::black);
            EXPECT_EQ(SymbolIcons::image(c.name, c.pointSize, c.color, c.ratio).toImage(), expected);
        }
    }
    // Past the limit the oldest pictures go; every answer stays the right one.
    for (int i = 0; i < 600; ++i) SymbolIcons::image("xmark", 4 + i * 0.01, Qt::black, 1);
    // Asked for before the 600 sizes above, so it may have been dropped and drawn anew; the answer
    // must be the same either way.
    EXPECT_EQ(SymbolIcons::image("gearshape", 16, QColor(220, 20, 20), 2).toImage(),
              freshDrawing("gearshape", 16, QColor(220, 20, 20), 2));
    // The last size of the loop, 9.99, written as the same sum so that the floating-point value
    // matches exactly.
    EXPECT_EQ(SymbolIcons::image("xmark", 4 + 599 * 0.01, Qt::black, 1).toImage(),
              freshDrawing("xmark", 4 + 599 * 0.01, Qt::black, 1));
}

TEST(SymbolIconsTests, UnknownNamesDrawAFallbackAndAreLoggedOnce) {
    // Capturing starts before the first request, as the one message comes with it.
    ScopedLogCapture log;
    const QColor blue(20, 20, 220);
    // A name never asked for before in this process (each is logged once per process).
    const QString name = "made.up." + QUuid::createUuid().toString(QUuid::Id128);
    const QPixmap first = SymbolIcons::image(name, 16, blue, 1);
    // Another size needs a new picture, so the single message counted below shows that logging
    // goes by name and not by drawing.
    const QPixmap second = SymbolIcons::image(name, 24, blue, 1);
    EXPECT_GT(inkOf(first, blue).pixels, 4);
    EXPECT_GT(inkOf(second, blue).pixels, 4);
    const auto messages = log.messages();
    // Counts only messages with this name in them, so other log lines don't disturb the result.
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [&](const std::string& m) { return m.find(name.toStdString()) != std::string::npos; }),
              1);
}

}  // namespace
}  // namespace platform
