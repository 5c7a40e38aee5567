#pragma once

// Moved to "Pavane/controls/theming/Blender.h"; this forward stays only until no include names the old place.
#include "Pavane/controls/theming/Blender.h"
