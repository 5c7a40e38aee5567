#pragma once

// Colours of the component library. `Color` is the declarative colour the views are given: exact
// double components in sRGB, or a dynamic colour that resolves per appearance. QColor is the
// drawing colour (what a painter takes).
//
// Packed integers: Color::hex and nsColorHex take 0xRRGGBB (bits 24-31 ignored, opacity 1);
// Color::rgbaHex and nsColorRgbaHex take 0xRRGGBBAA. Every channel byte b becomes b / 256 (not
// 255), so no channel reaches 1.0 through them: 0xFF gives 0.99609375 and 0x80 gives 0.5. Themes
// are defined with these values, so the division stays as it is.

#include "pavane_export.h"

#include "Pavane/foundation/Appearance.h"

#include <QColor>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pavane {

class PAVANE_EXPORT Color {
public:
    // Transparent black.
    Color() = default;
    Color(double red, double green, double blue, double opacity = 1.0)
        : red_(red), green_(green), blue_(blue), opacity_(opacity) {}

    static Color hex(uint32_t rgb);
    static Color rgbaHex(uint32_t rgba);
    // 0x01010101: invisible to the eye, yet an area filled with it takes mouse events.
    static Color clickableAlpha();

    // Resolves by appearance name: aqua, vibrantLight and the two high-contrast light names give
    // `light`; darkAqua, vibrantDark and the two high-contrast dark names give `dark`; any other
    // name gives `light`.
    static Color lightDark(const Color& light, const Color& dark);
    static Color lightDark(const QColor& light, const QColor& dark);

    // The colour of a drawing colour (NSColor.color).
    static Color fromQColor(const QColor& color);

    // Components of the colour as given (a dynamic colour: of its resolution in aqua).
    double red() const;
    double green() const;
    double blue() const;
    double opacity() const;
    bool isDynamic() const { return static_cast<bool>(provider_); }

    // The drawing colour in an appearance (a static colour ignores it).
    QColor resolved(const Appearance& appearance) const;
    // The drawing colour in the application's current appearance (Color.ns / Color.cg).
    QColor ns() const;
    QColor cg() const { return ns(); }

    // Equal static components, or the same dynamic provider.
    bool operator==(const Color& other) const;

    using Provider = std::function<QColor(const Appearance&)>;
    // A colour whose drawing colour is computed per appearance.
    static Color dynamic(Provider provider);

private:
    double red_ = 0, green_ = 0, blue_ = 0, opacity_ = 0;
    std::shared_ptr<const Provider> provider_;
};

// A dynamic colour that gives `dark` exactly when the asked appearance isDarkMode().
PAVANE_EXPORT Color dynamicColor(const Color& light, const Color& dark);
// NSColor.init(light:dark:): the same, from drawing colours.
PAVANE_EXPORT Color dynamicColor(const QColor& light, const QColor& dark);

// Drawing colours from packed integers (same layouts and division as above).
PAVANE_EXPORT QColor nsColorHex(uint32_t rgb);
PAVANE_EXPORT QColor nsColorRgbaHex(uint32_t rgba);

// Red, green and blue replaced by 1 minus themselves; alpha unchanged. Colours that are not RGB
// (HSV, CMYK) are converted to RGB first.
PAVANE_EXPORT QColor inverted(const QColor& color);

// "#RRGGBB": upper-case digits, each component × 255 truncated toward zero; alpha is not written.
PAVANE_EXPORT QString hexString(const QColor& color);
// The same from a colour's own components (a dynamic colour: its light resolution).
PAVANE_EXPORT QString hexString(const Color& color);
// Parses "#RGB", "#RRGGBB", "0xRRGGBB" (prefix in any case) or the bare digits; components are the
// bytes / 255, alpha the transparency (negative counts as 0). Empty or non-hexadecimal text: none.
PAVANE_EXPORT std::optional<QColor> colorFromHexString(const QString& text, double transparency = 1.0);

}  // namespace pavane
