#pragma once

// Characters of a text by integer position and range, searches that give positions, ranges or the
// text between delimiters, and splitting.
//
// Positions count user-perceived characters from 0 (see StringSearch.h for the text model), except
// NSRange and indexInt, which count UTF-16 code units. Three forms of access:
// - clamped (subscript, substringFrom, first, substringTo): out-of-range bounds are moved to the
//   nearest end of the text;
// - safe (subscriptSafe, subscriptI, getSubstring): answer the empty text or nothing;
// - unchecked (setSubscript with a position, subscriptUnsafe): the caller keeps positions inside
//   the text. Outside it they do not crash: the setter leaves the text as it is and the unchecked
//   subscripts clamp.
// Substrings come back as new std::string values. Searches use the compare options of
// StringSearch.h; indices are byte offsets of the UTF-8 text.
//
// Where two operations differ only in their argument labels, the label joins the name:
// substring(from:) is substringFrom, substring(toFirst:) substringToFirst.

#include "divodizara_export.h"
#include "Divodizara/core/Character.h"
#include "Divodizara/core/IntRange.h"
#include "Divodizara/core/StringSearch.h"
#include "platform/core/NSRange.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace divodizara {

// ---------------------------------------------------------------------------------------------
// Clamped access.

// The character at the position as a one-character text; the empty text outside the text.
DIVODIZARA_EXPORT std::string subscript(std::string_view text, std::ptrdiff_t position);
// Replaces the character at the position with `newValue` (any length). The position must lie
// inside the text; outside it nothing changes.
DIVODIZARA_EXPORT void setSubscript(std::string& text, std::ptrdiff_t position, std::string_view newValue);
// The characters of the range clamped to 0 ... count.
DIVODIZARA_EXPORT std::string subscript(std::string_view text, IntRange range);
// Replaces the characters of the clamped range.
DIVODIZARA_EXPORT void setSubscript(std::string& text, IntRange range, std::string_view newValue);
// The text of a UTF-16 range; the empty text when the range does not convert (see stringRange).
DIVODIZARA_EXPORT std::string subscript(std::string_view text, platform::NSRange range);
// Replaces a UTF-16 range when it converts; otherwise the text stays as it is.
DIVODIZARA_EXPORT void setSubscript(std::string& text, platform::NSRange range, std::string_view newValue);

// The characters from position min(n, count) to the end (a negative n counts as 0).
DIVODIZARA_EXPORT std::string substringFrom(std::string_view text, std::ptrdiff_t n);
// The first n characters: the empty text for a negative n, the whole text for n beyond the count.
DIVODIZARA_EXPORT std::string first(std::string_view text, std::ptrdiff_t n);
// The same as first(text, n).
DIVODIZARA_EXPORT std::string substringTo(std::string_view text, std::ptrdiff_t n);

// ---------------------------------------------------------------------------------------------
// Safe and unchecked ranges.

// Lower bound raised to 0; the empty text when it is not below the count or when the upper bound,
// lowered to the count, is negative; otherwise the characters lower ..< upper.
DIVODIZARA_EXPORT std::string subscriptSafe(std::string_view text, IntRange range);
// The same with the upper bound included and lowered to count - 1.
DIVODIZARA_EXPORT std::string subscriptSafe(std::string_view text, ClosedIntRange range);
// The characters of the range, which must lie inside the text (clamped when it does not).
DIVODIZARA_EXPORT std::string subscriptUnsafe(std::string_view text, IntRange range);
DIVODIZARA_EXPORT std::string subscriptUnsafe(std::string_view text, ClosedIntRange range);
// The character at the position; nothing when the position is not below the count (or negative).
DIVODIZARA_EXPORT std::optional<Character> subscriptI(std::string_view text, std::ptrdiff_t position);

// The characters from `location`, `length` of them, with c the count:
// - nothing when both are negative or when location > c;
// - location + length <= c: the characters location ..< location + length (a negative length
//   gives the empty text);
// - location + length > c: the characters from location to the end.
// A negative location with a non-negative length is outside the contract and gives nothing.
DIVODIZARA_EXPORT std::optional<std::string> getSubstring(std::string_view text, std::ptrdiff_t location,
                                                          std::ptrdiff_t length);
// The same with the range's location and length taken as a character location and count.
DIVODIZARA_EXPORT std::optional<std::string> getSubstring(std::string_view text, platform::NSRange range);

// ---------------------------------------------------------------------------------------------
// Searches.

// The start (end) index of the first occurrence (rangeOf over the whole text, no locale).
DIVODIZARA_EXPORT std::optional<StringIndex> index(std::string_view text, std::string_view of,
                                                   CompareOptions options = CompareOptions::none);
DIVODIZARA_EXPORT std::optional<StringIndex> endIndex(std::string_view text, std::string_view of,
                                                      CompareOptions options = CompareOptions::none);
// The ranges of all occurrences from left to right, without overlap: "aa" in "aaaa" gives two.
DIVODIZARA_EXPORT std::vector<StringRange> ranges(std::string_view text, std::string_view of,
                                                  CompareOptions options = CompareOptions::none);
// The start indices of those ranges.
DIVODIZARA_EXPORT std::vector<StringIndex> indices(std::string_view text, std::string_view of,
                                                   CompareOptions options = CompareOptions::none);

// The UTF-16 offset of the first occurrence of a character or text; nothing when it does not occur.
DIVODIZARA_EXPORT std::optional<std::size_t> indexInt(std::string_view text, const Character& of);
DIVODIZARA_EXPORT std::optional<std::size_t> indexInt(std::string_view text, std::string_view of);
inline std::optional<std::size_t> indexInt(std::string_view text, const std::string& of) {
    return indexInt(text, std::string_view(of));
}
inline std::optional<std::size_t> indexInt(std::string_view text, const char* of) {
    return indexInt(text, std::string_view(of));
}

// The text before the first occurrence of the delimiter; nothing when it does not occur.
DIVODIZARA_EXPORT std::optional<std::string> substringToFirst(std::string_view text, std::string_view toFirst);
// The text after the first occurrence of `between` and before the first occurrence of `and_` that
// follows it; nothing when either is missing.
DIVODIZARA_EXPORT std::optional<std::string> substringBetween(std::string_view text, std::string_view between,
                                                              std::string_view and_);
// The text from the start of the first occurrence of `from` (included) up to the first occurrence
// of `toFirst` searched from that start on. The empty text when `from` does not occur; nothing
// when `toFirst` does not.
DIVODIZARA_EXPORT std::optional<std::string> substringFromToFirst(std::string_view text, std::string_view from,
                                                                  std::string_view toFirst);

// ---------------------------------------------------------------------------------------------
// Splitting.

// The pieces between occurrences of any character of `chars` (as Unicode scalars); empty pieces
// are kept.
DIVODIZARA_EXPORT std::vector<std::string> splitByCharsIn(std::string_view text, std::string_view chars);
// The text split by the first separator, each piece by the second, and so on, in order; empty
// pieces are kept; no separators give the text itself.
DIVODIZARA_EXPORT std::vector<std::string> splitBySeparators(std::string_view text,
                                                             const std::vector<std::string>& separators);

}  // namespace divodizara
