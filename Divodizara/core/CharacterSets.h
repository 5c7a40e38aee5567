#pragma once

// The members of a character set as characters.

#include "divodizara_export.h"
#include "Divodizara/core/Character.h"
#include "platform/core/CharacterSet.h"

#include <vector>

namespace divodizara {

// Every member of the set as a one-scalar character, in increasing code-point order (surrogate
// code points are never members). Planes without members are skipped whole, so a set confined to
// the Basic Multilingual Plane costs at most 65,536 membership tests and a set with members in
// every plane about 1.1 million: build such lists once and keep them. This is also the list that
// the array initialiser from a character set gives.
DIVODIZARA_EXPORT std::vector<Character> allCharacters(const platform::CharacterSet& set);

}  // namespace divodizara
