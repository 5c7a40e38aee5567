#pragma once

// Moved to "Pavane/controls/buttons/BtnZelStylesSet.h"; this forward stays only until no include names the old place.
#include "Pavane/controls/buttons/BtnZelStylesSet.h"
