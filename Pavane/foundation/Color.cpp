/*
 * Turns packed integers, component values and per-appearance providers into QColor, and converts
 * hex text to and from colours. A Color is either four plain doubles or a shared provider:
 * resolved() asks the provider when there is one and converts the doubles otherwise, and ns() is
 * resolved() for the application's appearance. A dynamic colour also stores the components of its
 * aqua resolution, which red() and hexString() read without an appearance. Packed channels are
 * divided by 256, while hex text is written and parsed with 255.
 */
#include "Pavane/foundation/Color.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace pavane {

namespace {

// For 0x336699 and shift 8, the shift leaves 0x3366, the mask 0x66 (102), and the result is
// 0.3984375.
constexpr double byteComponent(uint32_t value, int shift) { return static_cast<double>((value >> shift) & 0xFF) / 256.0; }

QColor toQColor(double r, double g, double b, double a) {
    // QColor keeps 16-bit channels and clamps to 0...1 (an opacity of 80 is fully opaque).
    auto clamp = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return QColor::fromRgbF(static_cast<float>(clamp(r)), static_cast<float>(clamp(g)), static_cast<float>(clamp(b)),
                            static_cast<float>(clamp(a)));
}

bool isLightName(const std::string& n) {
    return n == Appearance::aqua || n == Appearance::vibrantLight || n == Appearance::accessibilityHighContrastAqua ||
           n == Appearance::accessibilityHighContrastVibrantLight;
}

}  // namespace

Color Color::hex(uint32_t rgb) { return Color(byteComponent(rgb, 16), byteComponent(rgb, 8), byteComponent(rgb, 0), 1.0); }

Color Color::rgbaHex(uint32_t rgba) {
    return Color(byteComponent(rgba, 24), byteComponent(rgba, 16), byteComponent(rgba, 8), byteComponent(rgba, 0));
}

Color Color::clickableAlpha() { return rgbaHex(0x01010101); }

Color Color::dynamic(Provider provider) {
    Color c;
    // The provider is also called once during creation, below, so an empty one throws
    // std::bad_function_call here and not at the first drawing.
    c.provider_ = std::make_shared<const Provider>(std::move(provider));
    // Components of the light resolution, for readers that ignore appearance.
    const QColor light = (*c.provider_)(Appearance(Appearance::aqua));
    c.red_ = light.redF();
    c.green_ = light.greenF();
    c.blue_ = light.blueF();
    c.opacity_ = light.alphaF();
    return c;
}

Color Color::lightDark(const QColor& light, const QColor& dark) {
    return dynamic([light, dark](const Appearance& appearance) {
        const std::string& n = appearance.name();
        // The name is tested before isDarkMode(), so these four names give light whatever that
        // answers.
        if (isLightName(n)) return light;
        if (appearance.isDarkMode()) return dark;
        return light;
    });
}

// Both arguments are resolved now, in the application's current appearance, so a dynamic argument
// is frozen to that one value.
Color Color::lightDark(const Color& light, const Color& dark) { return lightDark(light.ns(), dark.ns()); }

Color Color::fromQColor(const QColor& color) {
    const QColor rgb = color.toRgb();
    return Color(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

double Color::red() const { return red_; }
double Color::green() const { return green_; }
double Color::blue() const { return blue_; }
double Color::opacity() const { return opacity_; }

QColor Color::resolved(const Appearance& appearance) const {
    if (provider_) return (*provider_)(appearance);
    return toQColor(red_, green_, blue_, opacity_);
}

QColor Color::ns() const { return resolved(Appearance::of(nullptr)); }

bool Color::operator==(const Color& other) const {
    // Providers are compared by pointer: copies of one dynamic colour are equal, two built
    // separately from the same light and dark are not, and a dynamic colour never equals a static
    // one.
    if (provider_ || other.provider_) return provider_ == other.provider_;
    return red_ == other.red_ && green_ == other.green_ && blue_ == other.blue_ && opacity_ == other.opacity_;
}

Color dynamicColor(const QColor& light, const QColor& dark) {
    return Color::dynamic([light, dark](const Appearance& appearance) { return appearance.isDarkMode() ? dark : light; });
}

Color dynamicColor(const Color& light, const Color& dark) { return dynamicColor(light.ns(), dark.ns()); }

QColor nsColorHex(uint32_t rgb) { return Color::hex(rgb).ns(); }
QColor nsColorRgbaHex(uint32_t rgba) { return Color::rgbaHex(rgba).ns(); }

QColor inverted(const QColor& color) {
    const QColor rgb = color.toRgb();
    return QColor::fromRgbF(1.0f - rgb.redF(), 1.0f - rgb.greenF(), 1.0f - rgb.blueF(), rgb.alphaF());
}

QString hexString(const QColor& color) {
    const QColor rgb = color.toRgb();
    auto byte = [](float component) { return static_cast<int>(std::trunc(static_cast<double>(component) * 255.0)); };
    return QString::asprintf("#%02X%02X%02X", byte(rgb.redF()), byte(rgb.greenF()), byte(rgb.blueF()));
}

QString hexString(const Color& color) {
    // The clamp keeps each channel at two digits. Truncation after the division by 256 lowers
    // nonzero packed bytes by one: Color::hex(0xFF8000) is written as "#FE7F00", since 0.5 × 255
    // is 127.5.
    auto byte = [](double component) { return static_cast<int>(std::trunc(std::clamp(component, 0.0, 1.0) * 255.0)); };
    return QString::asprintf("#%02X%02X%02X", byte(color.red()), byte(color.green()), byte(color.blue()));
}

std::optional<QColor> colorFromHexString(const QString& text, double transparency) {
    QString digits = text;
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    else if (digits.startsWith(QLatin1Char('#')))
        digits = digits.mid(1);
    // Short form: each digit is repeated, so "F80" becomes "FF8800".
    if (digits.size() == 3) {
        QString doubled;
        for (QChar c : digits) doubled += QString(2, c);
        digits = doubled;
    }
    // Eight digits still fit a 32-bit uint. Bits 24 to 31 are not read below, so "80FF0000" gives
    // pure red with its alpha taken from transparency.
    if (digits.isEmpty() || digits.size() > 8) return std::nullopt;
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    const double alpha = std::clamp(transparency, 0.0, 1.0);
    return QColor::fromRgbF(static_cast<float>(((value >> 16) & 0xFF) / 255.0), static_cast<float>(((value >> 8) & 0xFF) / 255.0),
                            static_cast<float>((value & 0xFF) / 255.0), static_cast<float>(alpha));
}

}  // namespace pavane
