#pragma once

// Light or dark: the two colour schemes a window can be drawn in. Widget-free, so a stored choice
// can be turned into a scheme below the widgets (platform/ui/Appearance follows the desktop's).

namespace platform {

enum class ColorScheme { light, dark };

}  // namespace platform
