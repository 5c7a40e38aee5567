/*
 * Converts colours between component forms and mixes or shifts them, along with small number and
 * point helpers. Nearly every colour function starts from rgbaComponents, which gives grey and RGB
 * colours the same four-value shape, so the arithmetic after it needs no case for grey.
 * Whole-number results are truncated, not rounded, through two helpers that keep the cast within
 * its valid range.
 */
#include "Divodizara/system/ColorArithmetic.h"

#include "Divodizara/system/ColorCodes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace divodizara {

using platform::Color;

namespace {
constexpr double pi = 3.141592653589793;

// Casting a double that does not fit is undefined in C++, so the limits are tested first: the
// bounds are 2^63 and -2^63, and NaN and the infinities give 0. Truncation goes toward zero, so
// 127.5 gives 127.
std::int64_t truncated(double value) {
    if (!std::isfinite(value)) return 0;
    if (value >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// Truncated into unsigned 32 bits; outside the range gives 0 (the caller's limit).
std::uint32_t truncatedU32(double value) {
    // Written with negations so that NaN, which fails every comparison, also gives 0. Values
    // between -1 and 0 pass and truncate to 0.
    if (!(value > -1.0) || !(value < 4294967296.0)) return 0;
    return static_cast<std::uint32_t>(value);
}
}  // namespace

std::array<double, 4> rgbaComponents(const Color& color) {
    const auto c = color.components();
    if (c.size() == 4) return {c[0], c[1], c[2], c[3]};
    // A colour without four components is grey: its white value, then its alpha. The white value
    // fills all three channels.
    return {c[0], c[0], c[0], c[1]};
}

Color randomColor() {
    // One generator for each thread, seeded at its first use there, so calls from several threads
    // need no lock.
    static thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> channel(0, 255);
    const int r = channel(generator), g = channel(generator), b = channel(generator);
    return Color::channels(r, g, b, 1);
}

std::optional<Color> nsColor(std::int64_t red, std::int64_t green, std::int64_t blue, double transparency) {
    auto inRange = [](std::int64_t v) { return v >= 0 && v <= 255; };
    // A channel outside 0 to 255 gives no colour at all, whereas the transparency is passed
    // through a clamp.
    if (!inRange(red) || !inRange(green) || !inRange(blue)) return std::nullopt;
    return Color::rgb(red / 255.0, green / 255.0, blue / 255.0, detail::clampTransparency(transparency));
}

RGBComponents rgbComponents(const Color& color) {
    const auto c = rgbaComponents(color);
    return {truncated(c[0] * 255), truncated(c[1] * 255), truncated(c[2] * 255)};
}

FloatComponents cgFloatComponents(const Color& color) {
    const auto c = rgbaComponents(color);
    return {c[0], c[1], c[2]};
}

HSBAComponents hsbaComponents(const Color& color) {
    const auto c = rgbaComponents(color);
    const double r = c[0], g = c[1], b = c[2];
    const double maxC = std::max({r, g, b});
    const double minC = std::min({r, g, b});
    const double delta = maxC - minC;
    HSBAComponents out;
    out.brightness = maxC;
    out.saturation = maxC > 0 ? delta / maxC : 0;
    out.alpha = c[3];
    // Greys have no hue, and the test also avoids dividing by zero; hue then keeps its default.
    // Otherwise the largest channel picks the sector, and the result is scaled from sixths of the
    // circle to 0...1. For (1, 0, 0.5), (0 - 0.5) / 1 / 6 is about -0.083, and adding 1 wraps it
    // to about 0.917.
    if (delta > 0) {
        double hue;
        if (maxC == r) {
            hue = (g - b) / delta;
        } else if (maxC == g) {
            hue = 2 + (b - r) / delta;
        } else {
            hue = 4 + (r - g) / delta;
        }
        hue /= 6;
        if (hue < 0) hue += 1;
        out.hue = hue;
    }
    return out;
}

double alpha(const Color& color) {
    return color.alpha;
}

std::uint64_t uInt(const Color& color) {
    const auto c = rgbaComponents(color);
    const std::uint32_t red = truncatedU32(c[0] * 255);
    const std::uint32_t green = truncatedU32(c[1] * 255);
    const std::uint32_t blue = truncatedU32(c[2] * 255);
    // Packs the channels as 0xRRGGBB without alpha: (1, 0.5, 0) gives 255, 127 and 0, so 0xFF7F00.
    // The sum is formed in 32 bits and widened only on return.
    const std::uint32_t sum = (red << 16) + (green << 8) + blue;
    return sum;
}

std::optional<Color> complementary(const Color& color) {
    const Color rgb = color.isGrey() ? Color::rgb(color.white(), color.white(), color.white(), color.alpha) : color;
    // Works out the square root of 1 - c * c on the 255 scale (65025 is 255 * 255), so 0 gives 1,
    // 0.6 gives 0.8 and 1 gives 0. A channel above 1 would make the square negative and gives 0
    // instead of NaN. The result is opaque whatever the input's alpha.
    auto flip = [](double c) {
        const double scaled = 255 * c;
        const double square = 65025 - scaled * scaled;
        return square > 0 ? std::sqrt(square) / 255 : 0.0;
    };
    return Color::rgb(flip(rgb.red), flip(rgb.green), flip(rgb.blue), 1);
}

std::optional<Color> complementaryFor(const Color& color) {
    return complementary(color);
}

Color blend(const Color& color1, double intensity1, const Color& color2, double intensity2) {
    const double total = intensity1 + intensity2;
    const double w1 = intensity1 / total;
    const double w2 = intensity2 / total;
    // The negated tests also catch NaN: two intensities of 0 make both weights NaN, and color2 is
    // returned. Intensities 1 and 3 give the weights 0.25 and 0.75, which apply to alpha too.
    if (!(w1 > 0)) return color2;
    if (!(w2 > 0)) return color1;
    const auto c1 = rgbaComponents(color1);
    const auto c2 = rgbaComponents(color2);
    return Color::rgb(c1[0] * w1 + c2[0] * w2, c1[1] * w1 + c2[1] * w2, c1[2] * w1 + c2[2] * w2,
                      color1.alpha * w1 + color2.alpha * w2);
}

Color lighten(const Color& color, double by) {
    const auto c = rgbaComponents(color);
    // Each channel is capped at 1 by itself, so a strong step can shift the hue: (0.9, 0.5, 0) by
    // 0.2 gives (1, 0.7, 0.2). Alpha stays as it is.
    return Color::rgb(std::min(c[0] + by, 1.0), std::min(c[1] + by, 1.0), std::min(c[2] + by, 1.0), c[3]);
}

Color darken(const Color& color, double by) {
    const auto c = rgbaComponents(color);
    // Stops each channel at 0, so 0.3 darkened by 0.5 gives 0 and not -0.2.
    auto lower = [&](double v) {
        const double d = v - by;
        return d <= 0 ? 0.0 : d;
    };
    return Color::rgb(lower(c[0]), lower(c[1]), lower(c[2]), c[3]);
}

double CGFloat::abs(double value) {
    return std::fabs(value);
}
double CGFloat::ceil(double value) {
    return std::ceil(value);
}
double CGFloat::floor(double value) {
    return std::floor(value);
}
double CGFloat::degreesToRadians(double value) {
    return value * pi / 180;
}
double CGFloat::radiansToDegrees(double value) {
    return value * 180 / pi;
}
bool CGFloat::isPositive(double value) {
    return value > 0;
}
bool CGFloat::isNegative(double value) {
    return value < 0;
}
// Shares the range limits of truncated, so a huge value gives the nearest 64-bit limit.
std::int64_t CGFloat::intValue(double value) {
    return truncated(value);
}
float CGFloat::floatValue(double value) {
    return static_cast<float>(value);
}

double CGPoint::distance(const CGPoint& from) const {
    return distance(from, *this);
}

// Straight-line distance, the same in both directions: (0, 0) to (3, 4) gives 5.
double CGPoint::distance(const CGPoint& from, const CGPoint& to) {
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace divodizara
