/*
 * Lists a set's members by testing the code points of the planes that have any.
 */
#include "Divodizara/core/CharacterSets.h"

namespace divodizara {

std::vector<Character> allCharacters(const platform::CharacterSet& set) {
    std::vector<Character> characters;
    for (int plane = 0; plane <= 16; ++plane) {
        if (!set.hasMember(plane)) continue;
        const char32_t first = static_cast<char32_t>(plane) << 16;
        for (char32_t scalar = first; scalar <= first + 0xFFFF; ++scalar) {
            // A surrogate must not reach fromScalar, which would turn it into U+FFFD.
            if (scalar >= 0xD800 && scalar <= 0xDFFF) continue;
            if (set.contains(scalar)) characters.push_back(Character::fromScalar(scalar));
        }
    }
    return characters;
}

}  // namespace divodizara
