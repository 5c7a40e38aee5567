#pragma once

// Moved to "Pavane/controls/buttons/StyledButton.h"; this forward stays only until no include names the old place.
#include "Pavane/controls/buttons/StyledButton.h"
