#include "Divodizara/core/PathStrings.h"

#include "Divodizara/core/Character.h"

#include <cstddef>
#include <vector>

namespace divodizara {

namespace {

// The text cut into user-perceived characters (byte offsets of their starts, then the size).
struct Characters {
    explicit Characters(std::string_view text) : text(text), bounds(characterBoundaries(text)) {}

    std::ptrdiff_t count() const { return static_cast<std::ptrdiff_t>(bounds.size()) - 1; }
    std::string_view at(std::ptrdiff_t i) const {
        const auto from = bounds[static_cast<std::size_t>(i)];
        return text.substr(from, bounds[static_cast<std::size_t>(i) + 1] - from);
    }
    // The first n characters.
    std::string prefix(std::ptrdiff_t n) const { return std::string(text.substr(0, bounds[static_cast<std::size_t>(n)])); }

    std::string_view text;
    std::vector<std::size_t> bounds;
};

// A character is the separator only when it is "/" alone: "/" with a combining mark is another
// character, as the platform's character comparison sees it.
bool isSlash(std::string_view character) { return character == "/"; }

// The non-empty pieces between separators.
std::vector<std::string_view> pieces(std::string_view path) {
    const Characters chars(path);
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::ptrdiff_t i = 0; i < chars.count(); ++i) {
        if (!isSlash(chars.at(i))) continue;
        const std::size_t at = chars.bounds[static_cast<std::size_t>(i)];
        if (at > start) out.push_back(path.substr(start, at - start));
        start = at + 1;
    }
    if (start < path.size()) out.push_back(path.substr(start));
    return out;
}

}  // namespace

std::optional<std::string> deletingLastPathComponent(std::string_view path) {
    const Characters chars(path);
    const std::ptrdiff_t count = chars.count();
    const std::ptrdiff_t skip = count > 0 && isSlash(chars.at(count - 1)) ? 2 : 1;
    std::ptrdiff_t p = count - skip;
    if (p < 0) return std::nullopt;
    for (;;) {
        if (isSlash(chars.at(p))) return chars.prefix(p);
        if (p <= 1) return std::nullopt;
        --p;
    }
}

std::string lastPathComonent(std::string_view path) {
    const auto parts = pieces(path);
    return parts.empty() ? std::string() : std::string(parts.back());
}

std::string getExceptLastPathComponent(std::string_view path) {
    const auto parts = pieces(path);
    std::string out;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (i > 0) out += '/';
        out += parts[i];
    }
    return out;
}

std::string skippingLastSlash(std::string_view path) {
    const Characters chars(path);
    if (chars.count() > 0 && isSlash(chars.at(chars.count() - 1))) return chars.prefix(chars.count() - 1);
    return std::string(path);
}

std::string removeFileExtension(std::string_view path) {
    const Characters chars(path);
    const std::ptrdiff_t count = chars.count();
    // Position count names no character, so the scan really starts at count - 1; position 0 is
    // never looked at.
    for (std::ptrdiff_t i = count - 1; i >= 1; --i) {
        if (chars.at(i) == "." && !isSlash(chars.at(i - 1))) return chars.prefix(i);
    }
    return std::string(path);
}

platform::URL asURL(std::string_view path, std::optional<bool> isDirectory) {
    if (isDirectory) return platform::URL::fileURLWithPath(path, *isDirectory);
    return platform::URL::fileURLWithPath(path);
}

platform::URL asURLdir(std::string_view path) { return platform::URL::fileURLWithPath(path, true); }

std::optional<platform::URL> asBrowserUrl(std::string_view text) { return platform::URL::fromString(text); }

}  // namespace divodizara
