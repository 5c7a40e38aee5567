/*
 * Turns a strength level into a grey and a blend mode, and paints with the pair. Content goes
 * through resolve(), whose result theme() leaves set on the painter; shapes go through ShapeTheme,
 * whose greys and mode themeFill() applies inside a save and restore. Level lookups on both routes
 * end in instanceGrey(), which reads a table by raw value. Without a table of the caller's, the
 * scheme picks both the grey and the mode, and the two must come from the same source to blend as
 * intended.
 */
#include "Pavane/controls/theming/Blender.h"

#include <QLinearGradient>
#include <QPainterPath>

#include <algorithm>

namespace pavane {

BlenderInstance::~BlenderInstance() = default;

// One value per raw value 0 to 10, so a level is the index: lvl_3 gives 0.44. The vector is static
// and shared by all instances, so the reference outlives the temporary table that schemeGrey()
// passes.
const std::vector<double>& Blender::BURN::values() const {
    static const std::vector<double> v{1.0, 0.75, 0.5, 0.44, 0.33, 0.25, 0.19, 0.14, 0.11, 0.08, 0.0};
    return v;
}

const std::vector<double>& Blender::DODGE::values() const {
    static const std::vector<double> v{0.0, 0.2, 0.36, 0.49, 0.59, 0.67, 0.74, 0.79, 0.83, 0.86, 1.0};
    return v;
}

std::optional<Blender> Blender::fromRawValue(int raw) {
    // Checked before the cast, so a level made here has a raw value that fits the eleven entries
    // of the built-in tables.
    if (raw < 0 || raw > 10) return std::nullopt;
    return Blender(static_cast<Level>(raw));
}

Blender Blender::decrement(std::optional<int> amount) const {
    if (!amount) return *this;
    // Widened first, because subtracting a large negative amount could overflow an int.
    const long long d = static_cast<long long>(rawValue()) - *amount;
    // lvl_2 less 5 is -3 and becomes zero; lvl_9 less -1 is 10 and becomes one; lvl_9 less -2 is
    // 11 and falls through to the unchanged level.
    if (d < 11) return Blender(static_cast<Level>(std::max<long long>(d, 0)));
    return *this;
}

// The null table is what tells resolve() to go by the scheme.
Theme Theme::normal(Blender level) { return Theme(level, nullptr); }
Theme Theme::mode(std::shared_ptr<const BlenderInstance> table, Blender level) { return Theme(level, std::move(table)); }

ShapeTheme ShapeTheme::normal(Blender level) {
    ShapeTheme t;
    t.kind_ = Kind::normal;
    t.levels_ = {level};
    return t;
}

ShapeTheme ShapeTheme::gradient(std::vector<Blender> levels) {
    ShapeTheme t;
    t.kind_ = Kind::gradient;
    t.levels_ = std::move(levels);
    return t;
}

ShapeTheme ShapeTheme::gradientMode(std::vector<Blender> levels, std::shared_ptr<const BlenderInstance> table) {
    ShapeTheme t;
    t.kind_ = Kind::gradientMode;
    t.levels_ = std::move(levels);
    t.table_ = std::move(table);
    return t;
}

ShapeTheme ShapeTheme::gradientMode2(std::vector<double> whites, std::shared_ptr<const BlenderInstance> table) {
    ShapeTheme t;
    t.kind_ = Kind::gradientMode2;
    t.whites_ = std::move(whites);
    t.table_ = std::move(table);
    return t;
}

// Only gradientMode2 reads whites_; the other kinds read levels_. A gradientMode without a table
// falls back to scheme greys, as compositionMode() falls back to the scheme's mode. Empty input
// gives an empty result.
std::vector<QColor> ShapeTheme::greys(ColorScheme scheme) const {
    std::vector<QColor> out;
    switch (kind_) {
    case Kind::normal:
    case Kind::gradient:
        for (Blender l : levels_) out.push_back(schemeGrey(l, scheme));
        break;
    case Kind::gradientMode:
        for (Blender l : levels_) out.push_back(table_ ? instanceGrey(*table_, l) : schemeGrey(l, scheme));
        break;
    case Kind::gradientMode2:
        for (double w : whites_) out.push_back(grey(w));
        break;
    }
    return out;
}

QPainter::CompositionMode ShapeTheme::compositionMode(ColorScheme scheme) const {
    if ((kind_ == Kind::gradientMode || kind_ == Kind::gradientMode2) && table_) return table_->mode();
    return schemeCompositionMode(scheme);
}

QColor grey(double white) {
    // Clamped because white levels can come from a caller: 1.3 draws as white and -0.2 as black.
    const float w = static_cast<float>(std::clamp(white, 0.0, 1.0));
    return QColor::fromRgbF(w, w, w, 1.0f);
}

QColor schemeGrey(Blender level, ColorScheme scheme) {
    if (scheme == ColorScheme::dark) return instanceGrey(Blender::DODGE(), level);
    return instanceGrey(Blender::BURN(), level);
}

QPainter::CompositionMode schemeCompositionMode(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QPainter::CompositionMode_ColorDodge : QPainter::CompositionMode_ColorBurn;
}

QColor instanceGrey(const BlenderInstance& table, Blender level) {
    const auto& v = table.values();
    // Must come before the index is worked out, since size() - 1 is unsigned and would wrap around
    // for an empty table. With three values, lvl_5 is cut to index 2.
    if (v.empty()) return grey(0);
    const size_t i = std::min(static_cast<size_t>(level.rawValue()), v.size() - 1);
    return grey(v[i]);
}

ThemeTint resolve(const Theme& theme, ColorScheme scheme) {
    if (theme.table()) return {instanceGrey(*theme.table(), theme.level()), theme.table()->mode()};
    return {schemeGrey(theme.level(), scheme), schemeCompositionMode(scheme)};
}

// Nothing is saved or restored here, so the caller has to undo the pen, brush and blend mode once
// the tinted drawing is done. Only the pen's colour changes; its width and style stay.
void theme(QPainter& painter, const Theme& t, ColorScheme scheme) {
    const ThemeTint tint = resolve(t, scheme);
    QPen pen = painter.pen();
    pen.setColor(tint.color);
    painter.setPen(pen);
    painter.setBrush(tint.color);
    painter.setCompositionMode(tint.mode);
}

void themeFill(QPainter& painter, const QPainterPath& shape, ColorScheme scheme, const ShapeTheme& t) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(t.compositionMode(scheme));
    QPainterPath path = shape;
    // Set on a copy, as the shape is const. With winding fill, overlapping parts that run the same
    // way stay solid, where the odd-even default would cut a hole.
    path.setFillRule(Qt::WindingFill);
    const std::vector<QColor> colors = t.greys(scheme);
    if (t.kind() == ShapeTheme::Kind::normal) {
        if (!colors.empty()) painter.fillPath(path, colors.front());
    } else if (!colors.empty()) {
        // A gradient without stops paints nothing.
        const QRectF box = path.boundingRect();
        QLinearGradient g(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));
        // A single grey needs its own branch, because dividing by size() - 1 would divide by zero.
        if (colors.size() == 1) {
            g.setColorAt(0, colors[0]);
            g.setColorAt(1, colors[0]);
        } else {
            // Three greys land at 0, 0.5 and 1.
            for (size_t i = 0; i < colors.size(); ++i) g.setColorAt(double(i) / double(colors.size() - 1), colors[i]);
        }
        painter.fillPath(path, g);
    }
    painter.restore();
}

}  // namespace pavane
