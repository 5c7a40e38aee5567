#pragma once

// A text taken as a slash-separated file-system path: trimming and splitting it, and turning it
// into a URL. These work on the characters of the text alone and never touch the file system,
// except asURL() without a directory flag, which lets the file URL decide by looking.
//
// Positions count user-perceived characters (see Character.h); the separator is the character "/".
// The String and Substring forms of the original interface are one function here: a
// std::string_view serves both, and a result that the original gives as a Substring is an owned
// std::string, so nothing dangles when the argument was a temporary.

#include "divodizara_export.h"
#include "platform/core/URL.h"

#include <optional>
#include <string>
#include <string_view>

namespace divodizara {

// The text before its last "/", ignoring one trailing "/"; nothing when no "/" is found. The scan
// runs right to left from the character before the trailing "/" (or from the last character) and
// looks at position 0 only when it starts there: "/a/b" gives "/a", "/a/b/" gives "/a", "//" gives
// "", while "/a", "a/", "/" and "" give nothing.
DIVODIZARA_EXPORT std::optional<std::string> deletingLastPathComponent(std::string_view path);

// The last non-empty piece between "/"s; "" when there is none ("/a/b/" gives "b").
DIVODIZARA_EXPORT std::string lastPathComonent(std::string_view path);
// All non-empty pieces but the last, joined with "/", without a leading "/" ("/Users/me/f.txt"
// gives "Users/me"); "" with fewer than two pieces.
DIVODIZARA_EXPORT std::string getExceptLastPathComponent(std::string_view path);
// The text without its last character when that is "/": "a//" gives "a/".
DIVODIZARA_EXPORT std::string skippingLastSlash(std::string_view path);
// The text before the last "." that does not directly follow a "/" and is not the first
// character, searched over the whole text: "a.b.c" gives "a.b", "file." gives "file", "/a.b/c"
// gives "/a", ".profile" and "/x/.profile" stay as they are.
DIVODIZARA_EXPORT std::string removeFileExtension(std::string_view path);

// A file URL for the path: with the flag, marked as a directory or not; without it, a directory
// when the path ends in "/" or a directory exists there.
DIVODIZARA_EXPORT platform::URL asURL(std::string_view path, std::optional<bool> isDirectory = std::nullopt);
// A file URL for the path, marked as a directory.
DIVODIZARA_EXPORT platform::URL asURLdir(std::string_view path);
// The URL the text spells (any scheme); nothing when it is not a valid URL (the empty text).
DIVODIZARA_EXPORT std::optional<platform::URL> asBrowserUrl(std::string_view text);

}  // namespace divodizara
