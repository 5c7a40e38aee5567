/*
 * Defines the system green as a light and dark pair and the grey as one colour, and resolves
 * colours for a scheme.
 */
#include "Pavane/controls/theming/SystemColors.h"

namespace pavane {

Color systemGreen() { return dynamicColor(QColor(52, 199, 89), QColor(48, 209, 88)); }

Color systemGray() { return Color(142 / 255.0, 142 / 255.0, 147 / 255.0); }

QColor resolvedIn(const Color& color, ColorScheme scheme) {
    return color.resolved(Appearance(scheme == ColorScheme::dark ? Appearance::darkAqua : Appearance::aqua));
}

}  // namespace pavane
