#pragma once

// A named appearance, as windows and views resolve their colours against. Names are the eight
// light and dark ones below; any other name is kept as given (it matches neither family).

#include "pavane_export.h"

#include <string>

class QWidget;

namespace pavane {

class PAVANE_EXPORT Appearance {
public:
    static constexpr const char* aqua = "NSAppearanceNameAqua";
    static constexpr const char* vibrantLight = "NSAppearanceNameVibrantLight";
    static constexpr const char* accessibilityHighContrastAqua = "NSAppearanceNameAccessibilityHighContrastAqua";
    static constexpr const char* accessibilityHighContrastVibrantLight =
        "NSAppearanceNameAccessibilityHighContrastVibrantLight";
    static constexpr const char* darkAqua = "NSAppearanceNameDarkAqua";
    static constexpr const char* vibrantDark = "NSAppearanceNameVibrantDark";
    static constexpr const char* accessibilityHighContrastDarkAqua =
        "NSAppearanceNameAccessibilityHighContrastDarkAqua";
    static constexpr const char* accessibilityHighContrastVibrantDark =
        "NSAppearanceNameAccessibilityHighContrastVibrantDark";

    explicit Appearance(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }

    // True when the best match between darkAqua and aqua is darkAqua: every dark name. Names of
    // neither family have no match and count as light.
    bool isDarkMode() const;

    // The appearance a widget is drawn in: darkAqua when its palette's window colour is dark,
    // aqua otherwise (nullptr: the application palette).
    static Appearance of(const QWidget* widget);

    bool operator==(const Appearance&) const = default;

private:
    std::string name_;
};

// The two colour schemes the controls paint for.
enum class ColorScheme { light, dark };

// The colour scheme of a widget's appearance.
PAVANE_EXPORT ColorScheme colorSchemeOf(const QWidget* widget);

}  // namespace pavane
