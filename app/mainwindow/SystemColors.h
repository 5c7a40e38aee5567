#pragma once

// The desktop's named colours as view colours, beside the palette (Oru): each is read at the call
// from the colour scheme in effect (Oru::isLightAppearance()), so it follows the theme by itself.
//
//   painter.setPen(systemRedColor());
//   const auto rows = alternatingContentBackgroundColors();   // Base, AlternateBase
//
// Where a role of the scheme's palette means the same thing, the colour is that role (label →
// WindowText, text background → Base, control accent → Highlight, link → Link, placeholder →
// PlaceholderText, window background → Window, ...), with the label tiers as fractions of the
// label colour; the hues and the rest come from one table of light and dark values. Main thread.

#include <QColor>

#include <vector>

namespace lumbra {

enum class SystemColor {
    text, systemBlue, systemBrown, systemCyan, systemGreen, systemIndigo, systemMint, systemOrange, systemPink,
    systemPurple, systemRed, systemTeal, systemYellow, systemGray, darkGray, lightGray, magenta, label, secondaryLabel,
    tertiaryLabel, quaternaryLabel, placeholderText, selectedText, textBackground, selectedTextBackground,
    keyboardFocusIndicator, unemphasizedSelectedText, unemphasizedSelectedTextBackground, link, separator,
    selectedContentBackground, unemphasizedSelectedContentBackground, selectedMenuItemText, grid, headerText,
    controlAccent, control, controlBackground, controlText, disabledControlText, selectedControl, selectedControlText,
    alternateSelectedControlText, scrubberTexturedBackground, windowBackground, windowFrameText, underPageBackground,
    findHighlight, highlight, shadow,
};

// The colour now, in the scheme in effect.
QColor systemColor(SystemColor color);

inline QColor textColor() { return systemColor(SystemColor::text); }
inline QColor systemBlueColor() { return systemColor(SystemColor::systemBlue); }
inline QColor systemBrownColor() { return systemColor(SystemColor::systemBrown); }
inline QColor systemCyanColor() { return systemColor(SystemColor::systemCyan); }
inline QColor systemGreenColor() { return systemColor(SystemColor::systemGreen); }
inline QColor systemIndigoColor() { return systemColor(SystemColor::systemIndigo); }
inline QColor systemMintColor() { return systemColor(SystemColor::systemMint); }
inline QColor systemOrangeColor() { return systemColor(SystemColor::systemOrange); }
inline QColor systemPinkColor() { return systemColor(SystemColor::systemPink); }
inline QColor systemPurpleColor() { return systemColor(SystemColor::systemPurple); }
inline QColor systemRedColor() { return systemColor(SystemColor::systemRed); }
inline QColor systemTealColor() { return systemColor(SystemColor::systemTeal); }
inline QColor systemYellowColor() { return systemColor(SystemColor::systemYellow); }
inline QColor systemGrayColor() { return systemColor(SystemColor::systemGray); }
inline QColor darkGrayColor() { return systemColor(SystemColor::darkGray); }
inline QColor lightGrayColor() { return systemColor(SystemColor::lightGray); }
inline QColor magentaColor() { return systemColor(SystemColor::magenta); }
inline QColor labelColor() { return systemColor(SystemColor::label); }
inline QColor secondaryLabelColor() { return systemColor(SystemColor::secondaryLabel); }
inline QColor tertiaryLabelColor() { return systemColor(SystemColor::tertiaryLabel); }
inline QColor quaternaryLabelColor() { return systemColor(SystemColor::quaternaryLabel); }
inline QColor placeholderTextColor() { return systemColor(SystemColor::placeholderText); }
inline QColor selectedTextColor() { return systemColor(SystemColor::selectedText); }
inline QColor textBackgroundColor() { return systemColor(SystemColor::textBackground); }
inline QColor selectedTextBackgroundColor() { return systemColor(SystemColor::selectedTextBackground); }
inline QColor keyboardFocusIndicatorColor() { return systemColor(SystemColor::keyboardFocusIndicator); }
inline QColor unemphasizedSelectedTextColor() { return systemColor(SystemColor::unemphasizedSelectedText); }
inline QColor unemphasizedSelectedTextBackgroundColor() { return systemColor(SystemColor::unemphasizedSelectedTextBackground); }
inline QColor linkColor() { return systemColor(SystemColor::link); }
inline QColor separatorColor() { return systemColor(SystemColor::separator); }
inline QColor selectedContentBackgroundColor() { return systemColor(SystemColor::selectedContentBackground); }
inline QColor unemphasizedSelectedContentBackgroundColor() { return systemColor(SystemColor::unemphasizedSelectedContentBackground); }
inline QColor selectedMenuItemTextColor() { return systemColor(SystemColor::selectedMenuItemText); }
inline QColor gridColor() { return systemColor(SystemColor::grid); }
inline QColor headerTextColor() { return systemColor(SystemColor::headerText); }
inline QColor controlAccentColor() { return systemColor(SystemColor::controlAccent); }
inline QColor controlColor() { return systemColor(SystemColor::control); }
inline QColor controlBackgroundColor() { return systemColor(SystemColor::controlBackground); }
inline QColor controlTextColor() { return systemColor(SystemColor::controlText); }
inline QColor disabledControlTextColor() { return systemColor(SystemColor::disabledControlText); }
inline QColor selectedControlColor() { return systemColor(SystemColor::selectedControl); }
inline QColor selectedControlTextColor() { return systemColor(SystemColor::selectedControlText); }
inline QColor alternateSelectedControlTextColor() { return systemColor(SystemColor::alternateSelectedControlText); }
inline QColor scrubberTexturedBackgroundColor() { return systemColor(SystemColor::scrubberTexturedBackground); }
inline QColor windowBackgroundColor() { return systemColor(SystemColor::windowBackground); }
inline QColor windowFrameTextColor() { return systemColor(SystemColor::windowFrameText); }
inline QColor underPageBackgroundColor() { return systemColor(SystemColor::underPageBackground); }
inline QColor findHighlightColor() { return systemColor(SystemColor::findHighlight); }
inline QColor highlightColor() { return systemColor(SystemColor::highlight); }
inline QColor shadowColor() { return systemColor(SystemColor::shadow); }

// The backgrounds of alternating rows, in order: the scheme's Base, then AlternateBase.
std::vector<QColor> alternatingContentBackgroundColors();

}  // namespace lumbra
