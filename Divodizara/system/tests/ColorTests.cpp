/*
 * Checks colour text parsing and formatting, colour arithmetic, the named palettes and the JSON
 * form of a colour. Parsers and formatters are largely driven by tables of input and expected
 * channels, with channels as fractions of 1, so a byte such as 0x80 appears as 128 / 255. Several
 * formats look alike but differ in digit order, rounding and handling of bad input, and the cases
 * pin down those differences. JSON builds on the coded text, so a change to that text also changes
 * what is stored.
 */
#include "Divodizara/system/ColorArithmetic.h"
#include "Divodizara/system/ColorCodes.h"
#include "Divodizara/system/Palettes.h"
#include "Divodizara/system/ColorCoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using divodizara::RGBA;
using platform::Color;

namespace {

// Compares the channels of an optional colour, with `what` naming the case in a failure. The
// assertion on presence leaves only this helper, not the calling test, but it does keep an empty
// optional from being read.
void expectColor(const std::optional<Color>& color, double r, double g, double b, double a, const std::string& what) {
    ASSERT_TRUE(color.has_value()) << what;
    EXPECT_DOUBLE_EQ(color->red, r) << what;
    EXPECT_DOUBLE_EQ(color->green, g) << what;
    EXPECT_DOUBLE_EQ(color->blue, b) << what;
    EXPECT_DOUBLE_EQ(color->alpha, a) << what;
}

}  // namespace

TEST(SysColorCodes, toRGBAReadsEightSixAndOtherLengths) {
    struct Case {
        const char* text;
        RGBA expected;
    };
    // Eight characters are read as red, green, blue, alpha and six as an opaque colour; the other
    // lengths here give opaque black. "0x123456" has eight characters and the value 0x00123456, so
    // its red is 0 and 0x56 lands in alpha. "12zz56" has six, but scanning stops at 0x12, which
    // lands in blue. "GGGGGGGG" scans as 0, which makes alpha 0 as well.
    const Case cases[] = {
        {"  #ff8000\n", {1, 128 / 255.0, 0, 1}},
        {"#FF800080", {1, 128 / 255.0, 0, 128 / 255.0}},
        {"ff8", {0, 0, 0, 1}},                                   // no three-digit form
        {"#12#34#56", {0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0, 1}},  // every "#" removed
        {"0x123456", {0, 0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0}},   // eight characters, prefix skipped
        {"GGGGGGGG", {0, 0, 0, 0}},
        {"", {0, 0, 0, 1}},
        {"12zz56", {0, 0, 0x12 / 255.0, 1}},  // the scanner stops at the first non-digit
    };
    for (const auto& c : cases) {
        const RGBA got = divodizara::toRGBA(c.text);
        EXPECT_DOUBLE_EQ(got.r, c.expected.r) << c.text;
        EXPECT_DOUBLE_EQ(got.g, c.expected.g) << c.text;
        EXPECT_DOUBLE_EQ(got.b, c.expected.b) << c.text;
        EXPECT_DOUBLE_EQ(got.alpha, c.expected.alpha) << c.text;
    }
}

TEST(SysColorCodes, codedFormRoundsAndHexStringTruncates) {
    const Color orange = Color::rgb(1, 0.5, 0, 1);
    EXPECT_EQ(divodizara::colorCodedText(orange), "FF8000FF");  // 127.5 rounds up
    EXPECT_EQ(divodizara::hexString(orange), "#FF7F00");        // 127.5 truncates
    EXPECT_EQ(divodizara::colorCodedText(Color::grey(0.2, 0.5)), std::nullopt);  // a grey has no text
    // Unlike the coded text, this form accepts a grey, and it drops the alpha.
    EXPECT_EQ(divodizara::hexString(Color::grey(1, 0.5)), "#FFFFFF");
    // Truncation makes this round trip lossy: green 0.5 is written as 7F and comes back as 127 /
    // 255.
    expectColor(divodizara::nsColorHexString(divodizara::hexString(orange), 1), 1, 127 / 255.0, 0, 1, "read back");

    const Color decoded = divodizara::colorFromCodedText("FF800080");
    EXPECT_DOUBLE_EQ(decoded.green, 128 / 255.0);
    EXPECT_DOUBLE_EQ(decoded.alpha, 128 / 255.0);
    // A colour decoded from bytes survives another trip, since 128 / 255 scales back to 128.
    EXPECT_EQ(divodizara::colorCodedText(decoded), "FF800080");
}

TEST(SysColorCodes, shortHexForms) {
    // A channel can be shortened only if its two hex digits are equal: FF, 88, 00 become F, 8, 0,
    // while the 01 in the second colour rules out the short form.
    const Color paired = Color::channels(0xFF, 0x88, 0x00);
    const Color unpaired = Color::channels(0xFF, 0x88, 0x01);
    EXPECT_EQ(divodizara::shortHexString(paired), "#F80");
    EXPECT_EQ(divodizara::shortHexString(unpaired), std::nullopt);
    EXPECT_EQ(divodizara::shortHexOrHexString(paired), "#F80");
    EXPECT_EQ(divodizara::shortHexOrHexString(unpaired), "#FF8801");
}

TEST(SysColorCodes, hexStringInitialiserTable) {
    struct Case {
        const char* text;
        double transparency;
        // Empty means that the text must be refused.
        std::optional<std::array<double, 4>> expected;
    };
    const double aa = 0xAA / 255.0, x80 = 0x80 / 255.0, x0f = 0x0F / 255.0;
    // Three characters are doubled, so "F0A" becomes FF00AA. A sign counts as a character: "+fff"
    // has four, stays 0xFFF and gives 00, 0F, FF. "-1" has all its low 24 bits set and gives
    // white. Despite its name, the transparency is used as alpha and is clamped, so 1.7 becomes 1
    // and -0.2 becomes 0.
    const Case cases[] = {
        {"#F0A", 1, std::array<double, 4>{1, 0, aa, 1}},
        {"0XFF00AA", 1, std::array<double, 4>{1, 0, aa, 1}},
        {"ff00aa", 1, std::array<double, 4>{1, 0, aa, 1}},
        {"#ff00aa80", 1, std::array<double, 4>{0, aa, x80, 1}},  // only the last six digits count
        {"+fff", 1, std::array<double, 4>{0, x0f, 1, 1}},        // four characters: not doubled
        {"-1", 1, std::array<double, 4>{1, 1, 1, 1}},
        {"#000000", 1.7, std::array<double, 4>{0, 0, 0, 1}},
        {"#000000", -0.2, std::array<double, 4>{0, 0, 0, 0}},
        {"", 1, std::nullopt},
        {"#", 1, std::nullopt},
        {"xyz", 1, std::nullopt},
        {"ff 00 aa", 1, std::nullopt},
        {"-", 1, std::nullopt},
        {"10000000000000000", 1, std::nullopt},  // beyond 64 bits
    };
    for (const auto& c : cases) {
        const auto color = divodizara::nsColorHexString(c.text, c.transparency);
        if (!c.expected) {
            EXPECT_FALSE(color.has_value()) << c.text;
        } else {
            const auto& e = *c.expected;
            expectColor(color, e[0], e[1], e[2], e[3], c.text);
        }
    }
}

TEST(SysColorCodes, argbInitialiserAndInteger) {
    // Here alpha comes first, the reverse of the coded text. Short forms are doubled digit by
    // digit: "8F00" becomes 88FF0000, with alpha 0x88, and "#F00" becomes opaque red.
    expectColor(divodizara::nsColorArgbHexString("80FF0000"), 1, 0, 0, 128 / 255.0, "80FF0000");
    expectColor(divodizara::nsColorArgbHexString("#F00"), 1, 0, 0, 1, "#F00");
    expectColor(divodizara::nsColorArgbHexString("8F00"), 1, 0, 0, 0x88 / 255.0, "8F00");
    expectColor(divodizara::nsColorArgbHexString("0xFF00FF00"), 0, 1, 0, 1, "0x prefix");
    // Only the lower-case prefix is accepted here, while nsColorHexString above also takes "0X".
    EXPECT_FALSE(divodizara::nsColorArgbHexString("0XFF0000").has_value());
    EXPECT_FALSE(divodizara::nsColorArgbHexString("").has_value());

    // Bits above the low 24 are ignored, so the leading 7F affects neither the colour nor its
    // alpha.
    EXPECT_EQ(divodizara::nsColorHex(0x7F123456, 1), divodizara::nsColorHex(0x123456, 1));
    expectColor(divodizara::nsColorHex(0xFF8000, 0.5), 1, 128 / 255.0, 0, 0.5, "hex int");
}

TEST(SysColorArithmetic, componentsAndPacking) {
    const Color orange = Color::rgb(1, 0.5, 0);
    // Packing truncates as hexString does: 0.5 * 255 = 127.5 becomes 127, or 0x7F in the packed
    // integer.
    EXPECT_EQ(divodizara::rgbComponents(orange), (divodizara::RGBComponents{255, 127, 0}));
    EXPECT_EQ(divodizara::uInt(orange), 0xFF7F00u);
    // A grey is spread over three equal components.
    EXPECT_EQ(divodizara::cgFloatComponents(Color::grey(0.2, 0.5)), (divodizara::FloatComponents{0.2, 0.2, 0.2}));
    EXPECT_DOUBLE_EQ(divodizara::alpha(Color::grey(0.2, 0.5)), 0.5);

    const auto hsba = divodizara::hsbaComponents(Color::rgb(0, 0, 1, 0.25));
    // Hue is a fraction of the full circle: blue lies at 240 of 360 degrees, hence 2 / 3.
    EXPECT_DOUBLE_EQ(hsba.hue, 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(hsba.saturation, 1);
    EXPECT_DOUBLE_EQ(hsba.brightness, 1);
    EXPECT_DOUBLE_EQ(hsba.alpha, 0.25);

    // The result is random, so only its bounds and opacity can be checked, over repeated draws.
    for (int i = 0; i < 50; ++i) {
        const Color random = divodizara::randomColor();
        EXPECT_EQ(random.alpha, 1);
        const auto channels = divodizara::rgbComponents(random);
        for (auto v : {channels.red, channels.green, channels.blue}) {
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 255);
        }
    }

    // An alpha that is too large is clamped, but a channel outside 0 to 255 yields no colour.
    expectColor(divodizara::nsColor(255, 0, 0, 2), 1, 0, 0, 1, "channels");
    EXPECT_FALSE(divodizara::nsColor(256, 0, 0, 1).has_value());
    EXPECT_FALSE(divodizara::nsColor(0, -1, 0, 1).has_value());
}

TEST(SysColorArithmetic, complementaryIsTheRootFormula) {
    expectColor(divodizara::complementary(Color::rgb(1, 1, 1, 0.3)), 0, 0, 0, 1, "white");
    expectColor(divodizara::complementary(Color::rgb(0, 0, 0)), 1, 1, 1, 1, "black");
    // Each channel c becomes sqrt(1 - c * c), so 0.5 gives sqrt(0.75), about 0.866, and not 0.5 as
    // plain inversion would. The input's alpha is dropped, and the result is opaque.
    const auto mid = divodizara::complementary(Color::grey(0.5, 0.5));
    ASSERT_TRUE(mid);
    EXPECT_NEAR(mid->red, 0.8660254, 1e-6);
    EXPECT_NEAR(mid->blue, 0.8660254, 1e-6);
    EXPECT_EQ(mid->alpha, 1);
    EXPECT_EQ(divodizara::complementaryFor(Color::rgb(0.2, 0.4, 0.6)), divodizara::complementary(Color::rgb(0.2, 0.4, 0.6)));
}

TEST(SysColorArithmetic, blendLightenDarken) {
    const Color a = Color::rgb(1, 0, 0.5, 1);
    const Color b = Color::rgb(0, 1, 0.5, 0);
    // Weights are divided by their sum, so 1 and 1 count as one half each. Alpha is mixed too: 1
    // and 0 give 0.5.
    expectColor(divodizara::blend(a, 1, b, 1), 0.5, 0.5, 0.5, 0.5, "mean");
    EXPECT_EQ(divodizara::blend(a, 0, b, 1), b);
    EXPECT_EQ(divodizara::blend(a, 1, b, 0), a);
    EXPECT_EQ(divodizara::blend(a, 0, b, 0), b);  // 0 / 0 is not above 0
    // The sum is 1, so the shares are 2 and -1; the negative share returns the first colour
    // unmixed instead of extrapolating.
    EXPECT_EQ(divodizara::blend(a, 2, b, -1), a);

    const Color c = Color::rgb(0.8, 0.2, 0.4, 0.5);
    // The amount is added to each colour channel and capped at 1: 0.8 + 0.5 stops at 1, 0.2
    // becomes 0.7 and 0.4 becomes 0.9. Alpha stays as it was.
    const Color light = divodizara::lighten(c, 0.5);
    EXPECT_DOUBLE_EQ(light.red, 1);
    EXPECT_DOUBLE_EQ(light.green, 0.7);
    EXPECT_DOUBLE_EQ(light.blue, 0.9);
    EXPECT_DOUBLE_EQ(light.alpha, 0.5);
    // Darkening subtracts and stops at 0: 0.8 leaves 0.3, while 0.2 and 0.4 end at 0.
    const Color dark = divodizara::darken(c, 0.5);
    EXPECT_NEAR(dark.red, 0.3, 1e-12);
    EXPECT_EQ(dark.green, 0);
    EXPECT_EQ(dark.blue, 0);
    EXPECT_DOUBLE_EQ(dark.alpha, 0.5);
    // Each function limits only the side it normally moves towards. A negative amount can
    // therefore leave the range: 0.2 - 0.5 = -0.3 here, and 0.8 + 0.5 = 1.3 below.
    EXPECT_LT(divodizara::lighten(c, -0.5).green, 0);  // no lower bound
    EXPECT_GT(divodizara::darken(c, -0.5).red, 1);     // no upper bound
}

TEST(SysColorArithmetic, floatAndPointHelpers) {
    using divodizara::CGFloat;
    EXPECT_FALSE(CGFloat::isPositive(0));
    EXPECT_FALSE(CGFloat::isNegative(0));
    // NaN is neither positive nor negative, so one answer can't be derived by negating the other.
    EXPECT_FALSE(CGFloat::isPositive(NAN));
    EXPECT_FALSE(CGFloat::isNegative(NAN));
    // -0.0 compares equal to 0, so only the sign bit shows whether abs removed the sign.
    EXPECT_FALSE(std::signbit(CGFloat::abs(-0.0)));
    // Conversion to an integer cuts towards zero, whereas floor below goes down to the next lower
    // integer.
    EXPECT_EQ(CGFloat::intValue(-2.7), -2);
    EXPECT_EQ(CGFloat::ceil(1.2), 2);
    EXPECT_EQ(CGFloat::floor(-1.2), -2);
    EXPECT_DOUBLE_EQ(CGFloat::degreesToRadians(180), 3.141592653589793);
    EXPECT_DOUBLE_EQ(CGFloat::radiansToDegrees(3.141592653589793), 180);

    divodizara::CGPoint p{1, 2};
    const divodizara::CGPoint q{4, 6};
    EXPECT_DOUBLE_EQ(p.distance(q), 5);
    EXPECT_DOUBLE_EQ(divodizara::CGPoint::distance(p, q), 5);
    EXPECT_EQ(p + q, (divodizara::CGPoint{5, 8}));
    EXPECT_EQ(q - p, (divodizara::CGPoint{3, 4}));
    EXPECT_EQ(2 * p, (divodizara::CGPoint{2, 4}));
    // The compound operators build on each other: (1, 2) becomes (5, 8), then (4, 7), then (8,
    // 14).
    p += q;
    p -= divodizara::CGPoint{1, 1};
    p *= 2;
    EXPECT_EQ(p, (divodizara::CGPoint{8, 14}));
}

TEST(SysPalettes, telltaleRowsAndIdentity) {
    struct Case {
        // A reference, so that a row refers to the palette's constant itself and not to a copy.
        const Color& color;
        int r, g, b;
    };
    const Case cases[] = {
        {divodizara::Social::facebook(), 59, 89, 152},
        {divodizara::Social::whatsApp(), 37, 211, 102},
        {divodizara::Material::red500(), 244, 67, 54},
        {divodizara::Material::grey(), 158, 158, 158},
        {divodizara::Material::amberA700(), 255, 171, 0},
        {divodizara::Material::blueGrey900(), 38, 50, 56},
        {divodizara::Material::white(), 255, 255, 255},
        {divodizara::CSS::rebeccaPurple(), 102, 51, 153},
        {divodizara::CSS::aliceBlue(), 240, 248, 255},
        {divodizara::CSS::yellowGreen(), 154, 205, 50},
        {divodizara::FlatUI::pumkin(), 211, 84, 0},
        {divodizara::FlatUI::concerte(), 149, 165, 166},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.color, Color::channels(c.r, c.g, c.b, 1)) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(c.color.alpha, 1);
    }
    EXPECT_EQ(divodizara::CSS::gray(), divodizara::CSS::grey());
    // The two spellings are equal in value but are separate constants, while Material::red below
    // is the very same object as red500. Comparing addresses tells these apart.
    EXPECT_NE(&divodizara::CSS::gray(), &divodizara::CSS::grey());
    EXPECT_EQ(divodizara::CSS::aqua(), divodizara::CSS::cyan());
    EXPECT_EQ(divodizara::Social::soundCloud(), divodizara::Social::yahoo());
    EXPECT_EQ(&divodizara::Material::red(), &divodizara::Material::red500());
    EXPECT_EQ(&divodizara::CSS::tan(), &divodizara::CSS::tan());
}

TEST(SysPalettes, firstAccessFromManyThreadsGivesOneConstant) {
    std::vector<const Color*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // The vector already has its full size and each thread writes only its own slot, so no lock is
    // needed; `i` is captured by value because the loop goes on changing it. The slots are read
    // only after all threads have been joined.
    for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = &divodizara::Material::tealA400(); });
    for (auto& t : threads) t.join();
    for (auto* p : seen) EXPECT_EQ(p, seen[0]);
}

TEST(SysColorCoding, jsonHoldsTheCodedText) {
    EXPECT_EQ(platform::encodeJSON(Color::rgb(1, 0.5, 0, 1)).value(), "\"FF8000FF\"");
    // A grey has no coded text and is written as null. Decoding refuses null, as checked below, so
    // a grey can't be read back from its JSON.
    EXPECT_EQ(platform::encodeJSON(Color::grey(0.5)).value(), "null");
    const auto decoded = platform::decodeJSON<Color>("\"#00FF0080\"");
    ASSERT_TRUE(decoded.isSuccess());
    EXPECT_EQ(decoded.value(), Color::rgb(0, 1, 0, 128 / 255.0));
    // Two characters match neither accepted length, so toRGBA's fallback of opaque black applies.
    // Only a JSON value that isn't a string fails below.
    EXPECT_EQ(platform::decodeJSON<Color>("\"zz\"").value(), Color::rgb(0, 0, 0, 1));  // malformed: no error
    EXPECT_TRUE(platform::decodeJSON<Color>("null").isFailure());
    EXPECT_TRUE(platform::decodeJSON<Color>("12").isFailure());
}
