#pragma once

// Small computations on colours and on plane geometry: component read-outs, random colours,
// blending, lightening, darkening, the complementary colour, and arithmetic on floating-point
// values and points. Hex conversions are in ColorCodes.h.
//
// There is one colour type here (platform::Color), so the conversions between colour types of
// other platforms have no counterpart.

#include "divodizara_export.h"
#include "platform/core/Color.h"

#include <array>
#include <cstdint>
#include <optional>

namespace divodizara {

struct RGBComponents {
    std::int64_t red = 0;
    std::int64_t green = 0;
    std::int64_t blue = 0;
    friend bool operator==(const RGBComponents&, const RGBComponents&) = default;
};

struct FloatComponents {
    double red = 0;
    double green = 0;
    double blue = 0;
    friend bool operator==(const FloatComponents&, const FloatComponents&) = default;
};

struct HSBAComponents {
    double hue = 0;
    double saturation = 0;
    double brightness = 0;
    double alpha = 0;
};

// Any colour as red, green, blue, alpha: a grey (white, alpha) becomes (white, white, white, alpha).
DIVODIZARA_EXPORT std::array<double, 4> rgbaComponents(const platform::Color& color);

// Three channels drawn uniformly from 0...255 by the system's random source; opaque.
DIVODIZARA_EXPORT platform::Color randomColor();
// Nothing unless each channel lies in 0...255; alpha is the transparency clamped into 0...1.
DIVODIZARA_EXPORT std::optional<platform::Color> nsColor(std::int64_t red, std::int64_t green, std::int64_t blue,
                                                         double transparency);
// Components times 255, truncated toward zero.
DIVODIZARA_EXPORT RGBComponents rgbComponents(const platform::Color& color);
DIVODIZARA_EXPORT FloatComponents cgFloatComponents(const platform::Color& color);
// Hue (0...1), saturation and brightness of the colour's red, green and blue, and its alpha.
DIVODIZARA_EXPORT HSBAComponents hsbaComponents(const platform::Color& color);
DIVODIZARA_EXPORT double alpha(const platform::Color& color);
// 0xRRGGBB of the truncated channels.
DIVODIZARA_EXPORT std::uint64_t uInt(const platform::Color& color);
// Each of red, green and blue c becomes sqrt(1 - c²) (not 1 - c); opaque. A grey is taken as
// (white, white, white). Channels above 1 (no real root) become 0.
DIVODIZARA_EXPORT std::optional<platform::Color> complementary(const platform::Color& color);
DIVODIZARA_EXPORT std::optional<platform::Color> complementaryFor(const platform::Color& color);
// The weighted mean of two colours and their alphas (weights intensity / sum). A weight that is not
// above 0 (a sum of 0 included) gives the other colour itself. Nothing is clamped.
DIVODIZARA_EXPORT platform::Color blend(const platform::Color& color1, double intensity1, const platform::Color& color2,
                                        double intensity2);
// Red, green and blue raised by the amount, at most 1 (no lower bound); alpha unchanged.
DIVODIZARA_EXPORT platform::Color lighten(const platform::Color& color, double by);
// Red, green and blue lowered by the amount, at least 0 (no upper bound); alpha unchanged.
DIVODIZARA_EXPORT platform::Color darken(const platform::Color& color, double by);

// Helpers on floating-point values (the members of CGFloat). `int` and `float` are keywords here,
// so those two are intValue and floatValue.
struct DIVODIZARA_EXPORT CGFloat {
    CGFloat() = delete;
    static double abs(double value);  // sign bit cleared
    static double ceil(double value);
    static double floor(double value);
    static double degreesToRadians(double value);  // value × π, then ÷ 180
    static double radiansToDegrees(double value);  // value × 180, then ÷ π
    static bool isPositive(double value);          // value > 0
    static bool isNegative(double value);          // value < 0
    // Truncated toward zero; a value that is not finite gives 0 and values beyond the range are
    // held at its ends.
    static std::int64_t intValue(double value);
    static float floatValue(double value);
};

struct DIVODIZARA_EXPORT CGPoint {
    double x = 0;
    double y = 0;

    double distance(const CGPoint& from) const;
    static double distance(const CGPoint& from, const CGPoint& to);

    friend bool operator==(const CGPoint&, const CGPoint&) = default;
    friend CGPoint operator+(CGPoint a, CGPoint b) { return {a.x + b.x, a.y + b.y}; }
    friend CGPoint operator-(CGPoint a, CGPoint b) { return {a.x - b.x, a.y - b.y}; }
    friend CGPoint& operator+=(CGPoint& a, CGPoint b) { return a = a + b; }
    friend CGPoint& operator-=(CGPoint& a, CGPoint b) { return a = a - b; }
    friend CGPoint operator*(CGPoint p, double s) { return {p.x * s, p.y * s}; }
    friend CGPoint operator*(double s, CGPoint p) { return {p.x * s, p.y * s}; }
    friend CGPoint& operator*=(CGPoint& p, double s) { return p = p * s; }
};

}  // namespace divodizara
