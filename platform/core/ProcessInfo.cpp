/*
 * Answers questions about the process and the machine from /proc, the os-release files, uname,
 * sysconf and the environment. Two text parsers, startTicksFromStat and osReleaseValue, take their
 * input as arguments and touch no files; startTicks and osPrettyName read the files and pass the
 * contents on. Failures come back as an absent value, an empty string, zero or a plain default
 * rather than as an exception. No state is kept between calls, so they can be made in any order.
 */
#include "platform/core/ProcessInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

// Reads to the end of the stream rather than asking for the size first, because files in /proc
// report a size of 0. An empty file gives an empty string; only a failed open gives nothing.
std::optional<std::string> readSmallFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The value part of an os-release line: shell-like quoting without expansion.
std::string unquote(std::string_view raw) {
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\r')) raw.remove_suffix(1);
    if (raw.empty()) return {};
    char quote = raw.front();
    if (quote != '"' && quote != '\'') return std::string(raw);
    std::string out;
    // Copying stops at the closing quote, so whatever follows it is dropped; without a closing
    // quote the rest of the line is taken. Inside double quotes a\"b becomes a"b, while single
    // quotes keep the backslash.
    for (size_t i = 1; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == quote) break;
        // The bound check leaves a lone backslash at the very end as an ordinary character.
        if (c == '\\' && quote == '"' && i + 1 < raw.size()) {
            out += raw[++i];
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace

std::optional<unsigned long long> ProcessInfo::startTicks(int pid) {
    if (pid <= 0) return std::nullopt;
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    auto line = readSmallFile(path.c_str());
    if (!line) return std::nullopt;
    return startTicksFromStat(*line);
}

std::optional<unsigned long long> ProcessInfo::startTicksFromStat(std::string_view stat) {
    const auto close = stat.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    // After the command name: field 3 (state) onwards; the start time is field 22.
    std::string_view rest = stat.substr(close + 1);
    // Counting starts at 2 because the command name has just been skipped. For "7 (a) b) S 1" the
    // last ')' leaves " S 1", so S becomes field 3 and 1 becomes field 4.
    int field = 2;
    while (!rest.empty()) {
        const auto begin = rest.find_first_not_of(' ');
        if (begin == std::string_view::npos) break;
        rest.remove_prefix(begin);
        // The last token has no space after it; min turns npos into the remaining length.
        const auto end = std::min(rest.find(' '), rest.size());
        const std::string_view token = rest.substr(0, end);
        if (++field == 22) {
            unsigned long long value = 0;
            const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
            // The whole token must be digits: "12x" stops early and an oversized number sets ec,
            // and both give nothing.
            if (ec != std::errc() || ptr != token.data() + token.size()) return std::nullopt;
            return value;
        }
        rest.remove_prefix(end);
    }
    return std::nullopt;
}

std::optional<std::string> ProcessInfo::osReleaseValue(std::string_view contents, std::string_view key) {
    std::optional<std::string> found;
    size_t pos = 0;
    while (pos <= contents.size()) {
        size_t end = contents.find('\n', pos);
        std::string_view line = contents.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        // One past the size ends the loop after a last line without a newline. For "A=1\nB=2"
        // (size 7) pos goes 0, 4, 8.
        pos = end == std::string_view::npos ? contents.size() + 1 : end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty() || line.front() == '#') continue;
        size_t eq = line.find('=');
        // The key must equal everything before the first '=', so asking for NAME does not pick up
        // PRETTY_NAME.
        if (eq == std::string_view::npos || line.substr(0, eq) != key) continue;
        found = unquote(line.substr(eq + 1));  // a later line wins, as when the file is sourced
    }
    return found;
}

std::string ProcessInfo::osPrettyName() {
    auto contents = readSmallFile("/etc/os-release");
    // The second file is tried only when the first cannot be opened, not when the first lacks a
    // name.
    if (!contents) contents = readSmallFile("/usr/lib/os-release");
    if (contents) {
        if (auto v = osReleaseValue(*contents, "PRETTY_NAME"); v && !v->empty()) return *v;
        if (auto v = osReleaseValue(*contents, "NAME"); v && !v->empty()) return *v;
    }
    return "Linux";
}

std::string ProcessInfo::kernelRelease() {
    struct utsname u {};
    return ::uname(&u) == 0 ? std::string(u.release) : std::string();
}

std::string ProcessInfo::machine() {
    struct utsname u {};
    return ::uname(&u) == 0 ? std::string(u.machine) : std::string();
}

std::string ProcessInfo::operatingSystemVersionString() {
    struct utsname u {};
    std::string text = osPrettyName();
    // When uname fails, the distribution name stands alone, without empty parentheses.
    if (::uname(&u) == 0) text += std::string(" (") + u.sysname + " " + u.release + " " + u.machine + ")";
    return text;
}

std::uint64_t ProcessInfo::physicalMemory() {
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0) return 0;
    // sysconf reports failure as -1, which is filtered out above before the casts to unsigned.
    // 4194304 pages of 4096 bytes give 17179869184.
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
}

int ProcessInfo::processorCount() {
    long n = ::sysconf(_SC_NPROCESSORS_CONF);
    // An unknown count becomes 1, so callers can divide by it or size a pool with it.
    return n > 0 ? static_cast<int>(n) : 1;
}

int ProcessInfo::activeProcessorCount() {
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

std::string ProcessInfo::processName() {
    // The invoked name, not /proc/self/comm, which the kernel cuts to 15 bytes.
    const char* name = program_invocation_short_name;
    return name && *name ? std::string(name) : std::string("lumbra");
}

int ProcessInfo::processIdentifier() { return static_cast<int>(::getpid()); }

std::string ProcessInfo::hostName() {
    char buf[HOST_NAME_MAX + 1] = {};
    // The last byte of the zeroed buffer is withheld from the call, so the text stays terminated
    // even if the name fills the rest.
    if (::gethostname(buf, sizeof buf - 1) != 0) return "localhost";
    return buf;
}

// A variable set to nothing gives an empty string, which differs from an absent one. The value is
// copied because a later change to the environment may invalidate getenv's pointer.
std::optional<std::string> ProcessInfo::environment(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

}  // namespace platform
