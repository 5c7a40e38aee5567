/*
 * Builds characters from scalars, and counts and compares texts through the grapheme boundaries
 * and canonical decompositions that the detail helpers compute.
 */
#include "Divodizara/core/Character.h"

#include "Divodizara/core/TextInternals.h"

#include <unicode/utf8.h>

namespace divodizara {

Character Character::fromScalar(char32_t scalar) {
    const bool valid = scalar <= 0x10FFFF && !(scalar >= 0xD800 && scalar <= 0xDFFF);
    // Surrogates and values above 0x10FFFF become U+FFFD, because the unsafe append below checks
    // nothing: 0xD800 gives the bytes EF BF BD.
    const auto c = static_cast<UChar32>(valid ? scalar : 0xFFFD);
    char bytes[U8_MAX_LENGTH];
    int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, c);
    return Character(std::string(bytes, static_cast<std::size_t>(length)));
}

bool operator==(const Character& a, const Character& b) {
    return canonicallyEquivalent(a.utf8_, b.utf8_);
}

std::string asString(const std::vector<Character>& characters) {
    std::string out;
    for (const Character& character : characters) out += character.utf8();
    return out;
}

std::size_t characterCount(std::string_view text) {
    // The boundary list ends with the text's size, so it has one entry more than there are
    // characters: {0, 1, 3} counts 2.
    return detail::graphemeBoundaries(text).size() - 1;
}

std::vector<std::size_t> characterBoundaries(std::string_view text) {
    return detail::graphemeBoundaries(text);
}

bool canonicallyEquivalent(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // ASCII texts are their own canonical forms; anything else is compared decomposed (some
    // non-ASCII scalars, such as the Kelvin sign, decompose to ASCII).
    if (detail::isASCII(a) && detail::isASCII(b)) return false;
    return detail::decomposed(a) == detail::decomposed(b);
}

}  // namespace divodizara
