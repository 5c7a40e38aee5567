#pragma once

// The desktop's named system colours the controls draw with where the design names a platform
// colour (green for "on", grey for "off" and disabled plates), light and dark.

#include "pavane_export.h"

#include "Pavane/foundation/Color.h"

namespace pavane {

// Green: (52, 199, 89) light, (48, 209, 88) dark.
PAVANE_EXPORT Color systemGreen();
// Grey: (142, 142, 147) in both schemes.
PAVANE_EXPORT Color systemGray();
// The drawing colour of a colour in a scheme.
PAVANE_EXPORT QColor resolvedIn(const Color& color, ColorScheme scheme);

}  // namespace pavane
