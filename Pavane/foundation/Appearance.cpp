/*
 * Classifies appearances as light or dark, by exact name or, for a widget, by how light its
 * palette's window colour is.
 */
#include "Pavane/foundation/Appearance.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace pavane {

bool Appearance::isDarkMode() const {
    return name_ == darkAqua || name_ == vibrantDark || name_ == accessibilityHighContrastDarkAqua ||
           name_ == accessibilityHighContrastVibrantDark;
}

Appearance Appearance::of(const QWidget* widget) {
    const QPalette palette = widget ? widget->palette() : QGuiApplication::palette();
    // Lightness runs from 0 to 255, so 127 is dark and 128 is light.
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    return Appearance(dark ? darkAqua : aqua);
}

ColorScheme colorSchemeOf(const QWidget* widget) {
    return Appearance::of(widget).isDarkMode() ? ColorScheme::dark : ColorScheme::light;
}

}  // namespace pavane
