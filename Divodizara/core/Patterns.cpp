/*
 * Runs regular-expression searches on UTF-8 text by converting it to UTF-16 for the engine and
 * cutting the matches back out as UTF-8. The string-returning searches compile their pattern on
 * each call and share one helper for both conversions. They differ in how they report a bad
 * pattern, and in whether a match that cannot be converted is dropped or becomes an empty string.
 * Replacement, the e-mail test and the digest are delegated to the string search, the predicate
 * and OpenSSL, and nothing is kept between calls.
 */
#include "Divodizara/core/Patterns.h"

#include "Divodizara/core/Errors.h"
#include "Divodizara/core/StringSearch.h"
#include "platform/core/Predicate.h"
#include "platform/core/UTF16.h"

#include <openssl/evp.h>
#include <unicode/utf8.h>

#include <any>
#include <cstdint>

namespace divodizara {

namespace {

// The text in the engine's form and the UTF-16 range of the whole of it.
struct EngineText {
    // Engine ranges do not fit the original bytes: after one character outside the basic plane,
    // the next starts at unit 2 but at byte 4.
    explicit EngineText(std::string_view text) : utf16(platform::toUTF16(text)) {}
    platform::NSRange whole() const { return {0, static_cast<std::ptrdiff_t>(utf16.size())}; }

    // The matched piece as UTF-8, or nothing when the range does not convert.
    std::optional<std::string> piece(platform::NSRange range) const {
        // Signs are checked before the casts, since a negative value would become a huge unsigned
        // one. The upper bound is checked next, before either offset is used to index the text.
        if (range.location == platform::NSNotFound || range.location < 0 || range.length < 0) return std::nullopt;
        const auto from = static_cast<std::size_t>(range.location);
        const auto to = static_cast<std::size_t>(range.upperBound());
        if (to > utf16.size()) return std::nullopt;
        // A cut inside a pair would leave a lone surrogate, which has no valid UTF-8 form.
        if (platform::splitsSurrogatePair(utf16, from) || platform::splitsSurrogatePair(utf16, to)) return std::nullopt;
        return platform::toUTF8(std::u16string_view(utf16).substr(from, to - from));
    }

    std::u16string utf16;
};

// Every match that converts, in order.
std::vector<std::string> convertedMatches(std::string_view text, std::string_view pattern) {
    auto expression = platform::RegularExpression::make(pattern);
    if (expression.isFailure()) return {};
    const EngineText engine(text);
    std::vector<std::string> out;
    for (const auto& match : expression.value().matches(engine.utf16, engine.whole()))
        if (auto piece = engine.piece(match.range)) out.push_back(std::move(*piece));
    return out;
}

bool isValidUTF8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    // U8_NEXT advances i past each sequence and sets c negative when it is ill-formed. Empty text
    // skips the loop and counts as valid.
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> regex(std::string_view text, std::string_view pattern) {
    return convertedMatches(text, pattern);
}

std::vector<std::string> arrayOfMatchesFor(std::string_view text, std::string_view regex) {
    return convertedMatches(text, regex);
}

bool isMatchToRegex(std::string_view text, std::string_view regex) {
    const auto found = arrayOfMatchesFor(text, regex);
    // Only the first match counts, so the order of alternatives matters: "a|ab" on "ab" finds "a"
    // first and gives false, while "ab|a" gives true.
    return !found.empty() && found.front() == text;
}

std::optional<std::string> extractRegExp(std::string_view text, std::string_view pattern) {
    auto expression = platform::RegularExpression::make(pattern);
    if (expression.isFailure()) return std::nullopt;
    const EngineText engine(text);
    auto match = expression.value().firstMatch(engine.utf16, engine.whole());
    if (!match) return std::nullopt;
    // An empty string here still means that a match was found; only the return above reports none.
    return engine.piece(match->range).value_or(std::string());
}

platform::Result<std::string> extract(std::string_view text, std::string_view regExp) {
    auto expression = platform::RegularExpression::make(regExp);
    if (expression.isFailure()) return expression.error();
    const EngineText engine(text);
    auto match = expression.value().firstMatch(engine.utf16, engine.whole());
    if (!match) return WTF("can't find first match for RegExt: " + std::string(regExp), 0);
    return engine.piece(match->range).value_or(std::string());
}

platform::Result<std::vector<std::string>> extractAll(std::string_view text, std::string_view regExp) {
    auto expression = platform::RegularExpression::make(regExp);
    if (expression.isFailure()) return expression.error();
    const EngineText engine(text);
    std::vector<std::string> out;
    // Unconvertible matches keep their place as "", so entry i belongs to match i, unlike in
    // convertedMatches().
    for (const auto& match : expression.value().matches(engine.utf16, engine.whole()))
        out.push_back(engine.piece(match.range).value_or(std::string()));
    return out;
}

std::vector<platform::TextCheckingResult> matches(const platform::RegularExpression& expression, std::string_view text) {
    // The converted text lives only for this call, so a caller cutting pieces from the ranges
    // needs its own UTF-16 form.
    const EngineText engine(text);
    return expression.matches(engine.utf16, engine.whole());
}

std::string replace(std::string_view text, std::string_view of, std::string_view to) {
    // The option makes `of` a pattern rather than literal text: "a.c" also replaces "abc".
    return replacingOccurrences(text, of, to, CompareOptions::regularExpression);
}

bool isEmail(std::string_view text) {
    return platform::Predicate::selfMatches(std::string(emailPattern)).evaluate(std::any(text));
}

std::optional<platform::Data> sha512(std::string_view text) {
    if (!isValidUTF8(text)) return std::nullopt;
    // EVP_Digest is not told the buffer size, so the buffer must already hold the full 512 bits,
    // which is 64 bytes.
    std::vector<std::uint8_t> digest(64);
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha512(), nullptr) != 1 || length != 64)
        return std::nullopt;
    return platform::Data(std::move(digest));
}

}  // namespace divodizara
