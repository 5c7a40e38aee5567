/*
 * Reads, replaces, finds and splits pieces of a UTF-8 text whose callers count in characters,
 * UTF-16 units or byte indices. Functions that take character positions build a detail::Characters
 * over the text, bring the positions within 0 ... count, and only then turn them into bytes.
 * Searches go through rangeOf or detail::TextSearch, whose byte ranges cut the text directly, with
 * no character count. Nothing is kept between calls, so each call with character positions
 * measures its text anew. Getters return copies, while the setSubscript forms edit the caller's
 * string.
 */
#include "Divodizara/core/Substrings.h"

#include "Divodizara/core/TextInternals.h"

#include <algorithm>
#include <cstdint>

namespace divodizara {

namespace {

// The range clamped to 0 ... count, never inverted.
IntRange clamped(const detail::Characters& chars, IntRange range) {
    // Both bounds are clamped on their own, so a range wholly outside collapses to an empty one at
    // the nearest end: with 3 characters, 5 ..< 9 becomes 3 ..< 3.
    const std::ptrdiff_t lower = std::clamp<std::ptrdiff_t>(range.lowerBound, 0, chars.count());
    const std::ptrdiff_t upper = std::clamp<std::ptrdiff_t>(range.upperBound, 0, chars.count());
    // An inverted range becomes empty at its lower bound: 4 ..< 2 in five characters gives 4 ..<
    // 4. Callers rely on lower <= upper when they slice or subtract offsets.
    return {lower, std::max(lower, upper)};
}

// Expects character positions already ordered and within 0 ... count; every caller clamps or tests
// them first.
std::string sliced(const detail::Characters& chars, std::ptrdiff_t lower, std::ptrdiff_t upper) {
    return std::string(chars.slice(lower, upper));
}

// Offsets are bytes and `from` must not exceed `to`, because the unsigned difference would wrap to
// a huge length.
void replaceBytes(std::string& text, std::size_t from, std::size_t to, std::string_view newValue) {
    text.replace(from, to - from, newValue);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Clamped access.

std::string subscript(std::string_view text, std::ptrdiff_t position) {
    // The largest position is answered here because position + 1 below would overflow, which is
    // undefined for signed integers.
    if (position == PTRDIFF_MAX) return {};
    // Clamping handles positions outside the text: -1 gives -1 ..< 0, which becomes 0 ..< 0, and
    // count gives an empty range at the end.
    return subscript(text, IntRange{position, position + 1});
}

void setSubscript(std::string& text, std::ptrdiff_t position, std::string_view newValue) {
    const detail::Characters chars(text);
    // A position equal to the count is refused too, so this form cannot append; the range form
    // can.
    if (position < 0 || position >= chars.count()) return;
    // Both offsets are computed before the edit, as replacing bytes shifts everything after them.
    // For the last character, position + 1 is the count, whose offset is the end of the text.
    replaceBytes(text, chars.offset(position), chars.offset(position + 1), newValue);
}

std::string subscript(std::string_view text, IntRange range) {
    const detail::Characters chars(text);
    const IntRange r = clamped(chars, range);
    return sliced(chars, r.lowerBound, r.upperBound);
}

void setSubscript(std::string& text, IntRange range, std::string_view newValue) {
    const detail::Characters chars(text);
    const IntRange r = clamped(chars, range);
    // An empty clamped range replaces nothing and so inserts: on "abc", 1 ..< 1 inserts before "b"
    // and 9 ..< 9 appends.
    replaceBytes(text, chars.offset(r.lowerBound), chars.offset(r.upperBound), newValue);
}

std::string subscript(std::string_view text, platform::NSRange range) {
    // The UTF-16 range is converted straight to bytes rather than clamped, so a range that does
    // not convert yields nothing instead of a shortened piece.
    const auto bytes = stringRange(text, range);
    if (!bytes) return {};
    return std::string(text.substr(bytes->lowerBound, bytes->upperBound - bytes->lowerBound));
}

void setSubscript(std::string& text, platform::NSRange range, std::string_view newValue) {
    const auto bytes = stringRange(text, range);
    if (!bytes) return;
    replaceBytes(text, bytes->lowerBound, bytes->upperBound, newValue);
}

std::string substringFrom(std::string_view text, std::ptrdiff_t n) {
    const detail::Characters chars(text);
    // Clamping n to the count makes a start past the end an empty slice: n = 7 on "abc" slices 3
    // ..< 3.
    const std::ptrdiff_t start = std::clamp<std::ptrdiff_t>(n, 0, chars.count());
    return sliced(chars, start, chars.count());
}

std::string first(std::string_view text, std::ptrdiff_t n) {
    const detail::Characters chars(text);
    return sliced(chars, 0, std::clamp<std::ptrdiff_t>(n, 0, chars.count()));
}

std::string substringTo(std::string_view text, std::ptrdiff_t n) {
    return first(text, n);
}

// ---------------------------------------------------------------------------------------------
// Safe and unchecked ranges.

std::string subscriptSafe(std::string_view text, IntRange range) {
    const detail::Characters chars(text);
    const std::ptrdiff_t lower = std::max<std::ptrdiff_t>(range.lowerBound, 0);
    const std::ptrdiff_t upper = std::min(range.upperBound, chars.count());
    // The first test also covers the empty text, where lower is 0 and the count is 0. The last one
    // catches inverted ranges, which must not reach the slice.
    if (lower >= chars.count() || upper < 0 || upper < lower) return {};
    return sliced(chars, lower, upper);
}

std::string subscriptSafe(std::string_view text, ClosedIntRange range) {
    const detail::Characters chars(text);
    const std::ptrdiff_t lower = std::max<std::ptrdiff_t>(range.lowerBound, 0);
    // The last valid included position is count - 1, so upper + 1 below cannot overflow. On "abc",
    // 1 ... 9 becomes 1 ... 2 and slices 1 ..< 3, giving "bc".
    const std::ptrdiff_t upper = std::min(range.upperBound, chars.count() - 1);
    if (lower >= chars.count() || upper < 0 || upper < lower) return {};
    return sliced(chars, lower, upper + 1);
}

std::string subscriptUnsafe(std::string_view text, IntRange range) {
    return subscript(text, range);
}

std::string subscriptUnsafe(std::string_view text, ClosedIntRange range) {
    // Adding 1 to this bound would overflow. Passing it on as an excluded bound loses nothing,
    // since clamping lowers it to the count anyway.
    if (range.upperBound == PTRDIFF_MAX) return subscript(text, IntRange{range.lowerBound, range.upperBound});
    return subscript(text, IntRange{range.lowerBound, range.upperBound + 1});
}

std::optional<Character> subscriptI(std::string_view text, std::ptrdiff_t position) {
    const detail::Characters chars(text);
    // This test comes before position + 1 is formed, so even the largest position cannot overflow.
    if (position < 0 || position >= chars.count()) return std::nullopt;
    return Character(sliced(chars, position, position + 1));
}

std::optional<std::string> getSubstring(std::string_view text, std::ptrdiff_t location, std::ptrdiff_t length) {
    const detail::Characters chars(text);
    const std::ptrdiff_t c = chars.count();
    if (location < 0 && length < 0) return std::nullopt;
    // A location equal to the count passes and gives an empty text, not nothing.
    if (location > c || location < 0) return std::nullopt;
    // location + length cannot overflow here: location is at most the count.
    if (length <= c - location) {
        // Dropping (c - location - length) characters from the end; a negative length drops them all.
        return length < 0 ? std::string() : sliced(chars, location, location + length);
    }
    // More was asked for than remains: on "hello", location 3 and length 10 give "lo".
    return sliced(chars, location, c);
}

std::optional<std::string> getSubstring(std::string_view text, platform::NSRange range) {
    return getSubstring(text, range.location, range.length);
}

// ---------------------------------------------------------------------------------------------
// Searches.

std::optional<StringIndex> index(std::string_view text, std::string_view of, CompareOptions options) {
    auto range = rangeOf(text, of, options);
    if (!range) return std::nullopt;
    return range->lowerBound;
}

std::optional<StringIndex> endIndex(std::string_view text, std::string_view of, CompareOptions options) {
    auto range = rangeOf(text, of, options);
    if (!range) return std::nullopt;
    return range->upperBound;
}

std::vector<StringRange> ranges(std::string_view text, std::string_view of, CompareOptions options) {
    const detail::TextSearch search(text, of, options);
    std::vector<StringRange> found;
    std::size_t start = 0;
    // Each search resumes where the last match ended: "aa" in "aaaa" matches bytes 0 ..< 2, then 2
    // ..< 4, and the loop stops at 4. An empty text never enters the loop, so even an empty search
    // text finds nothing in it.
    while (start < text.size()) {
        auto range = search.find(start, text.size());
        if (!range) break;
        found.push_back(*range);
        // An empty match moves on by one character, so the loop always ends.
        start = range->empty() ? search.nextBoundary(range->lowerBound) : range->upperBound;
    }
    return found;
}

std::vector<StringIndex> indices(std::string_view text, std::string_view of, CompareOptions options) {
    std::vector<StringIndex> out;
    for (const StringRange& range : ranges(text, of, options)) out.push_back(range.lowerBound);
    return out;
}

std::optional<std::size_t> indexInt(std::string_view text, const Character& of) {
    return indexInt(text, std::string_view(of.utf8()));
}

std::optional<std::size_t> indexInt(std::string_view text, std::string_view of) {
    auto range = rangeOf(text, of);
    if (!range) return std::nullopt;
    // The match is a byte index and has to be converted: in "éx" with a precomposed "é", "x" is at
    // byte 2 but at UTF-16 offset 1.
    return utf16Offset(text, range->lowerBound);
}

std::optional<std::string> substringToFirst(std::string_view text, std::string_view toFirst) {
    auto range = rangeOf(text, toFirst);
    if (!range) return std::nullopt;
    return std::string(text.substr(0, range->lowerBound));
}

std::optional<std::string> substringBetween(std::string_view text, std::string_view between, std::string_view and_) {
    auto opening = rangeOf(text, between);
    if (!opening) return std::nullopt;
    // Searching from the end of the opening match lets both delimiters be the same: "a|b|c"
    // between "|" and "|" gives "b".
    auto closing = rangeOf(text, and_, CompareOptions::none, StringRange{opening->upperBound, text.size()});
    if (!closing) return std::nullopt;
    return std::string(text.substr(opening->upperBound, closing->lowerBound - opening->upperBound));
}

std::optional<std::string> substringFromToFirst(std::string_view text, std::string_view from, std::string_view toFirst) {
    auto opening = rangeOf(text, from);
    if (!opening) return std::string();
    // The search starts at the opening match itself, not after it, so when `toFirst` equals `from`
    // it matches there and the result is empty. "a[b]c" from "[" to "]" gives "[b".
    auto closing = rangeOf(text, toFirst, CompareOptions::none, StringRange{opening->lowerBound, text.size()});
    if (!closing) return std::nullopt;
    return std::string(text.substr(opening->lowerBound, closing->lowerBound - opening->lowerBound));
}

// ---------------------------------------------------------------------------------------------
// Splitting.

std::vector<std::string> splitByCharsIn(std::string_view text, std::string_view chars) {
    // All the characters form one set, so their order does not matter, unlike the separators in
    // splitBySeparators.
    return componentsSeparatedBy(text, platform::CharacterSet::characters(chars));
}

std::vector<std::string> splitBySeparators(std::string_view text, const std::vector<std::string>& separators) {
    std::vector<std::string> pieces{std::string(text)};
    // Order matters when separators overlap: "a--b" split by "-" then "--" gives "a", "", "b",
    // while "--" first gives "a", "b".
    for (const std::string& separator : separators) {
        std::vector<std::string> next;
        for (const std::string& piece : pieces) {
            auto parts = componentsSeparatedBy(piece, separator);
            // Parts are appended in the order of their pieces, which keeps the result in text
            // order.
            next.insert(next.end(), std::make_move_iterator(parts.begin()), std::make_move_iterator(parts.end()));
        }
        pieces = std::move(next);
    }
    return pieces;
}

}  // namespace divodizara
