#pragma once

// One user-perceived character (an extended grapheme cluster) as UTF-8 text, and the character
// measures of a text. Two characters are equal when they are canonically equivalent: "é" written
// as one scalar equals "e" followed by U+0301. See StringSearch.h for the text model.

#include "divodizara_export.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace divodizara {

class DIVODIZARA_EXPORT Character {
public:
    // The text is taken as one character; callers pass a single user-perceived character.
    Character(const char* utf8) : utf8_(utf8) {}
    Character(std::string_view utf8) : utf8_(utf8) {}
    Character(std::string utf8) : utf8_(std::move(utf8)) {}
    // The character of one Unicode scalar.
    static Character fromScalar(char32_t scalar);

    const std::string& utf8() const { return utf8_; }

    friend DIVODIZARA_EXPORT bool operator==(const Character& a, const Character& b);

private:
    std::string utf8_;
};

// The character as a one-character text.
inline std::string asString(const Character& character) {
    return character.utf8();
}
// The characters joined into one text.
DIVODIZARA_EXPORT std::string asString(const std::vector<Character>& characters);

// The number of user-perceived characters.
DIVODIZARA_EXPORT std::size_t characterCount(std::string_view text);
// The byte offsets at which the characters start, followed by the text's size: {0} for the empty
// text, {0, 1, 3} for "a" followed by "é".
DIVODIZARA_EXPORT std::vector<std::size_t> characterBoundaries(std::string_view text);
// True when the texts are canonically equivalent.
DIVODIZARA_EXPORT bool canonicallyEquivalent(std::string_view a, std::string_view b);

}  // namespace divodizara
