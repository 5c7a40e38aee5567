#pragma once

// The text engine under the string helpers: Foundation's compare options, searching, comparing,
// replacing and splitting on UTF-8 std::string, over ICU.
//
// Text model (holds for every text helper of the library):
// - Texts are UTF-8. A "character" is a user-perceived character, an extended grapheme cluster
//   (ICU break iterator): an emoji ZWJ sequence, a flag or a letter with its combining marks is
//   one character.
// - A string index (StringIndex) is a byte offset into the UTF-8 text; a StringRange is a pair of
//   them. Indices returned by the engine fall on character boundaries (scalar boundaries for the
//   literal and regular-expression options).
// - Without `literal`, texts compare as canonically equivalent ("é" precomposed equals "e" + U+0301)
//   and a match never splits a character. With `literal`, Unicode scalars are compared as they are.
// - Operations that name UTF-16 units (NSRange, utf16Offset) count UTF-16 code units.
// - An empty target is never found, as in Foundation.

#include "divodizara_export.h"
#include "platform/core/CharacterSet.h"
#include "platform/core/NSRange.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace divodizara {

// Foundation's String.CompareOptions, with its raw values.
enum class CompareOptions : unsigned {
    none = 0,
    caseInsensitive = 1,
    literal = 2,
    backwards = 4,              // searches: the last occurrence
    anchored = 8,               // searches: only at the start (at the end with backwards)
    numeric = 64,               // comparisons: runs of digits compare by value
    diacriticInsensitive = 128,
    widthInsensitive = 256,
    forcedOrdering = 512,       // accepted and ignored
    regularExpression = 1024,   // searches and replacing: the target is an ICU regular expression
};
constexpr CompareOptions operator|(CompareOptions a, CompareOptions b) {
    return static_cast<CompareOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr CompareOptions operator&(CompareOptions a, CompareOptions b) {
    return static_cast<CompareOptions>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
constexpr bool has(CompareOptions options, CompareOptions flag) {
    return (options & flag) != CompareOptions::none;
}

enum class ComparisonResult { orderedAscending = -1, orderedSame = 0, orderedDescending = 1 };

// A byte offset into a UTF-8 text.
using StringIndex = std::size_t;

// The half-open byte range lowerBound ..< upperBound of a UTF-8 text.
struct StringRange {
    StringIndex lowerBound = 0;
    StringIndex upperBound = 0;
    bool empty() const { return lowerBound == upperBound; }
    friend bool operator==(const StringRange&, const StringRange&) = default;
};

// The first occurrence of `target` in `text` (the last one with `backwards`), searched inside
// `range` (the whole text when absent; its bounds must be character boundaries). No locale.
DIVODIZARA_EXPORT std::optional<StringRange> rangeOf(std::string_view text, std::string_view target,
                                                     CompareOptions options = CompareOptions::none,
                                                     std::optional<StringRange> range = std::nullopt);

// Orders two texts without a locale: character by character on their canonical forms (code-unit
// order), honouring caseInsensitive, diacriticInsensitive, widthInsensitive, literal and numeric.
DIVODIZARA_EXPORT ComparisonResult compare(std::string_view a, std::string_view b,
                                           CompareOptions options = CompareOptions::none);

// Every occurrence of `target` replaced, left to right and without overlap (from the end with
// `backwards`; only the first with `anchored`). With `regularExpression` the target is a pattern
// and the replacement a template in which $1 stands for the first group; an invalid pattern leaves
// the text unchanged.
DIVODIZARA_EXPORT std::string replacingOccurrences(std::string_view text, std::string_view target,
                                                   std::string_view replacement,
                                                   CompareOptions options = CompareOptions::none);

// The pieces between occurrences of the separator (found as rangeOf finds it); empty pieces are
// kept; an empty separator gives the text itself.
DIVODIZARA_EXPORT std::vector<std::string> componentsSeparatedBy(std::string_view text, std::string_view separator);
// The pieces between the Unicode scalars that are members of the set; empty pieces are kept.
DIVODIZARA_EXPORT std::vector<std::string> componentsSeparatedBy(std::string_view text,
                                                                 const platform::CharacterSet& separators);

// UTF-16 measures.
DIVODIZARA_EXPORT std::size_t utf16Count(std::string_view text);
// The UTF-16 offset of a byte index (the UTF-16 length of text[0 ..< index]).
DIVODIZARA_EXPORT std::size_t utf16Offset(std::string_view text, StringIndex index);
// The byte range of a UTF-16 range; nothing when the range is NSNotFound, negative, past the end
// or has a bound inside a surrogate pair.
DIVODIZARA_EXPORT std::optional<StringRange> stringRange(std::string_view text, platform::NSRange range);

}  // namespace divodizara
