/*
 * Checks the level arithmetic, the grey and blend mode chosen for each scheme, and the pixels that
 * result. The pixel tests fill a 40 by 40 image with a known background, paint over it with
 * themeFill() and compare samples from the top and bottom rows. Plain lookups are compared with
 * the table values within a small tolerance.
 */
#include "Pavane/controls/theming/Blender.h"

#include <QImage>
#include <QPainterPath>

#include <gtest/gtest.h>

namespace {

using pavane::Blender;
using pavane::ColorScheme;
using pavane::ShapeTheme;
using pavane::Theme;

TEST(PavaneBlenderTest, RawValuesAndDecrement) {
    EXPECT_FALSE(Blender::fromRawValue(11));
    EXPECT_FALSE(Blender::fromRawValue(-1));
    EXPECT_EQ(Blender::fromRawValue(5)->level(), Blender::lvl_5);
    // The last three rows sit around the upper edge: 9 + 1 = 10 is still a level, while 9 + 2 and
    // 10 + 1 both make 11 and leave the start level as it was.
    struct Case {
        Blender from;
        std::optional<int> amount;
        Blender expected;
    } cases[] = {
        {Blender::lvl_2, std::nullopt, Blender::lvl_2}, {Blender::lvl_2, 1, Blender::lvl_1},
        {Blender::lvl_2, 5, Blender::zero},            {Blender::lvl_9, -1, Blender::one},
        {Blender::lvl_9, -2, Blender::lvl_9},          {Blender::one, -1, Blender::one},
    };
    for (const Case& c : cases) {
        // Adds the starting raw value to a failure message, since the rows share one expectation.
        SCOPED_TRACE(c.from.rawValue());
        EXPECT_EQ(c.from.decrement(c.amount), c.expected);
    }
}

TEST(PavaneBlenderTest, TintsPerScheme) {
    // lvl_5 reads index 5, which is 0.25 in BURN and 0.67 in DODGE. The last row passes the light
    // scheme with a DODGE table, so it fails if the scheme wins over the table.
    struct Case {
        Theme theme;
        ColorScheme scheme;
        double grey;
        QPainter::CompositionMode mode;
    } cases[] = {
        {Theme::normal(Blender::zero), ColorScheme::light, 1.0, QPainter::CompositionMode_ColorBurn},
        {Theme::normal(Blender::zero), ColorScheme::dark, 0.0, QPainter::CompositionMode_ColorDodge},
        {Theme::normal(Blender::one), ColorScheme::light, 0.0, QPainter::CompositionMode_ColorBurn},
        {Theme::normal(Blender::lvl_5), ColorScheme::light, 0.25, QPainter::CompositionMode_ColorBurn},
        {Theme::normal(Blender::lvl_5), ColorScheme::dark, 0.67, QPainter::CompositionMode_ColorDodge},
        {Theme::mode(std::make_shared<Blender::DODGE>(), Blender::lvl_2), ColorScheme::light, 0.36,
         QPainter::CompositionMode_ColorDodge},
    };
    for (const Case& c : cases) {
        const pavane::ThemeTint tint = pavane::resolve(c.theme, c.scheme);
        // QColor keeps 16-bit channels, so most fractions come back slightly rounded.
        EXPECT_NEAR(tint.color.redF(), c.grey, 1e-4);
        EXPECT_EQ(tint.color.alphaF(), 1.0);
        EXPECT_EQ(tint.mode, c.mode);
    }
}

QImage filled(QColor background) {
    QImage img(40, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(background);
    return img;
}

// Covers the whole test image, so rows 0 and 39 lie at the two ends of a gradient.
QPainterPath square() {
    QPainterPath p;
    p.addRect(0, 0, 40, 40);
    return p;
}

TEST(PavaneBlenderTest, ThemeFillBurnsAndDodgesWhatLiesBeneath) {
    const QColor bg(100, 150, 200);
    struct Case {
        ColorScheme scheme;
        ShapeTheme theme;
        QColor top, bottom;
    } cases[] = {
        {ColorScheme::light, ShapeTheme::normal(Blender::zero), bg, bg},  // white burn: unchanged
        {ColorScheme::light, ShapeTheme::normal(Blender::one), Qt::black, Qt::black},
        {ColorScheme::dark, ShapeTheme::normal(Blender::zero), bg, bg},  // black dodge: unchanged
        {ColorScheme::dark, ShapeTheme::normal(Blender::one), Qt::white, Qt::white},
        {ColorScheme::dark, ShapeTheme::gradient({Blender::zero, Blender::one}), bg, Qt::white},
    };
    for (const Case& c : cases) {
        // A fresh image for each case, because a blend depends on what is already there.
        QImage img = filled(bg);
        {
            // The inner scope ends the painter before the pixels are read.
            QPainter p(&img);
            pavane::themeFill(p, square(), c.scheme, c.theme);
        }
        // The margin of 8 is needed because a gradient is sampled at pixel centres. Row 0 sits at
        // 0.5 / 40 = 0.0125, not 0, so dodging blue 200 gives about 200 / 0.9875 = 203.
        auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
        };
        EXPECT_TRUE(near(img.pixelColor(20, 0), c.top)) << img.pixelColor(20, 0).name().toStdString();
        EXPECT_TRUE(near(img.pixelColor(20, 39), c.bottom)) << img.pixelColor(20, 39).name().toStdString();
    }
    // A light-scheme burn darkens but keeps the hue order of the background.
    QImage img = filled(bg);
    {
        QPainter p(&img);
        pavane::themeFill(p, square(), ColorScheme::light, ShapeTheme::normal(Blender::lvl_3));
    }
    const QColor burnt = img.pixelColor(20, 20);
    // lvl_3 burns with 0.44. Blue 200 becomes about 1 - (1 - 0.784) / 0.44 = 0.51, or 130, while
    // red 100 falls below zero and is cut to 0.
    EXPECT_LT(burnt.blue(), bg.blue());
    EXPECT_LT(burnt.red(), burnt.blue());
}

TEST(PavaneBlenderTest, GradientModesUseTheGivenTable) {
    auto dodge = std::make_shared<Blender::DODGE>();
    // The white levels are used as given; the table supplies only the blend mode, which holds even
    // in the light scheme.
    const ShapeTheme t = ShapeTheme::gradientMode2({0.2, 0.9}, dodge);
    EXPECT_EQ(t.compositionMode(ColorScheme::light), QPainter::CompositionMode_ColorDodge);
    // An assertion that stops the test, since the next line reads index 1.
    ASSERT_EQ(t.greys(ColorScheme::light).size(), 2u);
    EXPECT_NEAR(t.greys(ColorScheme::light)[1].redF(), 0.9, 1e-4);
    // No levels give no greys, the case in which themeFill() paints nothing.
    EXPECT_TRUE(ShapeTheme::gradient({}).greys(ColorScheme::dark).empty());
    const ShapeTheme light = ShapeTheme::normal(Blender::lvl_3);
    EXPECT_NEAR(light.greys(ColorScheme::light)[0].redF(), 0.44, 1e-4);
}

}  // namespace
