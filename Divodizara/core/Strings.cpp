/*
 * Byte-level, character-level and scalar-level helpers for UTF-8 text: tests against lists,
 * trimming, truncation, capitalisation, replacement, conversions and version ordering. Helpers
 * that count or cut by character split the text with Characters and slice whole grapheme clusters,
 * so lengths and positions are in characters, not bytes. Searching and replacing go through
 * rangeOf and replacingOccurrences, while validation and set filtering walk the bytes with ICU's
 * U8_NEXT. The list forms and single-character forms delegate to one core routine for each job.
 * Results are new strings, apart from the in-place capitalising pair, and the one piece of shared
 * state is a whitespace list built on first use.
 */
#include "Divodizara/core/Strings.h"

#include "Divodizara/core/CharacterSets.h"
#include "Divodizara/core/Errors.h"
#include "Divodizara/core/TextInternals.h"

#include <unicode/locid.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace divodizara {

namespace {

using detail::Characters;

// Membership in a list of characters by canonical equivalence, with the list's canonical forms
// worked out once.
class CharacterList {
public:
    // Keys are stored decomposed, so precomposed "é" and "e" + U+0301 end up as the same bytes and
    // a plain string comparison is enough later.
    explicit CharacterList(const std::vector<Character>& characters) {
        keys_.reserve(characters.size());
        for (const Character& character : characters) keys_.push_back(detail::decomposed(character.utf8()));
    }
    // The argument has to go through the same decomposition as the keys, or equivalent spellings
    // would miss. The lookup is a linear scan, which suits short lists; an empty list contains
    // nothing.
    bool contains(std::string_view character) const {
        const std::string key = detail::decomposed(character);
        return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
    }

private:
    std::vector<std::string> keys_;
};

bool charactersEqual(std::string_view a, std::string_view b) {
    return canonicallyEquivalent(a, b);
}

// The root locale keeps the mapping independent of the user's language: "i" becomes "I" even on a
// Turkish system. The result may be longer than the input, as "ß" becomes "SS".
std::string upperCased(std::string_view text) {
    icu::UnicodeString u = detail::toUnicode(text);
    u.toUpper(icu::Locale::getRoot());
    return detail::toUTF8(u);
}

std::string lowerCased(std::string_view text) {
    icu::UnicodeString u = detail::toUnicode(text);
    u.toLower(icu::Locale::getRoot());
    return detail::toUTF8(u);
}

// An empty text is valid. U8_NEXT moves i past what it read and sets c negative on an ill-formed
// sequence, so the loop advances on each pass and stops at the first error.
bool isValidUTF8(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

// The scalars of the text kept when keep(scalar) holds; ill-formed bytes count as non-members.
template <class Keep>
std::string filterScalars(std::string_view text, Keep&& keep) {
    std::string out;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        // U8_NEXT changes i, so the start is saved first; the original bytes from start to i are
        // then copied rather than re-encoded, which also lets a caller keep ill-formed bytes as
        // they are.
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (keep(c)) out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return out;
}

// Orders dotted versions after giving both the same number of parts. "1.2" against "1.2.0" has 2
// and 3 parts, so the first is padded to "1.2.0" and the two compare equal; without the padding
// the extra ".0" would make them differ.
ComparisonResult compareVersions(std::string_view version, std::string_view other) {
    auto mine = componentsSeparatedBy(version, ".");
    auto theirs = componentsSeparatedBy(other, ".");
    // With equal part counts no padding is needed. The numeric option compares digit runs by
    // value, so "1.10" ranks above "1.9".
    if (mine.size() == theirs.size()) return compare(version, other, CompareOptions::numeric);
    while (mine.size() < theirs.size()) mine.emplace_back("0");
    while (theirs.size() < mine.size()) theirs.emplace_back("0");
    auto joined = [](const std::vector<std::string>& parts) {
        std::string out;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i > 0) out += '.';
            out += parts[i];
        }
        return out;
    };
    return compare(joined(mine), joined(theirs), CompareOptions::numeric);
}

}  // namespace

// Built once, on the first call, and shared by later callers; the static's initialisation is
// thread-safe and the reference stays valid until program exit.
const std::vector<Character>& whitespaceChars() {
    static const std::vector<Character> characters = allCharacters(platform::CharacterSet::whitespacesAndNewlines());
    return characters;
}

// ---------------------------------------------------------------------------------------------
// Tests against lists.

bool starts(std::string_view text, std::string_view with) {
    // Pure ASCII needs no grapheme splitting or normalisation: CR LF is the one pair of ASCII
    // bytes that forms a single character.
    if (detail::isASCII(text) && detail::isASCII(with)) {
        // Byte comparison, except that a prefix may not end between CR and LF (one character).
        if (!text.starts_with(with)) return false;
        const std::size_t n = with.size();
        // The first two tests also guard the indexing: n == 0 would read text[-1] and n ==
        // text.size() would read past the end. For "\r\nabc", the prefix "\r" is refused and
        // "\r\n" is accepted.
        return n == 0 || n == text.size() || !(text[n - 1] == '\r' && text[n] == '\n');
    }
    const Characters chars(text);
    const Characters prefix(with);
    // Keeps chars.at(k) in range below. Counts are compared in characters because equivalent texts
    // can differ in byte length.
    if (prefix.count() > chars.count()) return false;
    for (std::ptrdiff_t k = 0; k < prefix.count(); ++k)
        if (!charactersEqual(chars.at(k), prefix.at(k))) return false;
    return true;
}

// Mirror image of starts: an empty ending matches every text, and a match may not begin at the LF
// of a CR LF pair.
bool ends(std::string_view text, std::string_view with) {
    if (detail::isASCII(text) && detail::isASCII(with)) {
        if (!text.ends_with(with)) return false;
        // p is the byte where the ending begins; the cut is refused when it falls between CR and
        // LF, so "a\r\n" does not end with "\n".
        const std::size_t p = text.size() - with.size();
        return with.empty() || p == 0 || !(text[p - 1] == '\r' && text[p] == '\n');
    }
    const Characters chars(text);
    const Characters suffix(with);
    // Index of the character in the text that lines up with the first one of the suffix: 5
    // characters against a suffix of 2 gives 3. A negative value means the suffix is the longer
    // one.
    const std::ptrdiff_t offset = chars.count() - suffix.count();
    if (offset < 0) return false;
    for (std::ptrdiff_t k = 0; k < suffix.count(); ++k)
        if (!charactersEqual(chars.at(offset + k), suffix.at(k))) return false;
    return true;
}

// False for an empty list, but true for any text when the list holds an empty string, since starts
// accepts an empty prefix.
bool hasPrefix(std::string_view text, const std::vector<std::string>& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& p) { return starts(text, p); });
}

bool hasSuffix(std::string_view text, const std::vector<std::string>& suffixes) {
    return std::any_of(suffixes.begin(), suffixes.end(), [&](const std::string& s) { return ends(text, s); });
}

bool startsWith(std::string_view text, const std::vector<std::string>& oneOf) {
    return hasPrefix(text, oneOf);
}

bool endsWith(std::string_view text, const std::vector<std::string>& oneOf) {
    return hasSuffix(text, oneOf);
}

// Compares whole texts by canonical equivalence, so precomposed and decomposed spellings of the
// same word are equal; case still matters.
bool equalTo(std::string_view text, const std::vector<std::string>& oneOf) {
    return std::any_of(oneOf.begin(), oneOf.end(), [&](const std::string& t) { return canonicallyEquivalent(text, t); });
}

// An empty string in the list never counts as contained, because rangeOf does not find empty
// targets; this differs from hasPrefix and hasSuffix.
bool containsOneOf(std::string_view text, const std::vector<std::string>& oneOf) {
    return std::any_of(oneOf.begin(), oneOf.end(), [&](const std::string& t) { return rangeOf(text, t).has_value(); });
}

// True for an empty list, as there is nothing left to miss; one empty string in the list makes the
// result false.
bool containsAllOf(std::string_view text, const std::vector<std::string>& allOf) {
    return std::all_of(allOf.begin(), allOf.end(), [&](const std::string& t) { return rangeOf(text, t).has_value(); });
}

// ---------------------------------------------------------------------------------------------
// Dropping, extending and repeating.

std::string dropFirstCustom(std::string_view text, std::ptrdiff_t n) {
    // A negative n leaves the text as it is. For "abc", n = 3 gives an empty string, while n = 4
    // goes past the end and gives a single line break, so callers can tell the two apart.
    if (n < 0) return std::string(text);
    const Characters chars(text);
    if (n > chars.count()) return "\n";
    return std::string(chars.slice(n, chars.count()));
}

// Pads on the right with spaces up to length characters and never shortens: "ab" with 5 gets three
// spaces, "abcdef" with 5 comes back unchanged.
std::string force(std::string_view text, std::ptrdiff_t length) {
    std::string out(text);
    const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(characterCount(text));
    if (count < length) out.append(static_cast<std::size_t>(length - count), ' ');
    return out;
}

std::string operator*(const std::string& text, std::ptrdiff_t count) {
    std::string out;
    // Zero and negative counts give an empty string; the check must come before the cast to
    // size_t, which would turn a negative count into a huge reservation.
    if (count <= 0) return out;
    out.reserve(text.size() * static_cast<std::size_t>(count));
    for (std::ptrdiff_t i = 0; i < count; ++i) out += text;
    return out;
}

std::string operator*(std::ptrdiff_t count, const std::string& text) {
    return text * count;
}

std::string removePostfix(std::string_view text, std::string_view ending) {
    if (!ends(text, ending)) return std::string(text);
    const Characters chars(text);
    // The cut is measured in characters, not in ending.size() bytes: ends may have matched a
    // canonically equivalent spelling, such as a 2-byte "é" against a 3-byte "e" + U+0301, and a
    // byte count would then cut in the wrong place.
    const std::ptrdiff_t keep = chars.count() - static_cast<std::ptrdiff_t>(characterCount(ending));
    return std::string(chars.slice(0, keep));
}

// Text up to the first occurrence. An empty result means either that the character is absent or
// that it stands at the very start.
std::string stringBefore(std::string_view text, const Character& character) {
    auto range = rangeOf(text, character.utf8());
    if (!range) return {};
    return std::string(text.substr(0, range->lowerBound));
}

// Text following the first occurrence, so "a.b.c" split at "." gives "b.c". Empty when the
// character is absent or is the last one.
std::string stringAfter(std::string_view text, const Character& character) {
    auto range = rangeOf(text, character.utf8());
    if (!range) return {};
    return std::string(text.substr(range->upperBound));
}

// ---------------------------------------------------------------------------------------------
// Trimming.

std::string trimStart(std::string_view text, const std::vector<Character>& characters) {
    const CharacterList list(characters);
    const Characters chars(text);
    // k ends as the index of the first character to keep; if all are in the list it reaches
    // count() and the slice is empty.
    std::ptrdiff_t k = 0;
    while (k < chars.count() && list.contains(chars.at(k))) ++k;
    return std::string(chars.slice(k, chars.count()));
}

std::string trimStart(std::string_view text, const Character& character) {
    return trimStart(text, std::vector<Character>{character});
}

std::string trimEnd(std::string_view text, const std::vector<Character>& characters) {
    const CharacterList list(characters);
    const Characters chars(text);
    // end is exclusive, so the character tested is at end - 1, and the end > 0 test must come
    // first to stop on an empty or fully trimmed text.
    std::ptrdiff_t end = chars.count();
    while (end > 0 && list.contains(chars.at(end - 1))) --end;
    return std::string(chars.slice(0, end));
}

std::string trimEnd(std::string_view text, const Character& character) {
    return trimEnd(text, std::vector<Character>{character});
}

std::string trim(std::string_view text, const std::vector<Character>& characters) {
    // The temporary returned by trimStart lives until trimEnd has returned its own copy, so
    // passing it on as a view is sound.
    return trimEnd(trimStart(text, characters), characters);
}

std::string trim(std::string_view text, const Character& character) {
    return trim(text, std::vector<Character>{character});
}

// ---------------------------------------------------------------------------------------------
// Truncation.

std::string truncEnd(std::string_view text, std::ptrdiff_t length, std::string_view trailing) {
    const Characters chars(text);
    if (length >= chars.count()) return std::string(text);
    if (length < 0) return std::string(trailing);
    std::string out(chars.slice(0, length));
    out += trailing;
    return out;
}

std::string truncStart(std::string_view text, std::ptrdiff_t length, std::string_view trailing) {
    const Characters chars(text);
    if (length >= chars.count()) return std::string(text);
    if (length < 0) return std::string(trailing);
    std::string out(trailing);
    // Keeps the last length characters: "abcdef" with 2 and "..." gives "...ef". A length of 0
    // gives an empty slice, leaving trailing alone.
    out += chars.slice(chars.count() - length, chars.count());
    return out;
}

std::string truncCenter(std::string_view text, std::ptrdiff_t length, std::string_view trailing) {
    const Characters chars(text);
    if (length >= chars.count()) return std::string(text);
    // Below 2 there is no character for each side, so trailing stands alone; this also covers
    // negative lengths.
    if (length < 2) return std::string(trailing);
    // Integer division keeps both sides equal, so an odd length keeps one character fewer:
    // "abcdefgh" with 5 and "-" gives "ab-gh".
    const std::ptrdiff_t half = length / 2;
    std::string out(chars.slice(0, half));
    out += trailing;
    out += chars.slice(chars.count() - half, chars.count());
    return out;
}

// ---------------------------------------------------------------------------------------------
// Capitalisation.

std::string capitalizingFirstLetter(std::string_view text) {
    const Characters chars(text);
    if (chars.count() == 0) return {};
    // Only the first character is mapped and the rest is copied untouched, so "hELLO" becomes
    // "HELLO". The mapping may add characters: "ßa" becomes "SSa".
    return upperCased(chars.at(0)) + std::string(chars.slice(1, chars.count()));
}

void capitalizeFirstLetter(std::string& text) {
    // The new text is complete before it is assigned, so reading from and writing to the same
    // string do not overlap.
    text = capitalizingFirstLetter(text);
}

std::string capitalizingFirstLetterOnly(std::string_view text) {
    const Characters chars(text);
    if (chars.count() == 0) return {};
    // The rest is the lower-cased text without its first character, which may differ from the
    // lower-cased rest when lower-casing changes the first character's extent.
    const std::string lower = lowerCased(text);
    const Characters lowerChars(lower);
    // The upper-cased head comes from the original text and the tail from the lower-cased one, so
    // "hELLO" becomes "Hello". std::min keeps the slice start within lowerChars even if it were
    // empty.
    return upperCased(chars.at(0)) + std::string(lowerChars.slice(std::min<std::ptrdiff_t>(1, lowerChars.count()), lowerChars.count()));
}

void capitalizeFirstLetterOnly(std::string& text) {
    text = capitalizingFirstLetterOnly(text);
}

// ---------------------------------------------------------------------------------------------
// Replacement.

std::string withReplacing(std::string_view text, std::string_view from, std::string_view to) {
    // The literal option compares scalars as they are, so a precomposed "é" in from does not match
    // "e" + U+0301 in the text.
    return replacingOccurrences(text, from, to, CompareOptions::literal);
}

std::string replacingAllOf(std::string_view text, const std::vector<std::string>& allOf, std::string_view to,
                           CompareOptions options) {
    // Each target is paired with its character count so that sorting does not recount; the
    // pointers refer to the caller's allOf, which outlives this call.
    std::vector<std::pair<std::size_t, const std::string*>> targets;
    targets.reserve(allOf.size());
    for (const std::string& target : allOf) targets.emplace_back(characterCount(target), &target);
    // Longest first, so a short target cannot break up a longer one: with "a" and "ab" replaced by
    // "x", "ab a" becomes "x a" and then "x x". Targets of equal length keep the caller's order.
    std::stable_sort(targets.begin(), targets.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string out(text);
    // Each pass works on the result of the one before, so text inserted from to is searched again
    // for the remaining targets.
    for (const auto& [count, target] : targets) out = replacingOccurrences(out, *target, to, options);
    return out;
}

std::string replacingAllSymbolsIn(std::string_view text, std::string_view allSymbolsIn, std::string_view to) {
    const Characters chars(text);
    std::string out;
    for (std::ptrdiff_t k = 0; k < chars.count(); ++k) {
        const std::string_view character = chars.at(k);
        // allSymbolsIn serves as a set of characters, searched for each character of the text.
        // Neighbouring hits are replaced one by one: "a--b" with "-" and "_" gives "a__b".
        if (rangeOf(allSymbolsIn, character).has_value())
            out += to;
        else
            out += character;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Conversions.

namespace detail {
std::string describeFloating(double value) {
    // NaN and infinities are handled first, since their names hold neither "." nor, for the check
    // below, an "e", and would otherwise get ".0" appended.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    // Without a format or precision, to_chars writes the shortest text that reads back as the same
    // double, independent of the locale.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string out(buffer, ec == std::errc() ? end : buffer);
    // Marks whole numbers as floating point: 1 is written as "1" and becomes "1.0", while "0.5"
    // and "1e+20" stay as they are.
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}
}  // namespace detail

platform::Result<platform::Data> asData(std::string_view text) {
    // Ill-formed UTF-8 is reported through the Result, with the text in the message, rather than
    // repaired as asString does.
    if (!isValidUTF8(text)) return WTF("can't convert string to data: " + std::string(text), 0);
    return platform::Data::fromString(text);
}

std::string asString(const char* cString) {
    // A null pointer has to be caught before the string_view is built, as that constructor reads
    // up to the terminating zero. Null and "" both give an empty string.
    if (cString == nullptr) return {};
    const std::string_view text(cString);
    if (isValidUTF8(text)) return std::string(text);
    std::string out;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        // Each ill-formed sequence, as U8_NEXT delimits it, becomes one U+FFFD, whose UTF-8 form
        // is the three bytes appended here; well-formed scalars are copied unchanged.
        if (c < 0)
            out += "\xEF\xBF\xBD";
        else
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return out;
}

std::vector<Character> asCharArr(std::string_view text) {
    const Characters chars(text);
    std::vector<Character> out;
    out.reserve(static_cast<std::size_t>(chars.count()));
    for (std::ptrdiff_t k = 0; k < chars.count(); ++k) out.emplace_back(chars.at(k));
    return out;
}

std::string filterContains(std::string_view text, const platform::CharacterSet& contains) {
    // The c >= 0 test runs before the cast, so the negative error value never reaches the set, and
    // ill-formed bytes are dropped.
    return filterScalars(text, [&](UChar32 c) { return c >= 0 && contains.contains(static_cast<char32_t>(c)); });
}

// Complement of filterContains: ill-formed bytes are kept here. Both work on scalars, so a
// combining mark can be removed while its base letter stays.
std::string filterNotContains(std::string_view text, const platform::CharacterSet& notContains) {
    return filterScalars(text, [&](UChar32 c) { return c < 0 || !notContains.contains(static_cast<char32_t>(c)); });
}

// ---------------------------------------------------------------------------------------------
// Versions.

bool isVersionEqualTo(std::string_view version, std::string_view other) {
    return compareVersions(version, other) == ComparisonResult::orderedSame;
}

bool isVersionGreaterThan(std::string_view version, std::string_view other) {
    return compareVersions(version, other) == ComparisonResult::orderedDescending;
}

bool isVersionGreaterThanOrEqualTo(std::string_view version, std::string_view other) {
    // Expressed as "not less", so equality after padding counts: "2.0" is greater than or equal to
    // "2".
    return compareVersions(version, other) != ComparisonResult::orderedAscending;
}

bool isVersionLessThan(std::string_view version, std::string_view other) {
    return compareVersions(version, other) == ComparisonResult::orderedAscending;
}

bool isVersionLessThanOrEqualTo(std::string_view version, std::string_view other) {
    return compareVersions(version, other) != ComparisonResult::orderedDescending;
}

}  // namespace divodizara
