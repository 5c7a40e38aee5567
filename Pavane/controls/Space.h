#pragma once

// Moved to "Pavane/controls/views/Space.h"; this forward stays only until no include names the old place.
#include "Pavane/controls/views/Space.h"
