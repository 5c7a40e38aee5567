/*
 * Works on paths and names as bytes, and decodes whole characters through ICU only for case
 * mapping and the numeric test. The functions that split a path first drop trailing slashes,
 * keeping a lone "/", then cut at the last slash or dot. Nothing keeps state; returned views point
 * into the caller's text and must not outlive it.
 */
#include "app/model/NoiseText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace lumbra::noise {

std::string lowercased(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = int32_t(text.size());
    int32_t i = 0;
    while (i < length) {
        const uint8_t b = s[i];
        if (b < 0x80) {
            out.push_back(b >= 'A' && b <= 'Z' ? char(b + 32) : char(b));
            ++i;
            continue;
        }
        const int32_t start = i;
        UChar32 c;
        // Moves i on by at least one byte even over an ill-formed sequence, so the loop ends.
        U8_NEXT(s, i, length, c);
        if (c < 0) {  // not a well-formed sequence: keep its bytes
            out.append(text.substr(std::size_t(start), std::size_t(i - start)));
            continue;
        }
        // The mapped character may take fewer bytes: the Kelvin sign has three, its lower case "k"
        // one.
        const UChar32 lower = u_tolower(c);
        char buffer[4];
        int32_t n = 0;
        UBool error = false;
        U8_APPEND(reinterpret_cast<uint8_t*>(buffer), n, 4, lower, error);
        if (error) out.append(text.substr(std::size_t(start), std::size_t(i - start)));
        else out.append(buffer, std::size_t(n));
    }
    return out;
}

std::string_view lastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return path;
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view extensionOfName(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot + 1);
}

std::string lowerExtension(std::string_view path) { return lowercased(extensionOfName(lastComponent(path))); }

std::string parentPath(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string deletingExtension(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto ext = extensionOfName(lastComponent(path));
    if (ext.empty()) return std::string(path);
    // The extra 1 is the dot: "/a/b.txt/" has lost its slash above, and dropping 3 + 1 bytes
    // leaves "/a/b".
    return std::string(path.substr(0, path.size() - ext.size() - 1));
}

bool isAtOrInside(std::string_view path, std::string_view root) {
    if (root.empty()) return false;
    if (root == "/") return path.starts_with('/');
    // The byte after the prefix must be a slash, so "/ab" is not inside "/a". A root given as
    // "/a/" would miss "/a/b", so pass it without the trailing slash.
    return path.starts_with(root) && (path.size() == root.size() || path[root.size()] == '/');
}

bool isInside(std::string_view path, std::string_view root) {
    if (root.empty()) return false;
    if (root == "/") return path.size() > 1 && path.starts_with('/');
    // The + 1 asks for at least one byte after the slash: "/a/" is not inside "/a", though
    // isAtOrInside accepts it.
    return path.size() > root.size() + 1 && path.starts_with(root) && path[root.size()] == '/';
}

bool isNumericCharacterAt(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) return false;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t i = int32_t(offset);
    UChar32 c;
    U8_NEXT(s, i, int32_t(text.size()), c);
    // An offset in the middle of a character also ends here.
    if (c < 0) return false;
    return u_getNumericValue(c) != U_NO_NUMERIC_VALUE;
}

}  // namespace lumbra::noise
