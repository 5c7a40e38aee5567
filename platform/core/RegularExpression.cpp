/*
 * Compiles patterns with ICU and runs them over UTF-16 text. make() converts the UTF-8 pattern and
 * the options and yields either an expression or an error, so an expression obtained from it holds
 * a compiled pattern. matches() and firstMatch() share one search loop and differ only in what
 * their callback returns; matchesEntirely() asks ICU a different question and has its own path.
 * The compiled pattern is shared and left unchanged, while the mutable search state lives in a
 * matcher created for each call.
 */
#include "platform/core/RegularExpression.h"

#include "platform/core/Error.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstdint>

namespace platform {

// Filled in by make() and reached only through a pointer to const afterwards, which is what lets
// copies share it. The pattern and options are kept so that they can be read back as given.
struct RegularExpression::Impl {
    std::string pattern;
    Options options = 0;
    std::unique_ptr<icu::RegexPattern> compiled;
};

namespace {

// ICU gives its flags other bit values than the Option enum, so each bit is translated and the
// number cannot be passed through. Bits outside the enum are dropped.
uint32_t icuFlags(RegularExpression::Options options) {
    uint32_t flags = 0;
    if (options & RegularExpression::caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options & RegularExpression::allowCommentsAndWhitespace) flags |= UREGEX_COMMENTS;
    if (options & RegularExpression::ignoreMetacharacters) flags |= UREGEX_LITERAL;
    if (options & RegularExpression::dotMatchesLineSeparators) flags |= UREGEX_DOTALL;
    if (options & RegularExpression::anchorsMatchLines) flags |= UREGEX_MULTILINE;
    if (options & RegularExpression::useUnixLineSeparators) flags |= UREGEX_UNIX_LINES;
    if (options & RegularExpression::useUnicodeWordBoundaries) flags |= UREGEX_UWORD;
    return flags;
}

// The length is compared with what remains after the location, so a huge length cannot overflow a
// sum. With 8 units of text {6, 2} fits, {6, 3} does not, and {8, 0} is a valid empty range at the
// end.
bool insideText(std::u16string_view text, NSRange range) {
    return range.location >= 0 && range.length >= 0 && range.location != NSNotFound &&
           range.location <= static_cast<std::ptrdiff_t>(text.size()) &&
           range.length <= static_cast<std::ptrdiff_t>(text.size()) - range.location;
}

// Group 0 is the whole match, so the list has at least one entry and front() is valid. For
// "(a)|(b)" on "b" the ranges are {0, 1}, {NSNotFound, 0} and {0, 1}.
TextCheckingResult resultOf(const icu::RegexMatcher& matcher) {
    UErrorCode status = U_ZERO_ERROR;
    TextCheckingResult result;
    const int32_t groups = matcher.groupCount();
    result.groupRanges.reserve(static_cast<std::size_t>(groups) + 1);
    for (int32_t g = 0; g <= groups; ++g) {
        const int32_t start = matcher.start(g, status);
        const int32_t end = matcher.end(g, status);
        // ICU gives -1 as the start of a group that took no part in the match.
        if (U_FAILURE(status) || start < 0)
            result.groupRanges.push_back({NSNotFound, 0});
        else
            result.groupRanges.push_back({start, end - start});
        // ICU functions return at once when handed a failed status, so without this reset one
        // failure would spoil the groups after it.
        status = U_ZERO_ERROR;
    }
    result.range = result.groupRanges.front();
    return result;
}

// Runs `onMatch` for each match in order until it returns false.
template <class F>
void enumerate(const icu::RegexPattern& pattern, std::u16string_view text, NSRange range, F&& onMatch) {
    if (!insideText(text, range)) return;
    // A read-only alias of the caller's text; the matcher only reads it.
    const icu::UnicodeString input(false, text.data(), static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    // The matcher keeps a reference to the input, which is declared first and therefore destroyed
    // last.
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(input, status));
    if (U_FAILURE(status) || !matcher) return;
    // A region limits the search, but positions are still reported from the start of the text, so
    // results need no shifting.
    matcher->region(static_cast<int64_t>(range.location), static_cast<int64_t>(range.upperBound()), status);
    if (U_FAILURE(status)) return;
    // find() steps past an empty match by itself, so patterns such as "x*" come to an end. An
    // engine error during the search ends the loop, and matches already delivered stay with the
    // caller.
    while (matcher->find(status) && U_SUCCESS(status)) {
        if (!onMatch(*matcher)) return;
    }
}

}  // namespace

Result<RegularExpression> RegularExpression::make(std::string_view pattern, Options options) {
    auto impl = std::make_shared<Impl>();
    impl->pattern = std::string(pattern);
    impl->options = options;
    // The length is passed explicitly because a string_view need not end in a null character.
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    impl->compiled.reset(icu::RegexPattern::compile(source, icuFlags(options), parseError, status));
    // The status decides first, and the pointer is checked too, since every other method
    // dereferences it unasked.
    if (U_FAILURE(status) || !impl->compiled) {
        std::string reason = std::string(u_errorName(status)) + " at offset " + std::to_string(parseError.offset);
        return Error(std::string(ErrorDomain::cocoa), invalidPatternCode,
                     "The value \u201C" + impl->pattern + "\u201D is invalid.",
                     {{"NSInvalidValue", impl->pattern}, {std::string(ErrorKey::debugDescription), std::move(reason)}});
    }
    return RegularExpression(std::move(impl));
}

const std::string& RegularExpression::pattern() const { return impl_->pattern; }
RegularExpression::Options RegularExpression::options() const { return impl_->options; }

// The count is asked of a matcher without input, which runs no search. The whole match is not
// included: "(a)(b)" gives 2.
std::size_t RegularExpression::numberOfCaptureGroups() const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(impl_->compiled->matcher(status));
    if (U_FAILURE(status) || !matcher) return 0;
    return static_cast<std::size_t>(matcher->groupCount());
}

std::vector<TextCheckingResult> RegularExpression::matches(std::u16string_view text, NSRange range) const {
    std::vector<TextCheckingResult> out;
    // Returning true asks for the next match, so this collects them all; firstMatch returns false
    // to stop after one.
    enumerate(*impl_->compiled, text, range, [&](const icu::RegexMatcher& m) {
        out.push_back(resultOf(m));
        return true;
    });
    return out;
}

std::optional<TextCheckingResult> RegularExpression::firstMatch(std::u16string_view text, NSRange range) const {
    std::optional<TextCheckingResult> out;
    enumerate(*impl_->compiled, text, range, [&](const icu::RegexMatcher& m) {
        out = resultOf(m);
        return false;
    });
    return out;
}

// Not the same as comparing the first match with the range: for "a|ab" on "ab" a search settles on
// "a", whereas matches() goes on to the alternative that fills the region and gives true. An
// engine error counts as no match.
bool RegularExpression::matchesEntirely(std::u16string_view text, NSRange range) const {
    if (!insideText(text, range)) return false;
    const icu::UnicodeString input(false, text.data(), static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(impl_->compiled->matcher(input, status));
    if (U_FAILURE(status) || !matcher) return false;
    matcher->region(static_cast<int64_t>(range.location), static_cast<int64_t>(range.upperBound()), status);
    if (U_FAILURE(status)) return false;
    const bool whole = matcher->matches(status);
    return U_SUCCESS(status) && whole;
}

std::string RegularExpression::escapedPattern(std::string_view text) {
    // Every ASCII character other than a letter, a digit or the underscore is escaped: ICU takes a
    // backslash before any such character as "this character literally", and escaping more than
    // the metacharacters keeps the result safe under every option (# and spaces under
    // allowCommentsAndWhitespace). Non-ASCII bytes are never metacharacters.
    std::string out;
    // Room for one backslash per character; the six-character \x{..} form can exceed it, and the
    // string then grows.
    out.reserve(text.size() * 2);
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_';
        // Printable punctuation gets its backslash here and is itself appended at the end of the
        // loop: "a.b c" becomes a\.b\x{20}c.
        if (!plain && u > 0x20 && u < 0x7F) out += '\\';
        if (!plain && (u <= 0x20 || u == 0x7F)) {
            // Control characters and the space as \x{..}: a backslash before them is not reliably
            // a literal under every option.
            static constexpr char hex[] = "0123456789ABCDEF";
            out += "\\x{";
            // The high four bits come first, then the low four, so a tab (9) is written as \x{09}.
            out += hex[u >> 4];
            out += hex[u & 0xF];
            out += '}';
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace platform
