#pragma once

// Shape theming: controls paint their plates, outlines and glyphs as a grey drawn with a blend
// mode, so they darken what lies beneath on light windows and brighten it on dark ones, and keep
// the tint of the material behind them.
//
// A `Blender` is a strength level zero, lvl_1 ... lvl_9, one (raw values 0...10). The level picks a
// grey from a table: in the light scheme from BURN, drawn with colour burn (zero white leaves the
// background unchanged, one black darkens it fully); in the dark scheme from DODGE, drawn with
// colour dodge (zero black unchanged, one white brightens fully). A caller may bring its own table
// and blend mode as a `BlenderInstance`.
//
// Widgets that paint through this must stay non-native, so the blend sees what lies beneath.

#include "pavane_export.h"

#include "Pavane/foundation/Appearance.h"

#include <QColor>
#include <QPainter>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QPainterPath;

namespace pavane {

class PAVANE_EXPORT BlenderInstance {
public:
    virtual ~BlenderInstance();
    // The white level of the grey for each level, indexed by raw value (at least eleven values).
    virtual const std::vector<double>& values() const = 0;
    virtual QPainter::CompositionMode mode() const = 0;
};

class PAVANE_EXPORT Blender {
public:
    enum Level { zero = 0, lvl_1, lvl_2, lvl_3, lvl_4, lvl_5, lvl_6, lvl_7, lvl_8, lvl_9, one };

    struct PAVANE_EXPORT BURN final : BlenderInstance {
        const std::vector<double>& values() const override;
        QPainter::CompositionMode mode() const override { return QPainter::CompositionMode_ColorBurn; }
    };
    struct PAVANE_EXPORT DODGE final : BlenderInstance {
        const std::vector<double>& values() const override;
        QPainter::CompositionMode mode() const override { return QPainter::CompositionMode_ColorDodge; }
    };

    Blender(Level level) : level_(level) {}
    int rawValue() const { return static_cast<int>(level_); }
    // nothing outside 0...10
    static std::optional<Blender> fromRawValue(int raw);
    Level level() const { return level_; }

    // The level lowered by `amount`: nothing changes with no amount; a difference below 11 gives the
    // level max(difference, 0); a difference of 11 or more (only a negative amount does that)
    // leaves the level unchanged rather than clamping it to `one`.
    Blender decrement(std::optional<int> amount) const;

    bool operator==(const Blender&) const = default;

private:
    Level level_;
};

// How content is tinted: by the scheme's table, or by a given table whatever the scheme.
class PAVANE_EXPORT Theme {
public:
    static Theme normal(Blender level);
    static Theme mode(std::shared_ptr<const BlenderInstance> table, Blender level);

    Blender level() const { return level_; }
    const std::shared_ptr<const BlenderInstance>& table() const { return table_; }  // null for normal

private:
    Theme(Blender level, std::shared_ptr<const BlenderInstance> table) : level_(level), table_(std::move(table)) {}
    Blender level_;
    std::shared_ptr<const BlenderInstance> table_;
};

// How a shape is filled: a flat scheme grey, or a vertical gradient (top to bottom, stops spread
// evenly) through scheme greys, a table's greys, or given white levels drawn with a table's mode.
class PAVANE_EXPORT ShapeTheme {
public:
    static ShapeTheme normal(Blender level);
    static ShapeTheme gradient(std::vector<Blender> levels);
    static ShapeTheme gradientMode(std::vector<Blender> levels, std::shared_ptr<const BlenderInstance> table);
    static ShapeTheme gradientMode2(std::vector<double> whites, std::shared_ptr<const BlenderInstance> table);

    enum class Kind { normal, gradient, gradientMode, gradientMode2 };
    Kind kind() const { return kind_; }

    // The greys (top to bottom) and the blend mode for a scheme; a flat fill has one grey.
    std::vector<QColor> greys(ColorScheme scheme) const;
    QPainter::CompositionMode compositionMode(ColorScheme scheme) const;

private:
    ShapeTheme() = default;
    Kind kind_ = Kind::normal;
    std::vector<Blender> levels_;
    std::vector<double> whites_;
    std::shared_ptr<const BlenderInstance> table_;
};

// An opaque sRGB grey of a white level.
PAVANE_EXPORT QColor grey(double white);
// The scheme grey of a level: DODGE's in dark, BURN's otherwise.
PAVANE_EXPORT QColor schemeGrey(Blender level, ColorScheme scheme);
// Colour dodge in dark, colour burn otherwise.
PAVANE_EXPORT QPainter::CompositionMode schemeCompositionMode(ColorScheme scheme);
// A table's grey for a level; a table too short for the level gives its last value (black when
// empty).
PAVANE_EXPORT QColor instanceGrey(const BlenderInstance& table, Blender level);

// The tint a theme gives content: the grey it is drawn in and the blend mode around it.
struct ThemeTint {
    QColor color;
    QPainter::CompositionMode mode;
};
PAVANE_EXPORT ThemeTint resolve(const Theme& theme, ColorScheme scheme);

// theme(_:): sets the painter's pen and brush colour to the theme's grey and its blend mode, so
// whatever is drawn next (shapes, text) is tinted.
PAVANE_EXPORT void theme(QPainter& painter, const Theme& theme, ColorScheme scheme);

// themeFill(colorScheme:theme:): fills a shape (non-zero winding, antialiased) with the shape
// theme's grey or gradient under its blend mode, for the scheme passed (not the widget's).
PAVANE_EXPORT void themeFill(QPainter& painter, const QPainterPath& shape, ColorScheme scheme, const ShapeTheme& theme);

}  // namespace pavane
