/*
 * Searches, compares, replaces and splits UTF-8 text under a set of compare options, with
 * positions given as byte offsets. A TextSearch picks one strategy when it is built, prepares what
 * that strategy needs, and then answers find calls over byte windows. Searching, plain replacing
 * and splitting by a string run on it, while compare builds the same kind of per-character keys
 * itself. The last functions convert between byte offsets and UTF-16 offsets.
 */
#include "Divodizara/core/StringSearch.h"

#include "Divodizara/core/TextInternals.h"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace divodizara {
namespace detail {

namespace {

// Marks a missing offset in the index tables and a failed match in the unit search.
constexpr std::size_t npos = std::numeric_limits<std::size_t>::max();

// ICU owns the instance, so it must not be deleted. The static keeps the pointer from the first
// call.
const icu::Normalizer2* nfdNormalizer() {
    UErrorCode status = U_ZERO_ERROR;
    static const icu::Normalizer2* instance = icu::Normalizer2::getNFDInstance(status);
    return instance;
}

// Compatibility decompositions, which include the ordinary forms of full-width and half-width
// characters.
const icu::Normalizer2* nfkdNormalizer() {
    UErrorCode status = U_ZERO_ERROR;
    static const icu::Normalizer2* instance = icu::Normalizer2::getNFKDInstance(status);
    return instance;
}

// Gives the text back unnormalised when ICU reports an error, so a comparison still has a key.
icu::UnicodeString normalizedNFD(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = nfdNormalizer()->normalize(text, status);
    return U_SUCCESS(status) ? out : text;
}

// Full-width and half-width forms become their ordinary forms.
icu::UnicodeString foldedWidth(const icu::UnicodeString& text) {
    icu::UnicodeString out;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        // Only wide and narrow decompositions are applied, as full NFKD would rewrite other
        // characters too: U+FF21 becomes A, while the ligature U+FB01 stays.
        const int type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
        icu::UnicodeString mapped;
        if ((type == U_DT_WIDE || type == U_DT_NARROW) && nfkdNormalizer()->getDecomposition(c, mapped))
            out.append(mapped);
        else
            out.append(c);
    }
    return out;
}

// Expects NFD, because a precomposed letter holds its accent inside one scalar: U+00E9 stays as it
// is, but e followed by U+0301 becomes e.
icu::UnicodeString withoutNonspacingMarks(const icu::UnicodeString& text) {
    icu::UnicodeString out;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        if (u_charType(c) != U_NON_SPACING_MARK) out.append(c);
    }
    return out;
}

// Independent of the locale, unlike std::tolower.
char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// Bytes are read as unsigned because plain char may be signed, and 0xC3 would then be negative and
// pass the test. Empty text counts as ASCII.
bool isASCII(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// Ill-formed bytes become U+FFFD instead of failing the call; the regex offset tables count on
// that.
icu::UnicodeString toUnicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The start of each scalar plus the end of the text, so n scalars give n + 1 entries and two
// neighbours bound one piece: "a" followed by U+00E9 gives 0, 1, 3. An ill-formed sequence is a
// piece of its own. Empty text gives just 0.
std::vector<std::size_t> scalarBoundaries(std::string_view text) {
    std::vector<std::size_t> boundaries;
    boundaries.reserve(text.size() + 1);
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        boundaries.push_back(static_cast<std::size_t>(i));
        UChar32 c;
        U8_NEXT(s, i, length, c);
        (void)c;
    }
    boundaries.push_back(text.size());
    return boundaries;
}

// Laid out like scalarBoundaries, but for user-perceived characters: e, U+0301, x gives 0, 3, 4.
// Where ICU cannot make or set up an iterator, scalar boundaries stand in.
std::vector<std::size_t> graphemeBoundaries(std::string_view text) {
    std::vector<std::size_t> boundaries{0};
    if (text.empty()) return boundaries;
    if (isASCII(text)) {
        // Every ASCII byte is a character of its own, except that CR LF is one character.
        boundaries.reserve(text.size() + 1);
        for (std::size_t i = 1; i < text.size(); ++i)
            if (!(text[i - 1] == '\r' && text[i] == '\n')) boundaries.push_back(i);
        boundaries.push_back(text.size());
        return boundaries;
    }

    // Making a break iterator costs far more than using one, so each thread keeps its own.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    // Null when this thread's one attempt to make the iterator failed; it is not tried again.
    if (!iterator) return scalarBoundaries(text);

    UErrorCode status = U_ZERO_ERROR;
    // The UText refers to the caller's bytes without copying them, so it is opened anew for each
    // call.
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        utext_close(utext);
        return scalarBoundaries(text);
    }
    iterator->setText(utext, status);
    if (U_FAILURE(status)) {
        utext_close(utext);
        return scalarBoundaries(text);
    }
    boundaries.clear();
    // On UTF-8 text the iterator's positions are byte offsets.
    for (int32_t p = iterator->first(); p != icu::BreakIterator::DONE; p = iterator->next())
        boundaries.push_back(static_cast<std::size_t>(p));
    // setText made a shallow clone, so this UText can be closed. The clone still points at the
    // caller's bytes, but the next call replaces it before iterating.
    utext_close(utext);
    // Callers take the last entry as the end of the text, so it is added if the iteration stopped
    // short.
    if (boundaries.empty() || boundaries.back() != text.size()) boundaries.push_back(text.size());
    return boundaries;
}

// NFD straight from UTF-8 to UTF-8. ASCII and text already in NFD are copied unchanged, and a
// failed normalisation gives the input back as well.
std::string decomposed(std::string_view text) {
    if (isASCII(text)) return std::string(text);
    const icu::Normalizer2* nfd = nfdNormalizer();
    UErrorCode status = U_ZERO_ERROR;
    const icu::StringPiece piece(text.data(), static_cast<int32_t>(text.size()));
    if (nfd->isNormalizedUTF8(piece, status) && U_SUCCESS(status)) return std::string(text);
    // The check above may have left an error here, and ICU functions return at once when handed a
    // failing status.
    status = U_ZERO_ERROR;
    std::string out;
    icu::StringByteSink<std::string> sink(&out);
    nfd->normalizeUTF8(0, piece, sink, nullptr, status);
    if (U_FAILURE(status)) return std::string(text);
    return out;
}

// Two pieces count as equal when their keys are equal. The order of steps matters: marks can be
// removed only after NFD has split them from their letters. With diacriticInsensitive and
// caseInsensitive, U+00C9 becomes E plus U+0301, then E, then e.
icu::UnicodeString comparisonKey(std::string_view piece, CompareOptions options) {
    const bool literal = has(options, CompareOptions::literal);
    // ASCII is its own NFD and has no marks or width variants, so case folding is the one step
    // that can change it.
    if (isASCII(piece)) {
        icu::UnicodeString key = icu::UnicodeString::fromUTF8(icu::StringPiece(piece.data(), static_cast<int32_t>(piece.size())));
        if (has(options, CompareOptions::caseInsensitive)) key.foldCase();
        return key;
    }
    icu::UnicodeString key = toUnicode(piece);
    if (has(options, CompareOptions::widthInsensitive)) key = foldedWidth(key);
    // A literal comparison keeps composed and decomposed spellings apart, unless marks are to be
    // removed, which needs them split off.
    if (!literal || has(options, CompareOptions::diacriticInsensitive)) key = normalizedNFD(key);
    if (has(options, CompareOptions::diacriticInsensitive)) key = withoutNonspacingMarks(key);
    if (has(options, CompareOptions::caseInsensitive)) {
        key.foldCase();
        // Case folding does not preserve NFD, so the key is normalised again to keep canonically
        // equal pieces equal.
        if (!literal) key = normalizedNFD(key);
    }
    return key;
}

// ---------------------------------------------------------------------------------------------

namespace {

// One character of the text, or one scalar in a literal search, as the byte range [begin, end) and
// the key it is compared by. Units stand in text order, which the binary searches need.
struct Unit {
    std::size_t begin = 0;
    std::size_t end = 0;
    icu::UnicodeString key;
};

// How find works: nothing for a target that cannot match, bytes for exact comparison, ascii for
// bytes with case and CR LF rules, units for comparison by key, regex for ICU patterns.
enum class SearchMode { nothing, bytes, ascii, units, regex };

}  // namespace

// Filled by the TextSearch constructor and only read by the searches, so one object can serve many
// windows.
struct TextSearch::Impl {
    // A view, so the searched text must outlive the TextSearch; the target is copied.
    std::string_view text;
    std::string target;
    CompareOptions options = CompareOptions::none;
    SearchMode mode = SearchMode::nothing;

    // units
    std::vector<Unit> units;
    // The keys of the target's units joined together; a match may divide them differently from the
    // target's own units.
    icu::UnicodeString targetKey;

    // regex
    std::unique_ptr<icu::RegexPattern> pattern;
    // ICU's matcher keeps a reference to this string instead of copying it, so it is stored beside
    // the pattern.
    icu::UnicodeString utf16Text;
    // Both tables end with an entry for the end of the text. For "a" followed by U+1F600, this one
    // holds 0, 1, npos, 5 and the other 0, 1, npos, npos, npos, 3.
    std::vector<std::size_t> byteOfUnit16;   // UTF-16 offset → byte offset (npos inside a pair)
    std::vector<std::size_t> unit16OfByte;   // byte offset → UTF-16 offset (npos inside a scalar)

    bool backwards() const { return has(options, CompareOptions::backwards); }
    bool anchored() const { return has(options, CompareOptions::anchored); }
    bool literal() const { return has(options, CompareOptions::literal); }

    // False only between the CR and LF of a pair, which form one character. A plain search for LF
    // in "a\r\nb" therefore finds nothing, while a literal one finds it.
    bool asciiBoundary(std::size_t q) const {
        return literal() || q == 0 || q >= text.size() || !(text[q - 1] == '\r' && text[q] == '\n');
    }

    // The caller ensures that p + target.size() stays within the text. Both ends are tested, so
    // neither half of a CR LF matches alone.
    bool asciiMatchAt(std::size_t p) const {
        const bool fold = has(options, CompareOptions::caseInsensitive);
        for (std::size_t k = 0; k < target.size(); ++k) {
            const char a = text[p + k];
            const char b = target[k];
            if (fold ? asciiLower(a) != asciiLower(b) : a != b) return false;
        }
        return asciiBoundary(p) && asciiBoundary(p + target.size());
    }

    std::optional<StringRange> findASCII(std::size_t from, std::size_t to) const {
        const std::size_t n = target.size();
        // Offsets are unsigned, so to - from means something only once to < from is ruled out, and
        // n must fit before lastStart is computed.
        if (to < from || to - from < n) return std::nullopt;
        const std::size_t lastStart = to - n;
        if (backwards()) {
            // Tries lastStart down to from, both included. Comparing before the decrement stops p
            // from wrapping at 0: with from 0 and lastStart 2 it tries 2, 1, 0.
            for (std::size_t p = lastStart + 1; p-- > from;) {
                if (asciiMatchAt(p)) return StringRange{p, p + n};
                // An anchored search has one candidate: the last start when going backwards, the
                // first otherwise.
                if (anchored()) break;
            }
        } else {
            for (std::size_t p = from; p <= lastStart; ++p) {
                if (asciiMatchAt(p)) return StringRange{p, p + n};
                if (anchored()) break;
            }
        }
        return std::nullopt;
    }

    std::optional<StringRange> findBytes(std::size_t from, std::size_t to) const {
        const std::string_view window = text.substr(from, to - from);
        if (anchored()) {
            if (backwards() ? window.ends_with(target) : window.starts_with(target)) {
                const std::size_t p = backwards() ? to - target.size() : from;
                return StringRange{p, p + target.size()};
            }
            return std::nullopt;
        }
        const std::size_t hit = backwards() ? window.rfind(target) : window.find(target);
        if (hit == std::string_view::npos) return std::nullopt;
        // The hit counts from the window's start: from 4, hit 2 and a 3-byte target give 6 to 9.
        return StringRange{from + hit, from + hit + target.size()};
    }

    // The unit index just past a match of the target that starts at unit i, or npos.
    std::size_t matchUnitsAt(std::size_t i, std::size_t hi) const {
        // A key can be empty, as for a lone accent under diacriticInsensitive. Such a unit cannot
        // start a match, but inside one it is passed over.
        if (units[i].key.isEmpty()) return npos;
        const int32_t total = targetKey.length();
        int32_t pos = 0;
        std::size_t j = i;
        while (j < hi && pos < total) {
            const icu::UnicodeString& key = units[j].key;
            // A unit's whole key must fit in what is left of the target, so matches end on unit
            // borders. Target "e" does not match an accented e unless marks are ignored, since
            // that key is longer.
            if (key.length() > total - pos || targetKey.compare(pos, key.length(), key) != 0) break;
            pos += key.length();
            ++j;
        }
        return pos == total ? j : npos;
    }

    std::optional<StringRange> findUnits(std::size_t from, std::size_t to) const {
        auto byBegin = [](const Unit& unit, std::size_t offset) { return unit.begin < offset; };
        // lo is the first unit beginning at or after from, so a from inside a unit skips to the
        // next one: with units at 0, 3 and 4, from 1 gives index 1. hi is exclusive and equals the
        // unit count when to is the end of the text.
        const std::size_t lo = static_cast<std::size_t>(std::lower_bound(units.begin(), units.end(), from, byBegin) - units.begin());
        const std::size_t hi = static_cast<std::size_t>(std::lower_bound(units.begin(), units.end(), to, byBegin) - units.begin());
        if (lo >= hi) return std::nullopt;
        if (backwards()) {
            for (std::size_t i = hi; i-- > lo;) {
                const std::size_t j = matchUnitsAt(i, hi);
                // How many units a match spans depends on their keys, so the anchored case cannot
                // compute its start; it tries each one until a match ends at hi.
                if (j != npos && (!anchored() || j == hi)) return StringRange{units[i].begin, units[j - 1].end};
            }
        } else {
            for (std::size_t i = lo; i < hi; ++i) {
                const std::size_t j = matchUnitsAt(i, hi);
                if (j != npos) return StringRange{units[i].begin, units[j - 1].end};
                if (anchored()) break;
            }
        }
        return std::nullopt;
    }

    std::optional<StringRange> findRegex(std::size_t from, std::size_t to) const {
        if (!pattern) return std::nullopt;
        if (from >= unit16OfByte.size() || to >= unit16OfByte.size()) return std::nullopt;
        const std::size_t start16 = unit16OfByte[from];
        const std::size_t end16 = unit16OfByte[to];
        // A bound inside a multi-byte scalar has no UTF-16 offset, and then nothing is found.
        if (start16 == npos || end16 == npos || end16 < start16) return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(utf16Text, status));
        if (U_FAILURE(status)) return std::nullopt;
        // Matching is confined to the window. By ICU's default the region's edges also act as
        // anchors, so ^ and $ match there.
        matcher->region(static_cast<int64_t>(start16), static_cast<int64_t>(end16), status);
        if (U_FAILURE(status)) return std::nullopt;
        auto current = [&]() -> std::optional<StringRange> {
            UErrorCode s = U_ZERO_ERROR;
            const auto a = static_cast<std::size_t>(matcher->start(s));
            const auto b = static_cast<std::size_t>(matcher->end(s));
            if (U_FAILURE(s) || byteOfUnit16[a] == npos || byteOfUnit16[b] == npos) return std::nullopt;
            return StringRange{byteOfUnit16[a], byteOfUnit16[b]};
        };
        // lookingAt must match at the region's start but need not reach its end, which suits an
        // anchored forward search.
        if (anchored() && !backwards()) {
            if (!matcher->lookingAt(status) || U_FAILURE(status)) return std::nullopt;
            return current();
        }
        std::optional<StringRange> found;
        // ICU searches forwards only, so a backwards search walks through the matches and keeps
        // the last. Those are the non-overlapping matches counted from the left: a+ in "baa" gives
        // 1 to 3, not 2 to 3.
        while (matcher->find(status) && U_SUCCESS(status)) {
            found = current();
            if (!backwards()) break;
        }
        if (found && anchored() && backwards() && found->upperBound != to) return std::nullopt;
        return found;
    }
};

TextSearch::TextSearch(std::string_view text, std::string_view target, CompareOptions options)
    : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.text = text;
    d.target = std::string(target);
    d.options = options;
    // The order of these branches matters. A regular expression goes before the literal and ASCII
    // shortcuts, and the byte search is open only to literal searches without a folding option,
    // because it compares raw bytes.
    if (target.empty()) {
        d.mode = SearchMode::nothing;
    } else if (has(options, CompareOptions::regularExpression)) {
        d.mode = SearchMode::regex;
        uint32_t flags = 0;
        if (has(options, CompareOptions::caseInsensitive)) flags |= UREGEX_CASE_INSENSITIVE;
        UParseError parseError;
        UErrorCode status = U_ZERO_ERROR;
        d.pattern.reset(icu::RegexPattern::compile(toUnicode(target), flags, parseError, status));
        // A pattern that does not compile leaves this null, and findRegex then finds nothing.
        if (U_FAILURE(status)) d.pattern.reset();
        d.utf16Text = toUnicode(text);
        // Offsets map between the UTF-8 text and its UTF-16 form; an ill-formed byte sequence is
        // one U+FFFD there, as the conversion makes it.
        d.unit16OfByte.assign(text.size() + 1, npos);
        const auto* s = reinterpret_cast<const uint8_t*>(text.data());
        const auto length = static_cast<int32_t>(text.size());
        std::size_t u16 = 0;
        for (int32_t i = 0; i < length;) {
            d.unit16OfByte[static_cast<std::size_t>(i)] = u16;
            d.byteOfUnit16.push_back(static_cast<std::size_t>(i));
            UChar32 c;
            U8_NEXT(s, i, length, c);
            // A surrogate pair takes two entries, which keeps the table's index equal to the
            // UTF-16 offset.
            if (c >= 0 && U16_LENGTH(c) == 2) d.byteOfUnit16.push_back(npos);
            u16 += (c >= 0) ? U16_LENGTH(c) : 1;
        }
        d.unit16OfByte[text.size()] = u16;
        d.byteOfUnit16.push_back(text.size());
    } else if (has(options, CompareOptions::literal) &&
               !has(options, CompareOptions::caseInsensitive | CompareOptions::diacriticInsensitive |
                                 CompareOptions::widthInsensitive)) {
        d.mode = SearchMode::bytes;
    } else if (isASCII(text) && isASCII(target)) {
        // Also reached by a literal search with a folding option. Width and diacritic options
        // cannot change ASCII, so asciiMatchAt looks at case alone.
        d.mode = SearchMode::ascii;
    } else {
        d.mode = SearchMode::units;
        const bool literal = has(options, CompareOptions::literal);
        auto makeUnits = [&](std::string_view piece) {
            // A literal search may match single scalars inside a character; otherwise a match
            // covers whole characters.
            const auto boundaries = literal ? scalarBoundaries(piece) : graphemeBoundaries(piece);
            std::vector<Unit> out;
            out.reserve(boundaries.size());
            for (std::size_t k = 0; k + 1 < boundaries.size(); ++k) {
                const std::size_t b = boundaries[k], e = boundaries[k + 1];
                out.push_back(Unit{b, e, comparisonKey(piece.substr(b, e - b), options)});
            }
            return out;
        };
        d.units = makeUnits(text);
        for (const Unit& unit : makeUnits(target)) d.targetKey.append(unit.key);
        // A target such as a lone accent under diacriticInsensitive can lose its whole key. An
        // empty key would count as matched at once, and units[j - 1] would then lie before the
        // first unit.
        if (d.targetKey.isEmpty()) d.mode = SearchMode::nothing;
    }
}

// Destroying the owning pointer needs the complete Impl, which only this source has.
TextSearch::~TextSearch() = default;

std::optional<StringRange> TextSearch::find(std::size_t from, std::size_t to) const {
    const Impl& d = *impl_;
    // The strategies rely on from <= to <= text.size(), which this clamp and the next test
    // establish.
    to = std::min(to, d.text.size());
    if (from > to) return std::nullopt;
    switch (d.mode) {
    case SearchMode::nothing: return std::nullopt;
    case SearchMode::bytes: return d.findBytes(from, to);
    case SearchMode::ascii: return d.findASCII(from, to);
    case SearchMode::units: return d.findUnits(from, to);
    case SearchMode::regex: return d.findRegex(from, to);
    }
    return std::nullopt;
}

// The next offset after position at which a character begins, as the current mode divides the
// text. It is greater than position until the end is reached, so a loop stepping with it makes
// progress.
std::size_t TextSearch::nextBoundary(std::size_t position) const {
    const Impl& d = *impl_;
    const std::size_t size = d.text.size();
    if (position >= size) return size;
    if (d.mode == SearchMode::units) {
        auto it = std::upper_bound(d.units.begin(), d.units.end(), position,
                                   [](std::size_t offset, const Unit& unit) { return offset < unit.begin; });
        return it == d.units.end() ? size : it->begin;
    }
    if (d.mode == SearchMode::ascii) {
        if (!d.literal() && d.text[position] == '\r' && position + 1 < size && d.text[position + 1] == '\n')
            return position + 2;
        return position + 1;
    }
    if (d.mode == SearchMode::nothing && !d.literal()) {
        const auto boundaries = graphemeBoundaries(d.text);
        // The last boundary is the text's size, which is above position here, so there is an entry
        // to dereference.
        return *std::upper_bound(boundaries.begin(), boundaries.end(), position);
    }
    // Byte and regex searches, and a literal search that cannot match, step by one scalar.
    auto i = static_cast<int32_t>(position);
    U8_FWD_1(reinterpret_cast<const uint8_t*>(d.text.data()), i, static_cast<int32_t>(size));
    return static_cast<std::size_t>(i);
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------

std::optional<StringRange> rangeOf(std::string_view text, std::string_view target, CompareOptions options,
                                   std::optional<StringRange> range) {
    // Without a range the whole text is the window, and bounds past the end are clamped. The
    // search is still prepared on the full text, so characters divide the same way whatever the
    // window.
    const StringRange within = range.value_or(StringRange{0, text.size()});
    const detail::TextSearch search(text, target, options);
    return search.find(std::min(within.lowerBound, text.size()), std::min(within.upperBound, text.size()));
}

// Walks both texts key by key, and the first difference decides. A text that ends first is the
// smaller, so "ab" comes before "abc". Keys compare by UTF-16 code units, not by the rules of a
// language.
ComparisonResult compare(std::string_view a, std::string_view b, CompareOptions options) {
    const bool literal = has(options, CompareOptions::literal);
    const bool numeric = has(options, CompareOptions::numeric);
    auto keysOf = [&](std::string_view text) {
        const auto boundaries = literal ? detail::scalarBoundaries(text) : detail::graphemeBoundaries(text);
        std::vector<icu::UnicodeString> keys;
        keys.reserve(boundaries.size());
        for (std::size_t k = 0; k + 1 < boundaries.size(); ++k)
            keys.push_back(detail::comparisonKey(text.substr(boundaries[k], boundaries[k + 1] - boundaries[k]), options));
        return keys;
    };
    const auto left = keysOf(a);
    const auto right = keysOf(b);
    // Only ASCII digits count, but under widthInsensitive the keys of full-width digits have
    // already become these.
    auto isDigit = [](const icu::UnicodeString& key) { return key.length() == 1 && key[0] >= u'0' && key[0] <= u'9'; };
    auto order = [](int c) {
        return c < 0 ? ComparisonResult::orderedAscending : c > 0 ? ComparisonResult::orderedDescending : ComparisonResult::orderedSame;
    };

    std::size_t i = 0, j = 0;
    while (i < left.size() && j < right.size()) {
        // For "file2" and "file10" the runs have lengths 1 and 2, so "file2" comes first, although
        // 2 is above 1 as a character.
        if (numeric && isDigit(left[i]) && isDigit(right[j])) {
            // Runs of digits compare by value: without leading zeros, the longer run is larger,
            // and runs of one length compare digit by digit.
            auto run = [&](const std::vector<icu::UnicodeString>& keys, std::size_t& k) {
                std::u16string digits;
                while (k < keys.size() && isDigit(keys[k])) digits.push_back(keys[k++][0]);
                // A run of zeros alone becomes empty, so "0" equals "000", just as "007" equals
                // "7".
                const auto first = digits.find_first_not_of(u'0');
                return first == std::u16string::npos ? std::u16string() : digits.substr(first);
            };
            const std::u16string x = run(left, i);
            const std::u16string y = run(right, j);
            if (x.size() != y.size()) return x.size() < y.size() ? ComparisonResult::orderedAscending : ComparisonResult::orderedDescending;
            if (const int c = x.compare(y); c != 0) return order(c);
            // run has already moved i and j past the digits, so the increments below must not
            // happen.
            continue;
        }
        if (const int c = left[i].compare(right[j]); c != 0) return order(c);
        ++i;
        ++j;
    }
    if (i == left.size() && j == right.size()) return ComparisonResult::orderedSame;
    return i == left.size() ? ComparisonResult::orderedAscending : ComparisonResult::orderedDescending;
}

std::string replacingOccurrences(std::string_view text, std::string_view target, std::string_view replacement,
                                 CompareOptions options) {
    if (target.empty()) return std::string(text);
    // ICU does the whole replacement here, so $1 and backslashes in the replacement have their
    // special meaning.
    if (has(options, CompareOptions::regularExpression)) {
        uint32_t flags = 0;
        if (has(options, CompareOptions::caseInsensitive)) flags |= UREGEX_CASE_INSENSITIVE;
        UParseError parseError;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(detail::toUnicode(target), flags, parseError, status));
        // An ICU error, such as a pattern that does not compile, gives the text back unchanged.
        if (U_FAILURE(status)) return std::string(text);
        const icu::UnicodeString input = detail::toUnicode(text);
        std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
        if (U_FAILURE(status)) return std::string(text);
        const icu::UnicodeString replaced = matcher->replaceAll(detail::toUnicode(replacement), status);
        if (U_FAILURE(status)) return std::string(text);
        return detail::toUTF8(replaced);
    }

    const detail::TextSearch search(text, target, options);
    std::vector<StringRange> matches;
    // Each match narrows the window for the next, so matches do not overlap. The direction can
    // change the outcome: "aa" in "aaa" is found at 1 to 3 backwards and at 0 to 2 forwards.
    if (has(options, CompareOptions::backwards)) {
        std::size_t to = text.size();
        while (auto match = search.find(0, to)) {
            matches.push_back(*match);
            // An anchored search replaces one occurrence at most, and an empty match would be
            // found again without end.
            if (has(options, CompareOptions::anchored) || match->lowerBound == match->upperBound) break;
            to = match->lowerBound;
        }
        // The copying below needs the matches in ascending order.
        std::reverse(matches.begin(), matches.end());
    } else {
        std::size_t from = 0;
        while (auto match = search.find(from, text.size())) {
            matches.push_back(*match);
            if (has(options, CompareOptions::anchored) || match->lowerBound == match->upperBound) break;
            from = match->upperBound;
        }
    }
    if (matches.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    // End of the part of the text already dealt with. Each round copies the gap before a match and
    // then the replacement; the tail follows after the loop.
    std::size_t position = 0;
    for (const StringRange& match : matches) {
        out.append(text.substr(position, match.lowerBound - position));
        out.append(replacement);
        position = match.upperBound;
    }
    out.append(text.substr(position));
    return out;
}

// Gives one piece more than the separators found, empty ones included: "a,,b" split at "," gives
// "a", "" and "b". An empty separator leaves the text whole.
std::vector<std::string> componentsSeparatedBy(std::string_view text, std::string_view separator) {
    if (separator.empty()) return {std::string(text)};
    // Without options the search goes by whole characters, so a separator also matches its
    // canonically equal spelling, but not a part of a larger character.
    const detail::TextSearch search(text, separator, CompareOptions::none);
    std::vector<std::string> pieces;
    std::size_t from = 0;
    while (auto match = search.find(from, text.size())) {
        pieces.emplace_back(text.substr(from, match->lowerBound - from));
        from = match->upperBound;
    }
    pieces.emplace_back(text.substr(from));
    return pieces;
}

// Each separator character ends a piece, so two in a row have an empty piece between them, and one
// at the end of the text leaves an empty last piece.
std::vector<std::string> componentsSeparatedBy(std::string_view text, const platform::CharacterSet& separators) {
    std::vector<std::string> pieces;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t pieceStart = 0;
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        // c is negative for an ill-formed sequence, which stays in its piece and is not looked up
        // in the set.
        if (c >= 0 && separators.contains(static_cast<char32_t>(c))) {
            pieces.emplace_back(text.substr(static_cast<std::size_t>(pieceStart), static_cast<std::size_t>(start - pieceStart)));
            pieceStart = i;
        }
    }
    pieces.emplace_back(text.substr(static_cast<std::size_t>(pieceStart)));
    return pieces;
}

// Counts without converting: 1 for a scalar up to U+FFFF, 2 above that, and 1 for an ill-formed
// sequence, matching the U+FFFD that toUnicode makes of it.
std::size_t utf16Count(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::size_t count = 0;
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        count += c >= 0 ? static_cast<std::size_t>(U16_LENGTH(c)) : 1;
    }
    return count;
}

// An index past the end counts as the end. For U+1F600 followed by "a", index 4 gives 2.
std::size_t utf16Offset(std::string_view text, StringIndex index) {
    return utf16Count(text.substr(0, std::min(index, text.size())));
}

// Turns a range in UTF-16 units into bytes, or nothing when a bound lies past the end or inside a
// surrogate pair. For U+1F600 followed by "a", location 2 and length 1 give bytes 4 to 5, while
// location 1 gives nothing.
std::optional<StringRange> stringRange(std::string_view text, platform::NSRange range) {
    // Must come before the casts, which would turn a negative value into a huge offset.
    if (range.location == platform::NSNotFound || range.location < 0 || range.length < 0) return std::nullopt;
    const auto location = static_cast<std::size_t>(range.location);
    const auto upper = location + static_cast<std::size_t>(range.length);
    if (upper < location) return std::nullopt;
    std::optional<std::size_t> lowerByte, upperByte;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::size_t u16 = 0;
    for (int32_t i = 0;;) {
        // Both bounds are tested before the end check, so that one at the very end of the text is
        // still found.
        if (u16 == location) lowerByte = static_cast<std::size_t>(i);
        if (u16 == upper) upperByte = static_cast<std::size_t>(i);
        if (i >= length || u16 > upper) break;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        u16 += c >= 0 ? static_cast<std::size_t>(U16_LENGTH(c)) : 1;
    }
    if (!lowerByte || !upperByte) return std::nullopt;
    return StringRange{*lowerByte, *upperByte};
}

}  // namespace divodizara
