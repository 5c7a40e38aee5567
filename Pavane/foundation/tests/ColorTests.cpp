/*
 * Checks how colours are built from packed integers, hex strings and light/dark pairs, and how
 * they are inverted and written back as text. Most tests run a table of cases through one
 * conversion. Colour components are compared exactly where the arithmetic is exact, and with a
 * tolerance once a QColor has stored them with less precision.
 */
#include "Pavane/foundation/Color.h"

#include <gtest/gtest.h>

using pavane::Appearance;
using pavane::Color;

namespace {

struct PackedCase {
    const char* name;
    Color color;
    double r, g, b, a;
};

// The divisor is 256, not 255, so FF gives 255/256 = 0.99609375 and never reaches 1, while 0x12
// gives 18/256 = 0.0703125. Such fractions are exact in binary. Colours from hex() have no alpha
// byte and get opacity 1.
TEST(PavaneColorTest, PackedIntegersDivideEachByteBy256) {
    const PackedCase cases[] = {
        {"rgba red, last byte FF", Color::rgbaHex(0xFF0000FF), 0.99609375, 0, 0, 0.99609375},
        {"hex 123456", Color::hex(0x123456), 0.0703125, 0.203125, 0.3359375, 1.0},
        {"hex ignores the top byte", Color::hex(0xAB123456), 0.0703125, 0.203125, 0.3359375, 1.0},
        {"hex green FF", Color::hex(0x00FF00), 0, 0.99609375, 0, 1.0},
        {"rgba 80 halves", Color::rgbaHex(0x80808080), 0.5, 0.5, 0.5, 0.5},
        {"clickable", Color::clickableAlpha(), 0.00390625, 0.00390625, 0.00390625, 0.00390625},
    };
    for (const auto& c : cases) {
        // Names the failing case, since all cases share the same checks.
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.color.red(), c.r);
        EXPECT_DOUBLE_EQ(c.color.green(), c.g);
        EXPECT_DOUBLE_EQ(c.color.blue(), c.b);
        EXPECT_DOUBLE_EQ(c.color.opacity(), c.a);
    }
    // The clickable colour is not transparent once it reaches the painter.
    EXPECT_GT(Color::clickableAlpha().ns().alpha(), 0);
}

TEST(PavaneColorTest, DrawingColoursFromPackedIntegers) {
    const QColor green = pavane::nsColorHex(0x00FF00);
    EXPECT_NEAR(green.redF(), 0.0, 1e-6);
    EXPECT_NEAR(green.greenF(), 0.99609375, 1e-5);
    EXPECT_NEAR(green.alphaF(), 1.0, 1e-6);
    // The last byte is the alpha: 0x80 is 128/256 = 0.5.
    const QColor rgba = pavane::nsColorRgbaHex(0x00000080);
    EXPECT_NEAR(rgba.alphaF(), 0.5, 1e-4);
}

// Both ways of building a light/dark pair must resolve alike. A name that is not known resolves to
// the light colour.
TEST(PavaneColorTest, LightDarkResolvesByAppearanceName) {
    const Color c = Color::lightDark(QColor(Qt::white), QColor(Qt::black));
    const std::pair<const char*, QColor> cases[] = {
        {Appearance::aqua, Qt::white},
        {Appearance::vibrantLight, Qt::white},
        {Appearance::accessibilityHighContrastAqua, Qt::white},
        {Appearance::accessibilityHighContrastVibrantLight, Qt::white},
        {Appearance::darkAqua, Qt::black},
        {Appearance::vibrantDark, Qt::black},
        {Appearance::accessibilityHighContrastDarkAqua, Qt::black},
        {Appearance::accessibilityHighContrastVibrantDark, Qt::black},
        {"SomeOtherAppearance", Qt::white},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(c.resolved(Appearance(name)), expected);
        EXPECT_EQ(pavane::dynamicColor(QColor(Qt::white), QColor(Qt::black)).resolved(Appearance(name)), expected);
    }
}

TEST(PavaneColorTest, DarkModeOfAppearances) {
    EXPECT_FALSE(Appearance(Appearance::aqua).isDarkMode());
    EXPECT_TRUE(Appearance(Appearance::darkAqua).isDarkMode());
    EXPECT_TRUE(Appearance(Appearance::accessibilityHighContrastVibrantDark).isDarkMode());
    // An unknown name counts as light here too, in step with the colour lookup.
    EXPECT_FALSE(Appearance("Unknown").isDarkMode());
}

TEST(PavaneColorTest, InvertedKeepsAlpha) {
    const QColor black = pavane::inverted(QColor(255, 255, 255, 255));
    EXPECT_EQ(black, QColor(0, 0, 0, 255));
    // Each colour channel becomes 1 minus itself, so 0.25 turns into 0.75, while alpha stays at
    // 0.4.
    const QColor half = pavane::inverted(QColor::fromRgbF(0.25f, 0.5f, 1.0f, 0.4f));
    EXPECT_NEAR(half.redF(), 0.75, 1e-4);
    EXPECT_NEAR(half.greenF(), 0.5, 1e-4);
    EXPECT_NEAR(half.blueF(), 0.0, 1e-4);
    EXPECT_NEAR(half.alphaF(), 0.4, 1e-4);
    // Colours given in another model are converted first.
    EXPECT_EQ(pavane::inverted(QColor::fromHsv(0, 0, 255)), QColor(0, 0, 0));
}

TEST(PavaneColorTest, HexStringRoundTrip) {
    EXPECT_EQ(pavane::hexString(QColor(0x12, 0x34, 0xAB)), "#1234AB");
    // 0.5 * 255 = 127.5 is cut to 127, hence 7F and not 80.
    EXPECT_EQ(pavane::hexString(Color(1.0, 0.5, 0.0)), "#FF7F00");
    // Either prefix and either letter case are accepted, and three digits are doubled, so fa0
    // reads as FFAA00. A lone prefix or a non-hex digit gives no colour.
    const std::pair<const char*, std::optional<QColor>> cases[] = {
        {"#1234AB", QColor(0x12, 0x34, 0xAB)}, {"0X1234ab", QColor(0x12, 0x34, 0xAB)},
        {"#fa0", QColor(0xFF, 0xAA, 0x00)},    {"", std::nullopt},
        {"#", std::nullopt},                   {"#xyz123", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        auto parsed = pavane::colorFromHexString(QString::fromLatin1(text));
        // An assertion that ends the test, because the next check dereferences the parsed value.
        ASSERT_EQ(parsed.has_value(), expected.has_value());
        if (expected) {
            // rgb() leaves the alpha out, so only the three colour channels are compared.
            EXPECT_EQ(parsed->rgb(), expected->rgb());
        }
    }
    // A negative opacity is clamped to fully transparent.
    EXPECT_EQ(pavane::colorFromHexString("#000000", -3)->alpha(), 0);
}

}  // namespace
