/*
 * Expands the header's colour lists a second time, now into function bodies, inside the same
 * namespaces that declare them.
 */
#include "Divodizara/system/Palettes.h"

// The static sits inside the function, so a colour is ready even when another file's static
// initialiser asks for it.
#define DIVODIZARA_PALETTE_DEFINE(name, r, g, b)             \
    const platform::Color& name() {                          \
        static const platform::Color color = platform::Color::channels(r, g, b, 1); \
        return color;                                        \
    }
#define DIVODIZARA_PALETTE_DEFINE_ALIAS(name, shade) \
    const platform::Color& name() { return shade(); }

namespace divodizara {
namespace Social {
DIVODIZARA_SOCIAL_COLORS(DIVODIZARA_PALETTE_DEFINE)
}
namespace Material {
DIVODIZARA_MATERIAL_COLORS(DIVODIZARA_PALETTE_DEFINE)
DIVODIZARA_MATERIAL_HUES(DIVODIZARA_PALETTE_DEFINE_ALIAS)
}  // namespace Material
namespace CSS {
DIVODIZARA_CSS_COLORS(DIVODIZARA_PALETTE_DEFINE)
}
namespace FlatUI {
DIVODIZARA_FLATUI_COLORS(DIVODIZARA_PALETTE_DEFINE)
}
}  // namespace divodizara
