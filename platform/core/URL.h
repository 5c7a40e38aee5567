#pragma once

#include "platform_core_export.h"

#include <bitset>
#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

namespace detail {
struct URLParts;  // component ranges of a URL string (URL.cpp)
}

// The ASCII characters a URL component may hold unescaped (Foundation's CharacterSet.url*Allowed).
// Every other byte, and every non-ASCII byte, is written as %XX with upper-case hex digits.
class PLATFORM_CORE_EXPORT URLAllowedCharacters {
public:
    explicit URLAllowedCharacters(std::string_view characters);
    bool contains(unsigned char c) const { return c < 128 && set_.test(c); }
    URLAllowedCharacters removing(std::string_view characters) const;

    static const URLAllowedCharacters& path();      // unreserved + "!$&'()*+,;=:@/"
    static const URLAllowedCharacters& query();     // unreserved + "!$&'()*+,;=:@/?"
    static const URLAllowedCharacters& fragment();  // same as query
    static const URLAllowedCharacters& host();      // unreserved + "!$&'()*+,;=:[]"
    static const URLAllowedCharacters& user();      // unreserved + "!$&'()*+,;="
    static const URLAllowedCharacters& password();  // same as user
    // A query item's name or value: the query set without "&", "=" and "+", so the text reads
    // back unchanged whatever the reader does with those.
    static const URLAllowedCharacters& queryItem();

private:
    std::bitset<128> set_;
};

// Percent-encodes every byte that is not in the allowed set.
PLATFORM_CORE_EXPORT std::string addingPercentEncoding(std::string_view text, const URLAllowedCharacters& allowed);
// Decodes %XX escapes. Like Foundation, a malformed escape or a result that is not UTF-8 gives
// nothing.
PLATFORM_CORE_EXPORT std::optional<std::string> removingPercentEncoding(std::string_view text);

// A URL value. Two forms:
// - File URLs, made from a path: the path is kept as Linux bytes (absolute, "//" collapsed, no
//   trailing "/" except for the root) with a flag that says whether the URL names a directory.
//   The flag is part of the value, as in Foundation: "file:///a/b" and "file:///a/b/" differ.
//   Paths are compared exactly, byte for byte.
// - Every other URL (http, mailto, a relative reference) is kept as its percent-encoded string;
//   the accessors parse it on demand.
// The path operations follow Foundation's rules; see each member.
class PLATFORM_CORE_EXPORT URL {
public:
    URL() = default;  // the empty URL; isEmpty() is true and every accessor answers empty

    // A file URL for a path. A relative path is resolved against the current directory (the empty
    // path names that directory). Without isDirectory, a path ending in "/" is a directory and any
    // other path is one when a directory exists there (stat, following symlinks).
    static URL fileURLWithPath(std::string_view path);
    static URL fileURLWithPath(std::string_view path, bool isDirectory);
    // Parses a URL string (Foundation's URL(string:)). Characters that may not appear in a URL
    // (spaces, non-ASCII, a lone "%") are percent-encoded first. A "file:" URL without query and
    // fragment becomes the file form with its path percent-decoded. Gives nothing for the empty
    // text or a port that is not a number.
    static std::optional<URL> fromString(std::string_view text);

    bool isEmpty() const { return kind_ == Kind::empty; }
    bool isFileURL() const;
    // True when the path ends in "/" (for file URLs: the directory flag).
    bool hasDirectoryPath() const;

    // The percent-encoded absolute form: "file:///a%20b/c/" for a file URL.
    std::string absoluteString() const;
    std::string description() const { return absoluteString(); }

    // Scheme, lower- or upper-case as written ("file" for file URLs; "" for relative references).
    std::string scheme() const;
    // Host, user and password percent-decoded; port as a number; nothing when absent.
    std::optional<std::string> host() const;
    std::optional<int> port() const;
    std::optional<std::string> user() const;
    std::optional<std::string> password() const;
    // Query and fragment as written (percent-encoded), without "?" and "#".
    std::optional<std::string> query() const;
    std::optional<std::string> fragment() const;

    // The percent-decoded path. For file URLs it carries no trailing "/" except for the root.
    std::string path() const;
    // A file URL's path read in place, the same text as path(), without copying it; empty for
    // every other URL (their path is decoded from the string, so only path() gives it). The view
    // lives as long as this URL is neither changed nor destroyed.
    std::string_view filePath() const { return kind_ == Kind::file ? std::string_view(text_) : std::string_view(); }
    // "/" and then each component: "/a/b/" gives ["/", "a", "b"].
    std::vector<std::string> pathComponents() const;
    // The last component; "/" for the root; "" for an empty path. A trailing "/" is ignored.
    std::string lastPathComponent() const;
    // The text after the last "." of the last component; "" when there is none, when the
    // component starts with its only dot (".hidden") or ends with one ("name.").
    std::string pathExtension() const;

    // The parent directory, as a directory URL. The parent of the root is the root. For a last
    // component "." or ".." the result is made by appending ".." to stay correct without touching
    // the file system.
    URL deletingLastPathComponent() const;
    // Appends one or more components ("a/b" appends two; leading and doubled "/" are dropped). The
    // result is a directory when the text ends in "/" or, without isDirectory, when a directory
    // exists at the new path (file URLs only). Appending "" gives the URL unchanged.
    URL appendingPathComponent(std::string_view component) const;
    URL appendingPathComponent(std::string_view component, bool isDirectory) const;
    // Removes ".<pathExtension>" from the last component; unchanged when there is no extension.
    URL deletingPathExtension() const;
    // Appends "." + ext to the last component; unchanged for an empty ext, one containing "/", or
    // the root. The directory flag is kept.
    URL appendingPathExtension(std::string_view ext) const;
    // Resolves "." and ".." lexically (no file-system access); ".." at the root stays at the root.
    // A path that ended in "." or ".." becomes a directory URL.
    URL standardized() const;
    // Foundation's standardizedFileURL: standardized() for file URLs, the URL itself otherwise.
    URL standardizedFileURL() const { return isFileURL() ? standardized() : *this; }
    // Resolves symbolic links component by component (and "." and ".."). Components that do not
    // exist are kept as they are. Non-file URLs are returned unchanged.
    URL resolvingSymlinksInPath() const;

    friend bool operator==(const URL& a, const URL& b) {
        return a.kind_ == b.kind_ && a.directory_ == b.directory_ && a.text_ == b.text_;
    }
    // Orders by path text first (so sorting a list orders it by path), then by the rest of the
    // value so that the order agrees with ==.
    friend PLATFORM_CORE_EXPORT std::strong_ordering operator<=>(const URL& a, const URL& b);
    std::size_t hash() const;

private:
    enum class Kind : unsigned char { empty, file, generic };

    static URL makeFile(std::string path, bool isDirectory);
    static URL makeGeneric(std::string text);
    detail::URLParts parts() const;
    // Generic URLs: the same string with the path component replaced.
    URL withGenericPath(const std::string& decodedPath, bool directory) const;
    // Applies a path operation to either form.
    template <class F>
    URL transformPath(F&& f) const;

    Kind kind_ = Kind::empty;
    bool directory_ = false;  // file URLs only
    std::string text_;        // file: the decoded path; generic: the encoded absolute string
};

// Foundation's URLComponents, as far as the system builds URLs from parts (mail links).
struct PLATFORM_CORE_EXPORT URLQueryItem {
    std::string name;
    std::optional<std::string> value;
};

struct PLATFORM_CORE_EXPORT URLComponents {
    std::optional<std::string> scheme;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> host;
    std::optional<int> port;
    std::string path;  // decoded
    std::optional<std::vector<URLQueryItem>> queryItems;
    std::optional<std::string> fragment;  // decoded

    // The components percent-encoded and joined; nothing when they cannot form a URL (an invalid
    // scheme, a path without leading "/" after a host, or a path starting with "//" without one).
    std::optional<URL> url() const;
};

}  // namespace platform

template <>
struct std::hash<platform::URL> {
    std::size_t operator()(const platform::URL& url) const { return url.hash(); }
};
