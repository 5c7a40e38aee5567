/*
 * Parses, builds, edits and orders URLs held in one of two forms, or empty. The file form stores a
 * decoded absolute path with a separate directory flag, while the generic form stores
 * percent-encoded text that is parsed again on each query. fromString() encodes stray characters,
 * parses the text and picks the form. Path edits go through transformPath(), which gives a decoded
 * path and flag to a small algorithm and then rebuilds the URL in its own form. URLComponents goes
 * the other way: it encodes each piece, joins them and hands the text to fromString().
 */
#include "platform/core/URL.h"

#include "platform/core/Data.h"
#include "platform/core/PathSlashes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <functional>

namespace platform {

// ---------------------------------------------------------------------------------------------
// Character sets and percent-encoding

namespace {

// The groups from which the allowed sets below are composed. "%" is in neither, so text encoded
// with those sets has its "%" turned into %25.
constexpr std::string_view kUnreserved =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
constexpr std::string_view kSubDelims = "!$&'()*+,;=";

std::string concat(std::initializer_list<std::string_view> parts) {
    std::string s;
    for (auto p : parts) s += p;
    return s;
}

// Returns -1 for a non-hex character; the decoders call isEscape() first, so they never combine a
// -1 into a byte.
int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Both digits must lie inside the text: "%41" at 0 qualifies since 2 < 3, while a "%4" at the end
// does not.
bool isEscape(std::string_view text, std::size_t i) {
    return i + 2 < text.size() && text[i] == '%' && hexValue(static_cast<unsigned char>(text[i + 1])) >= 0 &&
           hexValue(static_cast<unsigned char>(text[i + 2])) >= 0;
}

// Takes an unsigned char so that the shift yields 0 to 15 for bytes above 127 as well: 0xE9 gives
// 14 and 9, hence "%E9".
void appendEscaped(std::string& out, unsigned char c) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out += '%';
    out += digits[c >> 4];
    out += digits[c & 15];
}

// Decodes valid %XX escapes and keeps anything else as it is; the result is bytes (a path may not
// be UTF-8).
std::string decodeLenient(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isEscape(text, i)) {
            // For "%2F" this is 2 << 4 | 15 = 47, a "/". Output is not scanned again, so "%2541"
            // becomes "%41" and stays so.
            out += static_cast<char>(hexValue(static_cast<unsigned char>(text[i + 1])) << 4 |
                                     hexValue(static_cast<unsigned char>(text[i + 2])));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Folds A to Z by hand, which keeps the result independent of the locale; other bytes must match
// exactly.
bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Requires a leading letter, so "1a:b" has no scheme and an empty string is refused.
bool isValidScheme(std::string_view s) {
    if (s.empty() || !isAlpha(s[0])) return false;
    for (char c : s)
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

}  // namespace

// Bytes from 128 up are dropped, so a set can list ASCII characters only.
URLAllowedCharacters::URLAllowedCharacters(std::string_view characters) {
    for (unsigned char c : characters)
        if (c < 128) set_.set(c);
}

// Works on a copy, which leaves the shared static sets unchanged.
URLAllowedCharacters URLAllowedCharacters::removing(std::string_view characters) const {
    URLAllowedCharacters copy = *this;
    for (unsigned char c : characters)
        if (c < 128) copy.set_.reset(c);
    return copy;
}

// Built on first use and kept for the life of the program, so the returned reference stays valid.
// "?" and "#" are left out: inside a path they must be encoded or they would end it.
const URLAllowedCharacters& URLAllowedCharacters::path() {
    static const URLAllowedCharacters set(concat({kUnreserved, kSubDelims, ":@/"}));
    return set;
}
const URLAllowedCharacters& URLAllowedCharacters::query() {
    static const URLAllowedCharacters set(concat({kUnreserved, kSubDelims, ":@/?"}));
    return set;
}
const URLAllowedCharacters& URLAllowedCharacters::fragment() { return query(); }
// Colons and brackets pass through, so an address such as [::1] is written as it stands.
const URLAllowedCharacters& URLAllowedCharacters::host() {
    static const URLAllowedCharacters set(concat({kUnreserved, kSubDelims, ":[]"}));
    return set;
}
// Leaves out ":" and "@", which separate user, password and host; encoding them keeps parseURL()
// from splitting in the wrong place.
const URLAllowedCharacters& URLAllowedCharacters::user() {
    static const URLAllowedCharacters set(concat({kUnreserved, kSubDelims}));
    return set;
}
const URLAllowedCharacters& URLAllowedCharacters::password() { return user(); }
// Removes the characters that carry meaning between items: a value "a&b" is written "a%26b" and
// stays one value.
const URLAllowedCharacters& URLAllowedCharacters::queryItem() {
    static const URLAllowedCharacters set = query().removing("&=+");
    return set;
}

// Expects raw text. With the sets above, input that is already encoded is encoded again: "%20"
// becomes "%2520".
std::string addingPercentEncoding(std::string_view text, const URLAllowedCharacters& allowed) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (allowed.contains(c))
            out += static_cast<char>(c);
        else
            appendEscaped(out, c);
    }
    return out;
}

// The strict counterpart of decodeLenient(): a "%" that starts no escape, or a result that is not
// UTF-8, gives nothing at all.
std::optional<std::string> removingPercentEncoding(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (!isEscape(text, i)) return std::nullopt;
        out += static_cast<char>(hexValue(static_cast<unsigned char>(text[i + 1])) << 4 |
                                 hexValue(static_cast<unsigned char>(text[i + 2])));
        i += 2;
    }
    // Checked on the whole output, because one character may span several escapes, as in "%C3%A9".
    if (!isValidUTF8(out)) return std::nullopt;
    return out;
}

// ---------------------------------------------------------------------------------------------
// Path algorithms shared by both forms. A path here is kept without a trailing "/" (except the
// root "/"); whether it names a directory travels beside it.

namespace {

// Relies on the path having no trailing "/"; "a/" would give an empty name.
std::string lastComponentOf(const std::string& p) {
    if (p == "/") return "/";
    auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// A dot counts only with text on both sides: "a.tar.gz" gives "gz", while ".profile" and "a." give
// nothing.
std::string extensionOf(const std::string& component) {
    if (component == "/") return {};
    auto dot = component.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == component.size()) return {};
    return component.substr(dot + 1);
}

// Skips empty pieces, so "/a//b/" gives "a" and "b". The leading "/" is lost too, and callers that
// need it must look at the path themselves.
std::vector<std::string> splitComponents(std::string_view p) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < p.size()) {
        auto next = p.find('/', i);
        if (next == std::string_view::npos) next = p.size();
        if (next > i) parts.emplace_back(p.substr(i, next - i));
        i = next + 1;
    }
    return parts;
}

// Turns a path into its parent: "/a/b" to "/a", "/a" to "/", "a" to ".". The parent is a
// directory, so dir becomes true; an empty path is left alone and the root stays the root.
void deleteLastComponent(std::string& p, bool& dir) {
    if (p.empty()) return;
    dir = true;
    if (p == "/") return;
    const std::string last = lastComponentOf(p);
    // Cutting off a ".." would lead down instead of up, so the parent of ".." is written "../..".
    if (last == "..") {
        p += "/..";
        return;
    }
    // "." names the directory itself, so its parent is reached by making it "..": "a/." becomes
    // "a/..".
    if (last == ".") {
        p.replace(p.size() - 1, 1, "..");
        return;
    }
    auto slash = p.rfind('/');
    if (slash == std::string::npos)
        p = ".";
    else if (slash == 0)
        p = "/";
    else
        p.resize(slash);
}

// Returns false when the component text holds no component (then nothing changes).
bool appendComponents(std::string& p, std::string_view component) {
    const auto parts = splitComponents(component);
    if (parts.empty()) return false;
    for (const auto& part : parts) {
        // The root already ends in "/", so "/" plus "b" gives "/b". An empty path gets no
        // separator and stays relative.
        if (!p.empty() && p.back() != '/') p += '/';
        p += part;
    }
    return true;
}

// Tidies "." and ".." by text alone, without touching the disk, so symbolic links are not taken
// into account. "/a/./b/../c" becomes "/a/c".
void standardizePath(std::string& p, bool& dir) {
    if (p.empty()) return;
    const bool absolute = p[0] == '/';
    std::vector<std::string> stack;
    // Remembers whether the last component was "." or "..", which name a directory even without a
    // trailing slash.
    bool endsWithDot = false;
    for (auto& part : splitComponents(p)) {
        if (part == ".") {
            endsWithDot = true;
        } else if (part == "..") {
            endsWithDot = true;
            // A ".." cancels only a real name before it. With none left, an absolute path drops it
            // ("/.." is "/") and a relative one keeps it: "a/../.." becomes "..".
            if (!stack.empty() && stack.back() != "..")
                stack.pop_back();
            else if (!absolute)
                stack.push_back(part);
        } else {
            endsWithDot = false;
            stack.push_back(std::move(part));
        }
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < stack.size(); ++i) {
        if (i) out += '/';
        out += stack[i];
    }
    // A relative path that cancels out, such as "a/..", means the current directory; an empty
    // string would lose that.
    if (out.empty()) out = ".";
    p = std::move(out);
    dir = dir || endsWithDot || p == "/";
}

// Walks an absolute path from the root, moving components from pending to resolved. A link's
// target goes to the front of pending, so it is itself resolved before what followed the link.
// With /l linking to /d, "/l/x" makes pending "d", "x" and ends as "/d/x".
void resolveSymlinks(std::string& p, bool& dir) {
    std::deque<std::string> pending;
    for (auto& part : splitComponents(p)) pending.push_back(std::move(part));
    std::string resolved;  // "" stands for the root
    bool lastWasDot = false;
    bool missing = false;  // once a component is missing, the rest is only tidied lexically
    int hops = 0;
    while (!pending.empty()) {
        std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == ".") {
            lastWasDot = true;
            continue;
        }
        if (part == "..") {
            lastWasDot = true;
            // Links before this point are already replaced, so ".." removes the real parent and
            // not the link's name. At the root there is no slash left to find, and nothing
            // happens.
            auto slash = resolved.rfind('/');
            if (slash != std::string::npos) resolved.resize(slash);
            continue;
        }
        lastWasDot = false;
        std::string candidate = resolved + "/" + part;
        if (!missing) {
            struct stat st;
            // Any lstat failure counts as missing, denied access included, and ends disk lookups
            // for the rest of the path.
            if (::lstat(candidate.c_str(), &st) != 0) {
                missing = true;
            } else if (S_ISLNK(st.st_mode) && hops < 40) {
                // Counts links over the whole path. From the 41st on, a link is kept like an
                // ordinary name, which ends the loop for links that point at each other.
                ++hops;
                // One byte more than the reported length, so a result shorter than the buffer
                // proves the target was not cut off. A filled buffer is doubled and read again; a
                // reported length of 0 starts from 256.
                std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
                ssize_t n;
                while ((n = ::readlink(candidate.c_str(), target.data(), target.size())) ==
                       static_cast<ssize_t>(target.size()))
                    target.resize(target.size() * 2);
                // If the link cannot be read, control falls through and its own name is kept.
                if (n > 0) {
                    target.resize(static_cast<std::size_t>(n));
                    auto parts = splitComponents(target);
                    pending.insert(pending.begin(), parts.begin(), parts.end());
                    // A relative target continues from resolved, which is still the link's parent
                    // because candidate has not been adopted yet. Only an absolute target starts
                    // over from the root.
                    if (target[0] == '/') resolved.clear();
                    continue;
                }
            }
        }
        resolved = std::move(candidate);
    }
    if (resolved.empty()) resolved = "/";
    p = std::move(resolved);
    dir = dir || lastWasDot || p == "/";
}

// stat follows links, so a link to a directory counts as one. Any failure gives false.
bool isDirectoryOnDisk(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// With a null buffer getcwd allocates the string itself, hence the free after copying. On failure
// the root stands in, so callers still get an absolute path.
std::string currentDirectory() {
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd) return "/";
    std::string s(cwd);
    std::free(cwd);
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Generic URL strings

struct detail::URLParts {
    std::string_view scheme;
    bool hasScheme = false;
    bool hasAuthority = false;
    std::string_view authority;
    std::string_view path;
    // Offset of the path in the text, set even when the path is empty, so withGenericPath() knows
    // where to insert one.
    std::size_t pathBegin = 0;
    bool hasQuery = false;
    std::string_view query;
    bool hasFragment = false;
    std::string_view fragment;

    // Authority pieces.
    bool hasUserInfo = false;
    std::string_view userInfo;
    std::string_view host;
    bool hasPort = false;
    std::string_view port;
};

namespace {

void parseURL(std::string_view s, detail::URLParts& parts);

}  // namespace

// File and empty URLs give the defaults with every flag false, which is why host(), query() and
// the like find nothing for them. For generic URLs the views refer to text_.
detail::URLParts URL::parts() const {
    detail::URLParts parts;
    if (kind_ == Kind::generic) parseURL(text_, parts);
    return parts;
}

namespace {

void parseURL(std::string_view s, detail::URLParts& parts) {
    std::size_t i = 0;
    auto colon = s.find(':');
    auto firstDelimiter = s.find_first_of("/?#");
    // A colon after the first "/", "?" or "#" belongs to a later piece, so "a/b:c" is all path.
    if (colon != std::string_view::npos && (firstDelimiter == std::string_view::npos || colon < firstDelimiter) &&
        isValidScheme(s.substr(0, colon))) {
        parts.hasScheme = true;
        parts.scheme = s.substr(0, colon);
        i = colon + 1;
    }
    if (s.substr(i, 2) == "//") {
        parts.hasAuthority = true;
        auto end = s.find_first_of("/?#", i + 2);
        if (end == std::string_view::npos) end = s.size();
        parts.authority = s.substr(i + 2, end - i - 2);
        i = end;
        std::string_view a = parts.authority;
        // The last "@" ends the user info, so earlier ones remain part of it.
        auto at = a.rfind('@');
        if (at != std::string_view::npos) {
            parts.hasUserInfo = true;
            parts.userInfo = a.substr(0, at);
            a = a.substr(at + 1);
        }
        std::size_t hostEnd = a.size();
        // Colons inside brackets belong to the address: in "[::1]:80" the host ends after "]" at 5
        // and the port is "80". Without a closing bracket everything left is host.
        if (!a.empty() && a[0] == '[') {
            auto close = a.find(']');
            hostEnd = close == std::string_view::npos ? a.size() : close + 1;
        } else {
            auto portColon = a.rfind(':');
            if (portColon != std::string_view::npos) hostEnd = portColon;
        }
        parts.host = a.substr(0, hostEnd);
        if (hostEnd < a.size() && a[hostEnd] == ':') {
            parts.hasPort = true;
            parts.port = a.substr(hostEnd + 1);
        }
    }
    auto pathEnd = s.find_first_of("?#", i);
    if (pathEnd == std::string_view::npos) pathEnd = s.size();
    parts.pathBegin = i;
    parts.path = s.substr(i, pathEnd - i);
    i = pathEnd;
    if (i < s.size() && s[i] == '?') {
        parts.hasQuery = true;
        // Only "#" ends the query, so further "?" characters are part of it.
        auto end = s.find('#', i);
        if (end == std::string_view::npos) end = s.size();
        parts.query = s.substr(i + 1, end - i - 1);
        i = end;
    }
    if (i < s.size() && s[i] == '#') {
        parts.hasFragment = true;
        parts.fragment = s.substr(i + 1);
    }
}

// Foundation's URL(string:) (macOS 14 and later) encodes what may not appear in a URL instead of
// refusing it: spaces, non-ASCII bytes, a "%" that starts no escape, a second "#".
std::string encodeInvalidCharacters(std::string_view text) {
    static const URLAllowedCharacters allowed(concat({kUnreserved, kSubDelims, ":/?#[]@"}));
    std::string out;
    out.reserve(text.size());
    bool seenHash = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            // A valid escape is kept, so text that is already encoded is not encoded twice:
            // "a%20b% c" becomes "a%20b%25%20c".
            if (isEscape(text, i))
                out += '%';
            else
                appendEscaped(out, c);
        } else if (c == '#') {
            // The first "#" starts the fragment and later ones are data: "a#b#c" becomes
            // "a#b%23c".
            if (seenHash)
                appendEscaped(out, c);
            else
                out += '#';
            seenHash = true;
        } else if (allowed.contains(c)) {
            out += static_cast<char>(c);
        } else {
            appendEscaped(out, c);
        }
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// URL

URL URL::makeFile(std::string path, bool isDirectory) {
    // File URLs are made here, which keeps their rules in one place: text_ is decoded and starts
    // with "/", and the root is always a directory whatever the caller passes.
    URL url;
    url.kind_ = Kind::file;
    url.text_ = detail::collapsingSlashes(path);
    if (url.text_.empty() || url.text_[0] != '/') url.text_.insert(0, "/");
    url.directory_ = isDirectory || url.text_ == "/";
    return url;
}

// Stores the text without checking it; callers pass text that is already percent-encoded.
URL URL::makeGeneric(std::string text) {
    URL url;
    url.kind_ = Kind::generic;
    url.text_ = std::move(text);
    return url;
}

// An empty path means the current directory. A relative one is joined to it right away, so a later
// change of directory does not affect the URL.
URL URL::fileURLWithPath(std::string_view path, bool isDirectory) {
    if (path.empty()) return makeFile(currentDirectory(), true);
    const bool trailingSlash = path.back() == '/';
    std::string absolute = path[0] == '/' ? std::string(path) : currentDirectory() + "/" + std::string(path);
    return makeFile(std::move(absolute), isDirectory || trailingSlash);
}

// Without a flag from the caller, a trailing slash decides; failing that, the disk is asked, so
// the result depends on what exists at the time of the call.
URL URL::fileURLWithPath(std::string_view path) {
    if (path.empty()) return makeFile(currentDirectory(), true);
    if (path.back() == '/') return fileURLWithPath(path, true);
    std::string absolute = path[0] == '/' ? std::string(path) : currentDirectory() + "/" + std::string(path);
    // Must run before the next line moves the path away.
    const bool isDir = isDirectoryOnDisk(absolute);
    return makeFile(std::move(absolute), isDir);
}

std::optional<URL> URL::fromString(std::string_view input) {
    if (input.empty()) return std::nullopt;
    std::string text = encodeInvalidCharacters(input);
    detail::URLParts parts;
    parseURL(text, parts);
    // An empty port is accepted. The limit of five digits keeps the number well within int when
    // port() converts it.
    if (parts.hasPort) {
        for (char c : parts.port)
            if (!isDigit(c)) return std::nullopt;
        if (parts.port.size() > 5) return std::nullopt;
    }
    if (parts.hasScheme && equalsIgnoringASCIICase(parts.scheme, "file") && !parts.hasQuery && !parts.hasFragment &&
        !parts.path.empty() && parts.path[0] == '/' && !parts.hasUserInfo && !parts.hasPort &&
        (parts.host.empty() || equalsIgnoringASCIICase(parts.host, "localhost"))) {
        std::string path = decodeLenient(parts.path);
        const bool directory = !path.empty() && path.back() == '/';
        return makeFile(std::move(path), directory);
    }
    // parts refers to text, so nothing may read it once text has been moved.
    return makeGeneric(std::move(text));
}

// Also true for generic URLs with the scheme "file", so it does not prove that the file form is in
// use.
bool URL::isFileURL() const {
    if (kind_ == Kind::file) return true;
    if (kind_ != Kind::generic) return false;
    detail::URLParts p = parts();
    return p.hasScheme && equalsIgnoringASCIICase(p.scheme, "file");
}

bool URL::hasDirectoryPath() const {
    if (kind_ == Kind::file) return directory_;
    if (kind_ != Kind::generic) return false;
    detail::URLParts p = parts();
    return !p.path.empty() && p.path.back() == '/';
}

std::string URL::absoluteString() const {
    switch (kind_) {
    case Kind::empty:
        return {};
    case Kind::generic:
        return text_;
    case Kind::file:
        break;
    }
    std::string out = "file://" + addingPercentEncoding(text_, URLAllowedCharacters::path());
    if (directory_ && text_ != "/") out += '/';
    return out;
}

std::string URL::scheme() const {
    if (kind_ == Kind::file) return "file";
    return std::string(parts().scheme);
}

std::optional<std::string> URL::host() const {
    detail::URLParts p = parts();
    if (!p.hasAuthority) return std::nullopt;
    std::string_view host = p.host;
    // The brackets belong to URL syntax and not to the address, so "[::1]" is returned as "::1".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return decodeLenient(host);
}

std::optional<int> URL::port() const {
    detail::URLParts p = parts();
    if (!p.hasPort || p.port.empty()) return std::nullopt;
    return std::atoi(std::string(p.port).c_str());
}

std::optional<std::string> URL::user() const {
    detail::URLParts p = parts();
    if (!p.hasUserInfo) return std::nullopt;
    // Splits at the first colon; without one, find gives npos and the whole text is the user.
    // "u:a:b" is user "u" with password "a:b".
    return decodeLenient(p.userInfo.substr(0, p.userInfo.find(':')));
}

std::optional<std::string> URL::password() const {
    detail::URLParts p = parts();
    if (!p.hasUserInfo) return std::nullopt;
    auto colon = p.userInfo.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return decodeLenient(p.userInfo.substr(colon + 1));
}

std::optional<std::string> URL::query() const {
    detail::URLParts p = parts();
    if (!p.hasQuery) return std::nullopt;
    // Returned still encoded, unlike user, host and path: decoding here would make an encoded "&"
    // look like a separator.
    return std::string(p.query);
}

std::optional<std::string> URL::fragment() const {
    detail::URLParts p = parts();
    if (!p.hasFragment) return std::nullopt;
    return std::string(p.fragment);
}

// Drops trailing slashes to match the file form, but keeps a lone "/". Whether there was one is
// answered by hasDirectoryPath().
std::string URL::path() const {
    if (kind_ == Kind::file) return text_;
    std::string path = decodeLenient(parts().path);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// An absolute path starts with a "/" entry, which splitComponents() leaves out: "/a/b" gives "/",
// "a", "b".
std::vector<std::string> URL::pathComponents() const {
    const std::string p = path();
    std::vector<std::string> out;
    if (!p.empty() && p[0] == '/') out.emplace_back("/");
    for (auto& part : splitComponents(p)) out.push_back(std::move(part));
    return out;
}

std::string URL::lastPathComponent() const { return lastComponentOf(path()); }

std::string URL::pathExtension() const { return extensionOf(lastPathComponent()); }

URL URL::withGenericPath(const std::string& decodedPath, bool directory) const {
    detail::URLParts p = parts();
    std::string encoded = addingPercentEncoding(decodedPath, URLAllowedCharacters::path());
    if (directory && !encoded.empty() && encoded != "/") encoded += '/';
    if (p.hasAuthority && !encoded.empty() && encoded[0] != '/') encoded.insert(0, "/");
    std::string text = text_;
    text.replace(p.pathBegin, p.path.size(), encoded);
    return makeGeneric(std::move(text));
}

// f receives the decoded path and the directory flag, and changes both in place. An empty URL is
// returned as it is, without calling f.
template <class F>
URL URL::transformPath(F&& f) const {
    if (kind_ == Kind::empty) return *this;
    if (kind_ == Kind::file) {
        std::string p = text_;
        bool dir = directory_;
        f(p, dir);
        return makeFile(std::move(p), dir);
    }
    std::string p = path();
    bool dir = hasDirectoryPath() || p == "/";
    f(p, dir);
    return withGenericPath(p, dir);
}

URL URL::deletingLastPathComponent() const {
    return transformPath([](std::string& p, bool& dir) { deleteLastComponent(p, dir); });
}

URL URL::appendingPathComponent(std::string_view component, bool isDirectory) const {
    return transformPath([&](std::string& p, bool& dir) {
        // appendComponents() must come first: it returns false for an empty component, so back()
        // is never called on one.
        if (appendComponents(p, component)) dir = isDirectory || component.back() == '/';
    });
}

URL URL::appendingPathComponent(std::string_view component) const {
    const bool file = kind_ == Kind::file;
    return transformPath([&](std::string& p, bool& dir) {
        if (!appendComponents(p, component)) return;
        // p already holds the joined path here, so the lookup is for the new item. Generic URLs
        // never touch the disk and become directories only through a trailing slash.
        dir = component.back() == '/' || (file && isDirectoryOnDisk(p));
    });
}

URL URL::deletingPathExtension() const {
    return transformPath([](std::string& p, bool&) {
        const std::string ext = extensionOf(lastComponentOf(p));
        // The extra 1 is the dot: "/a/b.txt" has 8 characters, and 8 - 3 - 1 leaves "/a/b". The
        // directory flag is kept.
        if (!ext.empty()) p.resize(p.size() - ext.size() - 1);
    });
}

URL URL::appendingPathExtension(std::string_view ext) const {
    return transformPath([&](std::string& p, bool&) {
        // An extension that is empty or contains "/", or a path with no name to extend, leaves the
        // path unchanged.
        if (ext.empty() || ext.find('/') != std::string_view::npos || p.empty() || p == "/") return;
        p += '.';
        p += ext;
    });
}

URL URL::standardized() const {
    return transformPath([](std::string& p, bool& dir) { standardizePath(p, dir); });
}

URL URL::resolvingSymlinksInPath() const {
    // Generic URLs come back unchanged, even those with the scheme "file".
    if (kind_ != Kind::file) return *this;
    return transformPath([](std::string& p, bool& dir) { resolveSymlinks(p, dir); });
}

// Sorts by decoded path first in every case; for file URLs that is text_ itself, so the shortcut
// agrees with the general order. Kind, flag and text then break ties, so URLs with equal paths but
// different queries stay distinct.
std::strong_ordering operator<=>(const URL& a, const URL& b) {
    if (a.kind_ == URL::Kind::file && b.kind_ == URL::Kind::file) {
        if (auto c = a.text_.compare(b.text_); c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
        return a.directory_ <=> b.directory_;
    }
    if (auto c = a.path().compare(b.path()); c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    if (a.kind_ != b.kind_) return a.kind_ <=> b.kind_;
    if (a.directory_ != b.directory_) return a.directory_ <=> b.directory_;
    if (auto c = a.text_.compare(b.text_); c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    return std::strong_ordering::equal;
}

// Mixes the same three fields the ordering distinguishes, so URLs that compare equal have equal
// hashes. A field added to one must be considered in the other.
std::size_t URL::hash() const {
    std::size_t h = std::hash<std::string>()(text_);
    return h ^ (static_cast<std::size_t>(directory_) * 0x9E3779B97F4A7C15ull) ^ static_cast<std::size_t>(kind_);
}

// ---------------------------------------------------------------------------------------------
// URLComponents

std::optional<URL> URLComponents::url() const {
    // Joins the encoded pieces in URL order and gives nothing when they cannot form a URL that
    // would be read back the same way.
    std::string s;
    if (scheme) {
        if (!isValidScheme(*scheme)) return std::nullopt;
        s += *scheme + ":";
    }
    // Any one of these needs the "//", so a port without a host still writes an authority.
    const bool hasAuthority = host || user || password || port;
    if (hasAuthority) {
        s += "//";
        if (user) s += addingPercentEncoding(*user, URLAllowedCharacters::user());
        if (password) s += ":" + addingPercentEncoding(*password, URLAllowedCharacters::password());
        if (user || password) s += "@";
        if (host) s += addingPercentEncoding(*host, URLAllowedCharacters::host());
        if (port) {
            if (*port < 0) return std::nullopt;
            s += ":" + std::to_string(*port);
        }
        // Without the slash the path would run into the host or port before it.
        if (!path.empty() && path[0] != '/') return std::nullopt;
    } else if (path.size() >= 2 && path[0] == '/' && path[1] == '/') {
        // With no authority written, a path such as "//x" would be read back as the host "x".
        return std::nullopt;
    }
    s += addingPercentEncoding(path, URLAllowedCharacters::path());
    if (queryItems) {
        // A list that is present but empty still writes "?", keeping an empty query apart from
        // none.
        s += '?';
        bool first = true;
        for (const auto& item : *queryItems) {
            if (!first) s += '&';
            first = false;
            s += addingPercentEncoding(item.name, URLAllowedCharacters::queryItem());
            // An item without a value is written "a", one with an empty value "a=".
            if (item.value) s += "=" + addingPercentEncoding(*item.value, URLAllowedCharacters::queryItem());
        }
    }
    if (fragment) s += "#" + addingPercentEncoding(*fragment, URLAllowedCharacters::fragment());
    if (s.empty()) return std::nullopt;
    // The escapes written above are valid, so they pass through unchanged. The checks there still
    // apply: port 123456 has six digits and gives nothing, and a plain file URL comes back in the
    // file form.
    return URL::fromString(s);
}

}  // namespace platform
