#pragma once

// Text helpers of the noise and grouping rules. Paths are Linux byte strings: nothing here
// assumes valid UTF-8, and invalid sequences pass through unchanged.

#include <string>
#include <string_view>

namespace lumbra::noise {

// Lower-cases ASCII and every well-formed UTF-8 character (simple case mapping); bytes that do not
// form a valid sequence are copied as they are.
std::string lowercased(std::string_view text);

// The last path component; a trailing "/" is ignored; "/" for the root, "" for "".
std::string_view lastComponent(std::string_view path);
// The text after the last "." of a name; "" when there is none, when the name starts with its
// only dot (".hidden") or ends with a dot.
std::string_view extensionOfName(std::string_view name);
// Lower-cased extension of the path's last component.
std::string lowerExtension(std::string_view path);
// The path without its last component ("/a/b" → "/a", "/a" → "/", "a" → "", "/" → "/").
std::string parentPath(std::string_view path);
// The path without the extension of its last component.
std::string deletingExtension(std::string_view path);

// True when path equals root or lies below it (root + "/"). A root "" never matches; the root "/"
// holds every absolute path.
bool isAtOrInside(std::string_view path, std::string_view root);
// Strictly below: path starts with root + "/".
bool isInside(std::string_view path, std::string_view root);

// Whether the UTF-8 character starting at `offset` has a numeric value (digits of any script,
// fractions, roman numerals). An invalid sequence has none.
bool isNumericCharacterAt(std::string_view text, std::size_t offset);

}  // namespace lumbra::noise
