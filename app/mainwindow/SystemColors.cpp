/*
 * Resolves a SystemColor to a QColor at each call. systemColor() finds the entry in a fixed table,
 * then either reads a role from the current palette and scales its alpha, or picks the light or
 * dark value by the appearance in effect. No resolved colour is cached, so a caller that stores
 * the result has to ask again after a theme change.
 */
#include "app/mainwindow/SystemColors.h"

#include "app/mainwindow/Oru.h"

#include <QPalette>

#include <optional>

namespace lumbra {

namespace {

// One named colour: a palette role of the scheme (with an alpha applied to it), else a light and
// a dark value.
struct Entry {
    SystemColor color;
    // When set, the role decides the colour and light and dark are ignored; when empty, alpha and
    // group are ignored instead.
    std::optional<QPalette::ColorRole> role;
    // A factor on the role's own alpha, not a replacement for it. Fixed colours carry their
    // transparency in their QColor, as separator does with 26 of 255.
    double alpha;
    QColor light;
    QColor dark;
    // Only disabledControlText departs from Active: it reads ButtonText from the Disabled group,
    // which is what sets it apart from controlText.
    QPalette::ColorGroup group = QPalette::Active;
};

constexpr auto kNoRole = std::nullopt;

const std::vector<Entry>& table() {
    using C = SystemColor;
    using R = QPalette;
    // Built once, on the first call. That is fine across theme changes because it stores roles and
    // constant pairs, not colours read from a palette. The empty braces in role rows are invalid
    // QColors that are never returned.
    static const std::vector<Entry> entries = {
        {C::text, R::Text, 1, {}, {}},
        {C::systemBlue, kNoRole, 1, QColor(0, 122, 255), QColor(10, 132, 255)},
        {C::systemBrown, kNoRole, 1, QColor(162, 132, 94), QColor(172, 142, 104)},
        {C::systemCyan, kNoRole, 1, QColor(50, 173, 230), QColor(100, 210, 255)},
        {C::systemGreen, kNoRole, 1, QColor(52, 199, 89), QColor(48, 209, 88)},
        {C::systemIndigo, kNoRole, 1, QColor(88, 86, 214), QColor(94, 92, 230)},
        {C::systemMint, kNoRole, 1, QColor(0, 199, 190), QColor(99, 230, 226)},
        {C::systemOrange, kNoRole, 1, QColor(255, 149, 0), QColor(255, 159, 10)},
        {C::systemPink, kNoRole, 1, QColor(255, 45, 85), QColor(255, 55, 95)},
        {C::systemPurple, kNoRole, 1, QColor(175, 82, 222), QColor(191, 90, 242)},
        {C::systemRed, kNoRole, 1, QColor(255, 59, 48), QColor(255, 69, 58)},
        {C::systemTeal, kNoRole, 1, QColor(48, 176, 199), QColor(64, 200, 224)},
        {C::systemYellow, kNoRole, 1, QColor(255, 204, 0), QColor(255, 214, 10)},
        {C::systemGray, kNoRole, 1, QColor(142, 142, 147), QColor(152, 152, 157)},
        {C::darkGray, kNoRole, 1, QColor(85, 85, 85), QColor(85, 85, 85)},
        {C::lightGray, kNoRole, 1, QColor(170, 170, 170), QColor(170, 170, 170)},
        {C::magenta, kNoRole, 1, QColor(255, 0, 255), QColor(255, 0, 255)},
        {C::label, R::WindowText, 1, {}, {}},
        {C::secondaryLabel, R::WindowText, 0.5, {}, {}},
        {C::tertiaryLabel, R::WindowText, 0.25, {}, {}},
        {C::quaternaryLabel, R::WindowText, 0.1, {}, {}},
        {C::placeholderText, R::PlaceholderText, 1, {}, {}},
        {C::selectedText, R::HighlightedText, 1, {}, {}},
        {C::textBackground, R::Base, 1, {}, {}},
        {C::selectedTextBackground, R::Highlight, 1, {}, {}},
        {C::keyboardFocusIndicator, R::Highlight, 0.5, {}, {}},
        {C::unemphasizedSelectedText, R::Text, 1, {}, {}},
        {C::unemphasizedSelectedTextBackground, kNoRole, 1, QColor(220, 220, 220), QColor(70, 70, 70)},
        {C::link, R::Link, 1, {}, {}},
        {C::separator, kNoRole, 1, QColor(0, 0, 0, 26), QColor(255, 255, 255, 26)},
        {C::selectedContentBackground, R::Highlight, 1, {}, {}},
        {C::unemphasizedSelectedContentBackground, kNoRole, 1, QColor(220, 220, 220), QColor(70, 70, 70)},
        {C::selectedMenuItemText, R::HighlightedText, 1, {}, {}},
        {C::grid, kNoRole, 1, QColor(230, 230, 230), QColor(26, 26, 26)},
        {C::headerText, R::WindowText, 1, {}, {}},
        {C::controlAccent, R::Highlight, 1, {}, {}},
        {C::control, R::Button, 1, {}, {}},
        {C::controlBackground, R::Base, 1, {}, {}},
        {C::controlText, R::ButtonText, 1, {}, {}},
        {C::disabledControlText, R::ButtonText, 1, {}, {}, QPalette::Disabled},
        {C::selectedControl, R::Highlight, 1, {}, {}},
        {C::selectedControlText, R::HighlightedText, 1, {}, {}},
        {C::alternateSelectedControlText, R::HighlightedText, 1, {}, {}},
        {C::scrubberTexturedBackground, kNoRole, 1, QColor(96, 96, 96), QColor(96, 96, 96)},
        {C::windowBackground, R::Window, 1, {}, {}},
        {C::windowFrameText, R::WindowText, 1, {}, {}},
        {C::underPageBackground, kNoRole, 1, QColor(150, 150, 150, 230), QColor(40, 40, 40)},
        {C::findHighlight, kNoRole, 1, QColor(255, 255, 0), QColor(255, 255, 0)},
        {C::highlight, kNoRole, 1, QColor(255, 255, 255), QColor(180, 180, 180)},
        {C::shadow, kNoRole, 1, QColor(0, 0, 0), QColor(0, 0, 0)},
    };
    return entries;
}

}  // namespace

// Searches the table from the top and returns at the first match, so a second row for the same
// colour would have no effect.
QColor systemColor(SystemColor color) {
    const bool light = Oru::isLightAppearance();
    for (const Entry& e : table()) {
        if (e.color != color) continue;
        if (!e.role) return light ? e.light : e.dark;
        QColor c = Oru::currentPalette().color(e.group, *e.role);
        // With an opaque WindowText, secondaryLabel comes out at 1.0 * 0.5 = 0.5; if the palette's
        // colour already had alpha 0.8, it would be 0.4.
        c.setAlphaF(static_cast<float>(c.alphaF() * e.alpha));
        return c;
    }
    // Reached only for a value without a row, and gives an invalid QColor. A new SystemColor
    // therefore needs a row in table() as well.
    return {};
}

// Reads the palette directly, as AlternateBase has no SystemColor of its own. Both colours come
// from one palette object, so the pair always belongs together.
std::vector<QColor> alternatingContentBackgroundColors() {
    const QPalette palette = Oru::currentPalette();
    return {palette.color(QPalette::Active, QPalette::Base), palette.color(QPalette::Active, QPalette::AlternateBase)};
}

}  // namespace lumbra
