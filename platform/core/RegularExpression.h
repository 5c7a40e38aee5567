#pragma once

// Foundation's NSRegularExpression over ICU's regular-expression engine, which Foundation itself
// uses: the same pattern syntax, the same options, and ranges counted in UTF-16 code units.
//
//   auto re = RegularExpression::make("[0-9]+");            // Result<RegularExpression>
//   for (const auto& m : re.value().matches(u"ab12cd34", {0, 8})) ... m.range ...
//
// A compiled expression is immutable; copies share it, and it may be used from any thread.
// Searches run with no matching options: the range's bounds are opaque and anchoring (^ and $
// match at them), as NSRegularExpression does by default.

#include "platform_core_export.h"
#include "platform/core/NSRange.h"
#include "platform/core/Result.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One match: the whole match's range, then the range of each capture group (1 ... n). A group
// that took no part in the match has location NSNotFound and length 0.
struct PLATFORM_CORE_EXPORT TextCheckingResult {
    NSRange range;
    std::vector<NSRange> groupRanges;  // index 0 is the whole match

    std::size_t numberOfRanges() const { return groupRanges.size(); }
    NSRange rangeAt(std::size_t index) const { return index < groupRanges.size() ? groupRanges[index] : NSRange{NSNotFound, 0}; }
};

class PLATFORM_CORE_EXPORT RegularExpression {
public:
    // NSRegularExpression.Options, with their raw values.
    enum Option : unsigned {
        caseInsensitive = 1u << 0,
        allowCommentsAndWhitespace = 1u << 1,
        ignoreMetacharacters = 1u << 2,
        dotMatchesLineSeparators = 1u << 3,
        anchorsMatchLines = 1u << 4,
        useUnixLineSeparators = 1u << 5,
        useUnicodeWordBoundaries = 1u << 6,
    };
    using Options = unsigned;

    // Error code of an invalid pattern (Cocoa domain), as NSRegularExpression reports it: the
    // message is "The value “<pattern>” is invalid." and the user info holds the pattern under
    // "NSInvalidValue"; the engine's own reason is under NSDebugDescription.
    static constexpr int invalidPatternCode = 2048;

    // Compiles a UTF-8 pattern; fails with the error described above.
    static Result<RegularExpression> make(std::string_view pattern, Options options = 0);

    const std::string& pattern() const;
    Options options() const;
    std::size_t numberOfCaptureGroups() const;

    // Every match inside `range` of the UTF-16 text, in order. A range that does not lie inside the
    // text gives no match.
    std::vector<TextCheckingResult> matches(std::u16string_view text, NSRange range) const;
    std::optional<TextCheckingResult> firstMatch(std::u16string_view text, NSRange range) const;
    // Whether the whole range matches (the MATCHES operator of predicates).
    bool matchesEntirely(std::u16string_view text, NSRange range) const;

    // The text with every character that has a meaning in a pattern escaped by a backslash, so
    // that a pattern made of it matches the text literally whatever it holds (\Q, \E, quotes,
    // brackets, $ and the rest).
    static std::string escapedPattern(std::string_view text);

private:
    struct Impl;
    explicit RegularExpression(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<const Impl> impl_;
};

}  // namespace platform
