#pragma once

// Small helpers on texts: tests against lists of texts, dropping and extending, trimming,
// truncation, first-letter capitalisation, replacement, conversions and dotted version numbers.
//
// Counts and positions are in user-perceived characters, and texts compare as canonically
// equivalent (see StringSearch.h). Every helper returns a new value except the four mutating
// capitalisation forms, which change the text in place.
//
// Where two operations differ only in their argument labels, the label joins the name:
// contains(oneOf:) is containsOneOf, isVersion(lessThan:) isVersionLessThan. The repetition
// operators live in this namespace; outside it bring them in with `using divodizara::operator*;`.

#include "divodizara_export.h"
#include "Divodizara/core/Character.h"
#include "Divodizara/core/StringSearch.h"
#include "Divodizara/core/Substrings.h"
#include "platform/core/CharacterSet.h"
#include "platform/core/Data.h"
#include "platform/core/Result.h"

#include <concepts>
#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace divodizara {

// Every member of the whitespace-and-newline set, in increasing code-point order, made once on
// first use: what callers pass to the trimming helpers to trim white space.
DIVODIZARA_EXPORT const std::vector<Character>& whitespaceChars();

// ---------------------------------------------------------------------------------------------
// Tests against lists, each walking the list in order and stopping at the first deciding element.

// The prefix (suffix) test compares characters: "é" precomposed is a prefix of "e" + U+0301 + "x",
// while "e" is not.
DIVODIZARA_EXPORT bool starts(std::string_view text, std::string_view with);
DIVODIZARA_EXPORT bool ends(std::string_view text, std::string_view with);

// True when the text starts (ends) with any text of the list; an empty list gives false.
DIVODIZARA_EXPORT bool hasPrefix(std::string_view text, const std::vector<std::string>& prefixes);
DIVODIZARA_EXPORT bool hasSuffix(std::string_view text, const std::vector<std::string>& suffixes);
DIVODIZARA_EXPORT bool startsWith(std::string_view text, const std::vector<std::string>& oneOf);
DIVODIZARA_EXPORT bool endsWith(std::string_view text, const std::vector<std::string>& oneOf);
// True when the text equals any text of the list; an empty list gives false.
DIVODIZARA_EXPORT bool equalTo(std::string_view text, const std::vector<std::string>& oneOf);
// True when the text contains any text of the list (rangeOf finds it); an empty list gives false.
DIVODIZARA_EXPORT bool containsOneOf(std::string_view text, const std::vector<std::string>& oneOf);
// True when the text contains every text of the list; an empty list gives true.
DIVODIZARA_EXPORT bool containsAllOf(std::string_view text, const std::vector<std::string>& allOf);

// ---------------------------------------------------------------------------------------------
// Dropping, extending and repeating.

// The text without its first n characters. n equal to the count gives the empty text; n greater
// than the count gives "\n", a one-character text holding a line feed. A negative n is outside the
// contract and returns the text unchanged.
DIVODIZARA_EXPORT std::string dropFirstCustom(std::string_view text, std::ptrdiff_t n);
// The text followed by spaces up to `length` characters; a longer text is returned unchanged.
DIVODIZARA_EXPORT std::string force(std::string_view text, std::ptrdiff_t length);
// The text repeated count times (a negative count gives the empty text).
DIVODIZARA_EXPORT std::string operator*(const std::string& text, std::ptrdiff_t count);
DIVODIZARA_EXPORT std::string operator*(std::ptrdiff_t count, const std::string& text);
// The text without the ending when its last characters equal it; otherwise unchanged.
DIVODIZARA_EXPORT std::string removePostfix(std::string_view text, std::string_view ending);
// The text before (after) the first occurrence of the character; the empty text when it does not
// occur.
DIVODIZARA_EXPORT std::string stringBefore(std::string_view text, const Character& character);
DIVODIZARA_EXPORT std::string stringAfter(std::string_view text, const Character& character);

// ---------------------------------------------------------------------------------------------
// Trimming: the longest run of leading (trailing) characters that all occur in the list.

DIVODIZARA_EXPORT std::string trimStart(std::string_view text, const std::vector<Character>& characters);
DIVODIZARA_EXPORT std::string trimStart(std::string_view text, const Character& character);
DIVODIZARA_EXPORT std::string trimEnd(std::string_view text, const std::vector<Character>& characters);
DIVODIZARA_EXPORT std::string trimEnd(std::string_view text, const Character& character);
DIVODIZARA_EXPORT std::string trim(std::string_view text, const std::vector<Character>& characters);
DIVODIZARA_EXPORT std::string trim(std::string_view text, const Character& character);

// ---------------------------------------------------------------------------------------------
// Truncation to `length` characters of the text plus `trailing`. When length is at least the
// count, the text comes back unchanged and trailing is not added. trailing's own length is not
// counted.

// The first `length` characters, then trailing (trailing alone for a negative length).
DIVODIZARA_EXPORT std::string truncEnd(std::string_view text, std::ptrdiff_t length, std::string_view trailing);
// trailing, then the last `length` characters (trailing alone for a negative length).
DIVODIZARA_EXPORT std::string truncStart(std::string_view text, std::ptrdiff_t length, std::string_view trailing);
// The first h characters, trailing, the last h characters, with h = length / 2 rounded toward
// zero: for an odd length the result keeps length - 1 characters of the text; below 2, trailing
// alone.
DIVODIZARA_EXPORT std::string truncCenter(std::string_view text, std::ptrdiff_t length, std::string_view trailing);

// ---------------------------------------------------------------------------------------------
// First-letter capitalisation (Unicode case mapping without a locale; "ß" becomes "SS").

// The first character upper-cased, the rest unchanged.
DIVODIZARA_EXPORT std::string capitalizingFirstLetter(std::string_view text);
DIVODIZARA_EXPORT void capitalizeFirstLetter(std::string& text);
// The first character upper-cased, the rest lower-cased.
DIVODIZARA_EXPORT std::string capitalizingFirstLetterOnly(std::string_view text);
DIVODIZARA_EXPORT void capitalizeFirstLetterOnly(std::string& text);

// ---------------------------------------------------------------------------------------------
// Replacement.

// Every occurrence of `from` replaced by `to`, compared literally (Unicode scalars as they are).
DIVODIZARA_EXPORT std::string withReplacing(std::string_view text, std::string_view from, std::string_view to);
// Every occurrence of every target replaced by `to` with the options, longer targets first (a
// stable sort by decreasing character count), each over the result of the previous one.
DIVODIZARA_EXPORT std::string replacingAllOf(std::string_view text, const std::vector<std::string>& allOf,
                                             std::string_view to, CompareOptions options = CompareOptions::none);
// Every character of the text that occurs in `symbols` replaced by `to` (which may be longer or
// empty); other characters kept in order.
DIVODIZARA_EXPORT std::string replacingAllSymbolsIn(std::string_view text, std::string_view allSymbolsIn,
                                                    std::string_view to);

// ---------------------------------------------------------------------------------------------
// Conversions.

namespace detail {
// Shortest text that reads back as the same number, with ".0" on whole numbers ("3.0", "0.1").
DIVODIZARA_EXPORT std::string describeFloating(double value);

template <class T>
concept Streamable = requires(std::ostream& os, const T& v) { os << v; };
}  // namespace detail

// The value's description: description() where the type has one; "true"/"false"; numbers in
// decimal (floating point with ".0" on whole numbers); texts as they are; else what operator<<
// writes.
template <class T>
std::string asStr(const T& value) {
    if constexpr (requires { { value.description() } -> std::convertible_to<std::string>; }) {
        return value.description();
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_same_v<T, char>) {
        return std::string(1, value);
    } else if constexpr (std::is_integral_v<T>) {
        return std::to_string(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return detail::describeFloating(static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, Character>) {
        return value.utf8();
    } else if constexpr (std::convertible_to<const T&, std::string_view>) {
        return std::string(std::string_view(value));
    } else {
        static_assert(detail::Streamable<T>, "asStr needs description(), a number, a text or operator<<");
        std::ostringstream out;
        out << value;
        return out.str();
    }
}

// The text's UTF-8 bytes; fails with WTF("can't convert string to data: " + text) when the text is
// not valid UTF-8.
DIVODIZARA_EXPORT platform::Result<platform::Data> asData(std::string_view text);

// A substring as a String.
inline std::string asString(std::string_view text) {
    return std::string(text);
}
inline std::string asString(const std::string& text) {
    return text;
}
// The text of a NUL-terminated UTF-8 C string; ill-formed bytes become U+FFFD, a null pointer the
// empty text.
DIVODIZARA_EXPORT std::string asString(const char* cString);

// The text's characters.
DIVODIZARA_EXPORT std::vector<Character> asCharArr(std::string_view text);

// The Unicode scalars of the text that are (are not) members of the set, in order.
DIVODIZARA_EXPORT std::string filterContains(std::string_view text, const platform::CharacterSet& contains);
DIVODIZARA_EXPORT std::string filterNotContains(std::string_view text, const platform::CharacterSet& notContains);

// ---------------------------------------------------------------------------------------------
// Dotted version numbers: split at ".", the shorter padded with "0" components, compared with
// runs of digits by value ("1.2" equals "1.2.0", "1.10" is greater than "1.9").

DIVODIZARA_EXPORT bool isVersionEqualTo(std::string_view version, std::string_view other);
DIVODIZARA_EXPORT bool isVersionGreaterThan(std::string_view version, std::string_view other);
DIVODIZARA_EXPORT bool isVersionGreaterThanOrEqualTo(std::string_view version, std::string_view other);
DIVODIZARA_EXPORT bool isVersionLessThan(std::string_view version, std::string_view other);
DIVODIZARA_EXPORT bool isVersionLessThanOrEqualTo(std::string_view version, std::string_view other);

}  // namespace divodizara
