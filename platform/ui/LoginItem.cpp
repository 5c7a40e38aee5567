/*
 * Reads, writes and removes the one autostart file that stands for the login setting. parseEntry
 * splits the file into lines that keep their original text, status looks up keys among them, and
 * registerItem changes its own five keys and joins the lines back together. execValue and
 * programOfExec undo each other, which is how status recognises the program registerItem wrote.
 * The file is read again on each status and registerItem call, so changes made by the desktop are
 * seen.
 */
#include "platform/ui/LoginItem.h"

#include "platform/core/FileOps.h"
#include "platform/core/Logger.h"
#include "platform/core/PlatformPaths.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace platform {

namespace {

// Allocated once and never freed, so it stays usable while other static objects are destroyed at
// exit.
const Logger& loginLog() {
    static const Logger* const logger = new Logger("com.qendro.Lumbra", "ui");
    return *logger;
}

constexpr std::string_view mainGroup = "[Desktop Entry]";

// One line of a desktop entry, as read; `key` is set for key lines of the main group.
struct EntryLine {
    // registerItem writes this back, so lines it doesn't own keep their spacing, comments and
    // order.
    std::string text;
    // Holds the brackets too, so it compares directly with mainGroup; empty for lines before the
    // first group.
    std::string group;
    std::string key;    // "Exec", "Name[de]"
    std::string value;  // raw (still escaped)
};

// The carriage return is cut at the end only, which lets files with CRLF line ends parse.
std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return std::string(s.substr(b, e - b));
}

// The lines of a desktop entry; none when it does not parse (a key outside every group, a line
// that is neither a comment, a group nor a key, or a first group that is not the main one).
std::optional<std::vector<EntryLine>> parseEntry(std::string_view text) {
    std::vector<EntryLine> lines;
    std::string group;
    std::size_t pos = 0;
    bool sawMain = false;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(pos, end - pos);
        // Steps over the line feed. Without one, pos ends up past text.size() and the loop stops,
        // so "a" and "a\n" both give a single line.
        pos = end + 1;
        EntryLine line{std::string(raw), {}, {}, {}};
        std::string t = trim(raw);
        if (t.empty() || t[0] == '#') {
            line.group = group;
        } else if (t.front() == '[') {
            if (t.back() != ']' || t.size() < 3) return std::nullopt;
            // An empty group means no header was seen yet; comments and blank lines may still come
            // before the main one.
            if (group.empty() && t != mainGroup) return std::nullopt;
            group = t;
            if (t == mainGroup) {
                // Refusing a repeated main group keeps its lines in one unbroken run, which the
                // insertion point in registerItem depends on.
                if (sawMain) return std::nullopt;
                sawMain = true;
            }
            line.group = group;
        } else {
            std::size_t eq = t.find('=');
            if (group.empty() || eq == std::string::npos || eq == 0) return std::nullopt;
            line.group = group;
            line.key = trim(std::string_view(t).substr(0, eq));
            // Split at the first "=" only, so a value such as "a=b" stays whole.
            line.value = trim(std::string_view(t).substr(eq + 1));
        }
        lines.push_back(std::move(line));
    }
    if (!sawMain) return std::nullopt;
    return lines;
}

// The value of a key of the main group, still escaped.
std::optional<std::string> mainValue(const std::vector<EntryLine>& lines, std::string_view key) {
    // The first match wins when a key is repeated.
    for (const auto& line : lines)
        if (line.group == mainGroup && line.key == key) return line.value;
    return std::nullopt;
}

// A desktop-entry string value unescaped (\s \n \t \r \\).
std::string unescapeString(std::string_view v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        switch (v[++i]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            // An unknown escape keeps its backslash, so an Exec value holding a single backslash
            // before "$" still reaches programOfExec with it.
            default: out += '\\'; out += v[i]; break;
        }
    }
    return out;
}

std::string escapeString(std::string_view v) {
    std::string out;
    for (char c : v) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

// A missing key is neither false nor true, so in status an entry without Hidden or
// X-GNOME-Autostart-enabled can still count as enabled.
bool isFalse(const std::optional<std::string>& v) { return v && (*v == "false" || *v == "0"); }
bool isTrue(const std::optional<std::string>& v) { return v && (*v == "true" || *v == "1"); }

std::string runningProgram() {
    // /proc/self/exe names the binary even when it was started through a relative path or a link.
    char buffer[4096];
    // readlink writes no terminating null, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
    if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath().toStdString();
    return "lumbra";
}

}  // namespace

std::string LoginItem::mainAppEntryPath() { return PlatformPaths::preferences() + "/autostart/com.qendro.Lumbra.desktop"; }

LoginItem& LoginItem::mainApp() {
    // The program path is worked out on the first call and then kept; only the entry path is
    // refreshed below.
    static LoginItem* const item = new LoginItem(mainAppEntryPath(), runningProgram(), "Lumbra");
    // Tests give every test a home of its own: follow it.
    item->entryPath_ = mainAppEntryPath();
    return *item;
}

LoginItem::LoginItem(std::string entryPath, std::string program, std::string name)
    : entryPath_(std::move(entryPath)), program_(std::move(program)), name_(std::move(name)) {}

// Works in two layers, argument quoting and then string escaping. For /opt/my app/5%$x the space
// and the "$" call for quotes, giving "/opt/my app/5%%\$x", and escapeString then doubles the
// backslash: "/opt/my app/5%%\\$x". A backslash in the path itself ends up as four.
std::string LoginItem::execValue(std::string_view program) {
    static constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    bool quote = program.find_first_of(reserved) != std::string_view::npos;
    std::string arg;
    if (quote) arg += '"';
    for (char c : program) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) arg += '\\';
        if (c == '%') arg += '%';  // a field code otherwise
        arg += c;
    }
    if (quote) arg += '"';
    return escapeString(arg);
}

// Peels the layers in the opposite order to execValue: string escapes first, then quotes and "%%".
// Whatever follows the first argument is ignored, so an entry that passes options still matches
// its program.
std::optional<std::string> LoginItem::programOfExec(std::string_view exec) {
    std::string v = unescapeString(exec);
    std::size_t i = 0;
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
    if (i == v.size()) return std::nullopt;
    std::string out;
    if (v[i] == '"') {
        for (++i; i < v.size(); ++i) {
            char c = v[i];
            if (c == '"') {
                return out;
            }
            // Takes the character after a backslash literally, so an escaped quote doesn't end the
            // argument.
            if (c == '\\' && i + 1 < v.size()) c = v[++i];
            else if (c == '%' && i + 1 < v.size() && v[i + 1] == '%') ++i;
            out += c;
        }
        return std::nullopt;  // no closing quote
    }
    for (; i < v.size() && v[i] != ' ' && v[i] != '\t'; ++i) {
        char c = v[i];
        if (c == '%' && i + 1 < v.size() && v[i + 1] == '%') ++i;
        out += c;
    }
    return out;
}

LoginItem::Status LoginItem::status() const {
    auto text = FileOps::readFile(entryPath_, 1 << 20);
    // A read error also lands here, so callers can't tell it from a missing entry.
    if (!text) return Status::notRegistered;
    auto lines = parseEntry(text.value());
    if (!lines) return Status::notRegistered;
    if (isTrue(mainValue(*lines, "Hidden"))) return Status::notRegistered;
    if (isFalse(mainValue(*lines, "X-GNOME-Autostart-enabled"))) return Status::notRegistered;
    auto exec = mainValue(*lines, "Exec");
    if (!exec) return Status::notRegistered;
    auto program = programOfExec(*exec);
    // Compared as plain text: another path to the same binary, for instance through a link, counts
    // as not registered.
    if (!program || *program != program_) return Status::notRegistered;
    return Status::enabled;
}

Result<void> LoginItem::registerItem() {
    std::vector<EntryLine> lines;
    auto text = FileOps::readFile(entryPath_, 1 << 20);
    if (text) {
        if (auto parsed = parseEntry(text.value())) {
            lines = std::move(*parsed);
        } else {
            // Has to come before the write at the end, which would replace the file. If the move
            // fails, nothing is written.
            auto moved = FileOps::moveAsideCorrupt(entryPath_);
            if (moved) loginLog().error("Kept the unreadable autostart entry as %{public}s", {moved.value()});
            else return moved.error();
        }
    } else if (!FileOps::isNoSuchFile(text.error())) {
        // Only a missing file may be started from scratch; an entry that exists but can't be read
        // is left untouched.
        return text.error();
    }
    // The loop below needs the header line, since new keys are inserted after the last line of the
    // main group.
    if (lines.empty()) lines.push_back(EntryLine{std::string(mainGroup), std::string(mainGroup), {}, {}});

    const std::vector<std::pair<std::string, std::string>> ours = {
        {"Type", "Application"},
        {"Name", escapeString(name_)},
        {"Exec", execValue(program_)},
        {"Hidden", "false"},
        {"X-GNOME-Autostart-enabled", "true"},
    };
    for (const auto& [key, value] : ours) {
        bool found = false;
        std::size_t lastOfMain = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].group != mainGroup) continue;
            // Blank lines don't count, so a new key goes above the gap before the next group: with
            // the header at 0, Type at 1, a blank at 2 and another group at 3, it is inserted at
            // 2.
            if (!trim(lines[i].text).empty()) lastOfMain = i;
            // An exact match leaves translations such as "Name[de]" alone. Repeated keys all get
            // the new value, so mainValue's first match is right whichever it finds.
            if (lines[i].key == key) {
                lines[i].text = key + "=" + value;
                lines[i].value = value;
                found = true;
            }
        }
        if (!found)
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastOfMain + 1),
                         EntryLine{key + "=" + value, std::string(mainGroup), key, value});
    }
    std::string out;
    for (const auto& line : lines) {
        out += line.text;
        out += '\n';
    }
    // A file read without a final line feed gained an empty last line from the split: drop repeats.
    while (out.size() >= 2 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') out.pop_back();
    if (auto made = FileOps::createDirectories(entryPath_.substr(0, entryPath_.rfind('/')), 0700); !made)
        return made.error();
    return FileOps::writeFileAtomically(entryPath_, out, 0600);
}

Result<void> LoginItem::unregister() {
    auto removed = FileOps::removeItem(entryPath_);
    if (!removed && !FileOps::isNoSuchFile(removed.error())) return removed.error();
    return {};
}

}  // namespace platform
