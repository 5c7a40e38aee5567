/*
 * Checks how a symbol, alone or followed by text, is measured and painted. Widgets are rendered
 * onto white, and inkOf() then sorts the pixels into those of the expected colour and those of a
 * foreign one, so the tests need no reference pictures. The same counting serves the icon made by
 * asSfSymbol(), while the static paint() is compared with the widget pixel by pixel.
 */
#include "Pavane/foundation/SymbolText.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using pavane::SymbolText;

// Leaving out DrawWindowBackground keeps the white fill as the background; the widget's own
// background colour would otherwise be counted as ink.
QImage renderOnWhite(QWidget& w) {
    w.resize(w.sizeHint());
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// Pixels clearly drawn in `colour` (antialiased edges left out), and pixels drawn in anything
// that is neither the colour's hue nor white, within the columns [from, to).
struct Ink {
    int matching = 0;
    int foreign = 0;
};

// A negative `to` stands for the full width. Red is recognised by its red channel and any other
// colour by its blue one, so the count is meaningful for red and blue, the colours used here.
Ink inkOf(const QImage& img, const QColor& colour, int from = 0, int to = -1) {
    if (to < 0) to = img.width();
    Ink ink;
    for (int y = 0; y < img.height(); ++y)
        for (int x = from; x < to; ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c == QColor(Qt::white)) continue;
            // Over white, an edge of the colour keeps the colour's dominant channel at 255.
            const bool hue = colour == QColor(Qt::red) ? c.red() == 255 : c.blue() == 255;
            // Over white, a half-covered red edge is about (255, 128, 128). Its hue is right, so
            // it is not foreign, but it lies about 256 away from pure red, beyond the limit of 30,
            // so it is not matching either.
            if (!hue) ++ink.foreign;
            else if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                         std::abs(c.blue() - colour.blue()) < 30)
                ++ink.matching;
        }
    return ink;
}

// Changes a copy of the widget's palette, so the other colour roles keep their values.
void setForeground(QWidget& w, const QColor& colour) {
    QPalette pal = w.palette();
    pal.setColor(QPalette::WindowText, colour);
    w.setPalette(pal);
}

TEST(PavaneSymbolTextTest, SymbolAloneAndSizedIconsPaintInTheTextColour) {
    std::unique_ptr<SymbolText> plain(SymbolText::sfSymbol("doc.on.clipboard"));
    std::unique_ptr<SymbolText> icon(SymbolText::sfIcon("gearshape", 30, QFont::Bold));
    EXPECT_TRUE(plain->text().isEmpty());
    EXPECT_EQ(icon->font().pixelSize(), 30);
    EXPECT_EQ(icon->font().weight(), QFont::Bold);
    // The symbol is a square as wide as the text's pixel size.
    EXPECT_EQ(icon->sizeHint().width(), 30);
    // The line height of the font may exceed its pixel size, so 30 is a lower bound here and not
    // the exact height.
    EXPECT_GE(icon->sizeHint().height(), 30);
    // QFontInfo gives the size really used; QFont::pixelSize() is -1 for a font that was set in
    // points.
    EXPECT_EQ(plain->sizeHint().width(), QFontInfo(plain->font()).pixelSize());

    struct Case {
        const char* name;
        SymbolText* text;
        QColor colour;
    } cases[] = {{"symbol", plain.get(), Qt::red}, {"icon", icon.get(), Qt::blue}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setForeground(*c.text, c.colour);
        const Ink ink = inkOf(renderOnWhite(*c.text), c.colour);
        EXPECT_GT(ink.matching, 10);
        EXPECT_EQ(ink.foreign, 0);
    }
    // The larger icon carries more ink than the text-sized symbol.
    EXPECT_GT(inkOf(renderOnWhite(*icon), Qt::blue).matching, inkOf(renderOnWhite(*plain), Qt::red).matching);
}

TEST(PavaneSymbolTextTest, SymbolAndTextSitSideBySideWithoutASpace) {
    std::unique_ptr<SymbolText> both(SymbolText::sfSymbolAnd("trash", "Bin"));
    std::unique_ptr<SymbolText> symbol(SymbolText::sfSymbol("trash"));
    setForeground(*both, Qt::red);
    EXPECT_EQ(both->symbolName(), "trash");
    EXPECT_EQ(both->text(), "Bin");
    // The width of the symbol alone marks the column where the text must begin, and it later
    // splits the picture in two.
    const int side = symbol->sizeHint().width();
    const QFontMetricsF fm(both->font());
    // The text's advance is fractional and the widget's width is whole, hence the tolerance of one
    // pixel.
    EXPECT_NEAR(both->sizeHint().width(), side + fm.horizontalAdvance("Bin"), 1.0);
    EXPECT_LT(fm.horizontalAdvance("Bin"), fm.horizontalAdvance(" Bin"));

    const QImage img = renderOnWhite(*both);
    // Counting each side on its own keeps the ink of the word from hiding a missing symbol, and
    // the reverse.
    const Ink glyph = inkOf(img, Qt::red, 0, side);
    const Ink word = inkOf(img, Qt::red, side, img.width());
    EXPECT_GT(glyph.matching, 10);
    EXPECT_GT(word.matching, 5);
    EXPECT_EQ(glyph.foreign + word.foreign, 0);

    // The painting helper draws the same picture as the widget.
    QImage painted(img.size(), QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::white);
    QPainter p(&painted);
    SymbolText::paint(p, QRectF(QPointF(0, 0), img.size()), both->font(), "trash", "Bin", Qt::red);
    p.end();
    EXPECT_EQ(painted, img);
}

TEST(PavaneSymbolTextTest, SymbolImageAsIcon) {
    const QIcon icon = pavane::asSfSymbol("gearshape", Qt::blue, 24);
    ASSERT_FALSE(icon.isNull());
    QImage img = icon.pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The icon is laid over white first, because a transparent pixel reads as black and inkOf()
    // would count it as foreign.
    QImage onWhite(img.size(), QImage::Format_ARGB32_Premultiplied);
    onWhite.fill(Qt::white);
    QPainter p(&onWhite);
    p.drawImage(0, 0, img);
    p.end();
    const Ink ink = inkOf(onWhite, Qt::blue);
    EXPECT_GT(ink.matching, 10);
    EXPECT_EQ(ink.foreign, 0);
}

}  // namespace
