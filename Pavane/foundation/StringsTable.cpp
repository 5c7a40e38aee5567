/*
 * Reads strings tables from bytes or files into a sorted map of UTF-8 keys and values. The bytes
 * are first decoded to valid UTF-8, chosen by their byte-order mark, and the parser then walks
 * that text and hands each entry or problem to callbacks that fill the table. Files go through a
 * cache shared by the whole process and guarded by a mutex. Tables loaded from files are handed
 * out as shared pointers to const, so a holder keeps its table even after the cache has replaced
 * it.
 */
#include "Pavane/foundation/StringsTable.h"

#include "Divodizara/core/Logger.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <unordered_map>
#include <variant>

namespace pavane {

namespace {

constexpr std::string_view logTitle = "Localization";
// Translation tables are small; anything far larger is not one.
constexpr std::size_t maxTableBytes = 16u << 20;

// Surrogates and values above 10FFFF are swapped for U+FFFD first, so the output is valid UTF-8
// for whatever value comes in. Example: U+2019 takes the three-byte branch and becomes E2 80 99.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16 (after its byte-order mark) to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian, bool& damaged) {
    std::string out;
    out.reserve(bytes.size());
    // Reads the two bytes at i and i + 1 without a bounds check; count, rounded down below, keeps
    // both inside.
    auto unit = [&](std::size_t i) -> char16_t {
        auto a = static_cast<unsigned char>(bytes[i]);
        auto b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? static_cast<char16_t>((a << 8) | b) : static_cast<char16_t>((b << 8) | a);
    };
    std::size_t count = bytes.size() / 2;
    // An odd last byte is half a unit: it is dropped, but the text is marked as damaged.
    if (bytes.size() % 2) damaged = true;
    for (std::size_t k = 0; k < count; ++k) {
        char16_t u = unit(2 * k);
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < count) {
            char16_t low = unit(2 * (k + 1));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600,
                // all in hex.
                appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
                ++k;
                continue;
            }
        }
        // Reached by a surrogate without its partner; appendUtf8 writes the replacement. Only this
        // one unit is used up, so a normal character after a lone high surrogate is kept.
        if (u >= 0xD800 && u <= 0xDFFF) damaged = true;
        appendUtf8(out, u);
    }
    return out;
}

// UTF-8 with every invalid sequence replaced by U+FFFD.
std::string sanitizeUtf8(std::string_view bytes, bool& damaged) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto c = static_cast<unsigned char>(bytes[i]);
        // Number of continuation bytes announced by the lead byte, or -1 when the byte cannot
        // start a sequence.
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        // The second test catches a sequence cut off by the end of the text, so the loop below can
        // read its bytes without checking. The negative case must be ruled out first, because the
        // sum is unsigned.
        if (extra < 0 || i + extra >= bytes.size()) {
            damaged = true;
            appendUtf8(out, 0xFFFD);
            ++i;
            continue;
        }
        // The shifted mask keeps the payload bits of the lead byte: 1F, 0F or 07 for one, two or
        // three continuation bytes.
        char32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            auto cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        // The minimum refuses overlong forms: C0 AF decodes to 2F, which is below 80 and so had to
        // be written as one byte.
        if (!ok || cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            damaged = true;
            appendUtf8(out, 0xFFFD);
            // Moves on by one byte, not by the announced length, so good bytes inside a broken
            // sequence survive: E2 28 A1 becomes U+FFFD, "(", U+FFFD.
            ++i;
            continue;
        }
        out.append(bytes.substr(i, extra + 1));
        i += extra + 1;
    }
    return out;
}

// The position is a byte offset into the decoded text; run() turns it into a line number only when
// it reports the problem.
struct ParseError {
    std::size_t position;
    std::string what;
};

// Every step is linear in the text: line numbers come from an index of line starts made once,
// and a search that once found no end of a comment is not made again from further on. `work`
// counts the bytes the parser looks at (tests check that it grows linearly with the text).
class Parser {
public:
    // Keeps a view, not a copy, so the text must outlive the parser.
    explicit Parser(std::string_view text) : s_(text) {}

    std::size_t work() const { return work_; }

    // Entries are handed over in text order, which is what lets the caller make the later of two
    // equal keys win. An entry reaches onEntry only after its semicolon has been read, so a
    // malformed one leaves nothing behind.
    template <class OnEntry, class OnProblem>
    void run(OnEntry onEntry, OnProblem onProblem) {
        while (true) {
            if (auto err = skipSpace()) {
                onProblem(lineAt(err->position), err->what);
                return;
            }
            if (i_ >= s_.size()) return;
            std::size_t start = i_;
            auto result = entry();
            if (auto* error = std::get_if<ParseError>(&result)) {
                onProblem(lineAt(error->position), error->what);
                // Resume on the line after the one where the entry began: a missing closing quote
                // then costs one entry, not every entry up to the next quote.
                std::size_t eol = find("\n", start);
                i_ = eol == std::string_view::npos ? s_.size() : eol + 1;
                continue;
            }
            auto& [key, value] = std::get<std::pair<std::string, std::string>>(result);
            onEntry(std::move(key), std::move(value));
        }
    }

private:
    std::size_t lineAt(std::size_t pos) {
        if (!lineStartsMade_) {
            lineStartsMade_ = true;
            for (std::size_t k = 0; k < s_.size(); ++k)
                if (s_[k] == '\n') newlines_.push_back(k);
            work_ += s_.size();
        }
        work_ += 1;
        // Newlines before pos, plus one.
        return static_cast<std::size_t>(std::lower_bound(newlines_.begin(), newlines_.end(), pos) - newlines_.begin()) + 1;
    }

    // s_.find with its cost counted.
    std::size_t find(std::string_view what, std::size_t from) {
        std::size_t at = s_.find(what, from);
        // Counts up to the match, or to the end when there is none. The min keeps the unsigned
        // subtraction from wrapping when from lies past the end.
        work_ += (at == std::string_view::npos ? s_.size() : at) - std::min(from, s_.size()) + 1;
        return at;
    }

    // Skips white space and comments; an error only for a comment that never ends.
    std::optional<ParseError> skipSpace() {
        while (i_ < s_.size()) {
            ++work_;
            char c = s_[i_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++i_;
            } else if (s_.substr(i_, 2) == "//") {
                std::size_t eol = find("\n", i_);
                i_ = eol == std::string_view::npos ? s_.size() : eol + 1;
            } else if (s_.substr(i_, 2) == "/*") {
                // No "*/" after a point means none after any later point either.
                std::size_t end = i_ + 2 >= noCommentEndFrom_ ? std::string_view::npos : find("*/", i_ + 2);
                if (end == std::string_view::npos) {
                    noCommentEndFrom_ = std::min(noCommentEndFrom_, i_ + 2);
                    ParseError err{i_, "comment without its closing \"*/\"; the rest of the table is ignored"};
                    i_ = s_.size();
                    return err;
                }
                i_ = end + 2;
            } else {
                break;
            }
        }
        return std::nullopt;
    }

    // Skips white space and comments before looking for c, so these may stand on either side of
    // the punctuation. c is consumed only when it matches.
    std::optional<ParseError> expect(char c, const char* what) {
        if (auto err = skipSpace()) return err;
        if (i_ >= s_.size() || s_[i_] != c) return ParseError{std::min(i_, s_.size()), what};
        ++i_;
        return std::nullopt;
    }

    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Four hex digits after "\U" at position p (pointing at the first digit).
    std::optional<char16_t> hex4(std::size_t p) const {
        // Too few characters left gives the same empty result as a wrong digit. The caller moves
        // i_ itself, and only on success.
        if (p + 4 > s_.size()) return std::nullopt;
        unsigned v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            int h = hexValue(s_[p + k]);
            if (h < 0) return std::nullopt;
            v = (v << 4) | static_cast<unsigned>(h);
        }
        return static_cast<char16_t>(v);
    }

    // A quoted text starting at the quote under i_.
    std::variant<std::string, ParseError> quoted() {
        // The caller has checked that i_ is on a quote. On success i_ ends just past the closing
        // one; after an error its place does not matter, because run() sets it anew.
        ++i_;
        std::string out;
        while (true) {
            if (i_ >= s_.size()) return ParseError{s_.size(), "text without its closing quote"};
            ++work_;
            char c = s_[i_];
            if (c == '"') {
                ++i_;
                return out;
            }
            if (c != '\\') {
                out += c;
                ++i_;
                continue;
            }
            // A backslash as the very last character has nothing to escape, and reading the next
            // one would pass the end.
            if (i_ + 1 >= s_.size()) return ParseError{s_.size(), "text without its closing quote"};
            char e = s_[i_ + 1];
            switch (e) {
            case 'n': out += '\n'; i_ += 2; break;
            case 't': out += '\t'; i_ += 2; break;
            case 'r': out += '\r'; i_ += 2; break;
            case 'U':
            case 'u': {
                auto unit = hex4(i_ + 2);
                if (!unit) return ParseError{i_, "\\U escape without four hex digits"};
                i_ += 6;
                char32_t cp = *unit;
                if (*unit >= 0xD800 && *unit <= 0xDBFF && s_.substr(i_, 1) == "\\" && i_ + 1 < s_.size() &&
                    (s_[i_ + 1] == 'U' || s_[i_ + 1] == 'u')) {
                    // The second escape is consumed only if it completes the pair: D83D then DE00
                    // gives U+1F600. Otherwise i_ stays in front of it, and the next pass decodes
                    // it on its own.
                    auto low = hex4(i_ + 2);
                    if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                        cp = 0x10000 + ((char32_t(*unit) - 0xD800) << 10) + (char32_t(*low) - 0xDC00);
                        i_ += 6;
                    }
                }
                appendUtf8(out, cp);  // a lone surrogate becomes U+FFFD
                break;
            }
            default:  // \" \\ and any other character stand for themselves
                // For a character of several bytes this takes just the first; the others are
                // neither quotes nor backslashes, so the next passes copy them as ordinary text.
                out += e;
                i_ += 2;
                break;
            }
        }
    }

    // Needs i_ inside the text, which run() has checked. Each part starts where the one before it
    // stopped, and the first failure ends the entry.
    std::variant<std::pair<std::string, std::string>, ParseError> entry() {
        if (s_[i_] != '"') return ParseError{i_, "expected a quoted key"};
        auto key = quoted();
        if (auto* err = std::get_if<ParseError>(&key)) return *err;
        if (auto err = expect('=', "expected \"=\" after the key")) return *err;
        if (auto err = skipSpace()) return *err;
        if (i_ >= s_.size() || s_[i_] != '"') return ParseError{std::min(i_, s_.size()), "expected a quoted value"};
        auto value = quoted();
        if (auto* err = std::get_if<ParseError>(&value)) return *err;
        if (auto err = expect(';', "expected \";\" after the value")) return *err;
        return std::make_pair(std::move(std::get<std::string>(key)), std::move(std::get<std::string>(value)));
    }

    std::string_view s_;
    std::size_t i_ = 0;
    std::size_t work_ = 0;
    bool lineStartsMade_ = false;
    std::vector<std::size_t> newlines_;
    // The smallest offset from which a search for a comment's end has failed; npos, larger than
    // any real offset, means none has failed yet.
    std::size_t noCommentEndFrom_ = std::string_view::npos;
};

}  // namespace

StringsTable StringsTable::parse(std::string_view bytes, std::string_view name) {
    std::size_t work = 0;
    return parseCountingWork(bytes, name, work);
}

StringsTable StringsTable::parseCountingWork(std::string_view bytes, std::string_view name, std::size_t& work) {
    StringsTable table;
    auto problem = [&](std::string line) {
        // Logged before the move below, which leaves line without its text.
        divodizara::BasicLogger::log(logTitle, line, false);
        table.problems_.push_back(std::move(line));
    };

    bool damaged = false;
    std::string text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        text = utf16ToUtf8(bytes.substr(2), false, damaged);
    } else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
               static_cast<unsigned char>(bytes[1]) == 0xFF) {
        text = utf16ToUtf8(bytes.substr(2), true, damaged);
    } else {
        // Left in place, the mark would be the first character the parser meets, and the first
        // entry would fail for want of a quoted key.
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
        text = sanitizeUtf8(bytes, damaged);
    }
    // Reported once per table, however many characters were replaced, and without a line number
    // because parsing has not begun.
    if (damaged) problem(std::string(name) + ": invalid characters replaced by U+FFFD");

    Parser parser(text);
    parser.run(
        [&](std::string key, std::string value) { table.entries_.insert_or_assign(std::move(key), std::move(value)); },
        [&](std::size_t line, const std::string& what) {
            problem(std::string(name) + ":" + std::to_string(line) + ": " + what + "; entry skipped");
        });
    work = parser.work();
    return table;
}

// The map's std::less<> comparator lets find() take the view directly, without building a string
// for each lookup. The caller gets a copy of the text.
std::optional<std::string> StringsTable::value(std::string_view key) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

std::shared_ptr<const StringsTable> StringsTable::load(const std::string& path) {
    struct Cached {
        dev_t device;
        ino_t inode;
        off_t size;
        int64_t modifiedNs;
        std::shared_ptr<const StringsTable> table;
    };
    static std::mutex mutex;
    // Never deleted, so the cache stays usable while other static objects are being destroyed at
    // exit.
    static auto* cache = new std::unordered_map<std::string, Cached>();

    struct stat st {};
    // Only regular files are accepted, so a directory or a pipe gives null, just like a missing
    // file.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    int64_t modified = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    {
        std::lock_guard lock(mutex);
        auto it = cache->find(path);
        // All four values must match. Device and inode notice a file replaced by another of the
        // same size and time; the nanoseconds tell apart two saves within one second.
        if (it != cache->end() && it->second.device == st.st_dev && it->second.inode == st.st_ino &&
            it->second.size == st.st_size && it->second.modifiedNs == modified)
            return it->second.table;
    }
    if (static_cast<std::size_t>(st.st_size) > maxTableBytes) {
        divodizara::BasicLogger::log(logTitle, path + ": too large for a strings table; ignored", false);
        return nullptr;
    }
    // The lock is not held while reading and parsing, so a slow file does not block other callers.
    // Two threads may therefore read the same file at once; each returns its own table and the
    // last one stored stays in the cache.
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Checked again on the bytes actually read, since the file may have grown after stat().
    if (bytes.size() > maxTableBytes) return nullptr;
    auto table = std::make_shared<const StringsTable>(parse(bytes, path));
    // The entry stores the size and time taken before the read, so a file that changed either of
    // them meanwhile fails the next comparison and is read again.
    std::lock_guard lock(mutex);
    (*cache)[path] = Cached{st.st_dev, st.st_ino, st.st_size, modified, table};
    return table;
}

}  // namespace pavane
