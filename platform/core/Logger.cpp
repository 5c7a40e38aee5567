/*
 * Turns a format and its arguments into one finished message and hands it to a single destination:
 * the installed sink, else the systemd journal, else stderr. Logger::log renders first, then picks
 * the destination, so a sink sees the text with private arguments already hidden. Rendering walks
 * the format, lets parseMarker judge what follows a percent sign, and settles privacy per
 * argument. The diagnostics flag and the sink are shared by the whole process. ScopedLogCapture is
 * built on setSink and puts the former sink back, so nested captures must end in the reverse order
 * of their creation.
 */
#include "platform/core/Logger.h"

#include "platform/core/ProcessInfo.h"

#include <systemd/sd-journal.h>

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {

namespace {

// Relaxed order is enough because the flag guards no other data; a line logged while it changes
// may use either setting.
std::atomic<bool> g_publicDiagnostics{false};

// The sink sits behind a shared_ptr so that log can copy the pointer under the mutex and call it
// unlocked. A sink replaced meanwhile stays alive until the calls already running in it return.
struct SinkState {
    std::mutex mutex;
    std::shared_ptr<Logger::Sink> sink;
};
SinkState& sinkState() {
    static SinkState* state = new SinkState();  // never destroyed: logging may happen at exit
    return *state;
}

// Held across all the write calls of one line, so lines from two threads of this process do not
// mix when a write is partial.
std::mutex& stderrMutex() {
    static std::mutex* m = new std::mutex();
    return *m;
}

// Lower numbers are more severe. A value outside the enum falls through to 5, the same as notice.
int priorityOf(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return 7;   // LOG_DEBUG
    case LogLevel::info: return 6;    // LOG_INFO
    case LogLevel::notice: return 5;  // LOG_NOTICE
    case LogLevel::error: return 3;   // LOG_ERR
    case LogLevel::fault: return 2;   // LOG_CRIT
    }
    return 5;
}

// Journal or stderr, decided once: the socket does not come and go while we run.
bool useJournal() {
    // The lambda runs on the first call only, so setting LUMBRA_LOG_STDERR later has no effect.
    // Just the exact text "1" forces stderr.
    static const bool journal = [] {
        const char* forced = std::getenv("LUMBRA_LOG_STDERR");
        if (forced && std::strcmp(forced, "1") == 0) return false;
        struct stat st {};
        return ::stat("/run/systemd/journal/socket", &st) == 0 && S_ISSOCK(st.st_mode);
    }();
    return journal;
}

const std::string& processName() {
    static const std::string* name = new std::string(ProcessInfo::processName());
    return *name;
}

// A write may take fewer bytes than asked: if 60 of 100 go out, p moves on 60 and 40 are left for
// the next round. An interrupted call is repeated; another error drops the rest, and the caller is
// not told.
void writeAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void writeStderr(const LogEntry& entry) {
    std::string line;
    line.reserve(entry.message.size() + 64);
    line += processName();
    line += '[';
    line += std::to_string(::getpid());
    line += "] <";
    line += logLevelName(entry.level);
    line += "> ";
    line += entry.subsystem;
    line += '/';
    line += entry.category;
    line += ": ";
    line += entry.message;
    line += '\n';
    std::lock_guard lock(stderrMutex());
    writeAll(STDERR_FILENO, line);
}

// A negative result from the journal becomes false, which makes log fall back to stderr.
bool writeJournal(const LogEntry& entry) {
    // sd_journal_sendv takes the fields as they are: nothing in them is read as a format, and
    // values holding line feeds are sent in the journal's binary-safe framing.
    std::string fields[] = {
        "MESSAGE=" + entry.message,
        "PRIORITY=" + std::to_string(priorityOf(entry.level)),
        "SYSLOG_IDENTIFIER=" + processName(),
        "LUMBRA_SUBSYSTEM=" + entry.subsystem,
        "LUMBRA_CATEGORY=" + entry.category,
    };
    // The entries point into the strings of fields, which therefore must outlive the send. The
    // count 5 stands here, in the loop and in the call, and has to change together with the list
    // of fields.
    struct iovec iov[5];
    for (int i = 0; i < 5; ++i) {
        iov[i].iov_base = fields[i].data();
        iov[i].iov_len = fields[i].size();
    }
    return sd_journal_sendv(iov, 5) >= 0;
}

// While valid is false, render prints the percent sign as plain text. For "%{public}s" the length
// is 10.
struct Marker {
    bool valid = false;
    size_t length = 0;  // characters consumed, "%" included
    bool literalPercent = false;
    LogArg::Privacy privacy = LogArg::Privacy::automatic;
    bool boolean = false;
    char conversion = 0;
};

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Parses the marker that starts at format[pos] == '%'.
Marker parseMarker(std::string_view format, size_t pos) {
    // Each early return below that leaves valid false means the text is no marker and uses up no
    // argument.
    Marker m;
    size_t i = pos + 1;
    if (i >= format.size()) return m;
    if (format[i] == '%') {
        m.valid = true;
        m.literalPercent = true;
        m.length = 2;
        return m;
    }
    if (format[i] == '{') {
        size_t close = format.find('}', i);
        if (close == std::string_view::npos) return m;
        std::string_view mods = format.substr(i + 1, close - i - 1);
        // Takes one word per comma; without a comma the rest is the last word. A later privacy
        // word replaces an earlier one, so "%{public,private}s" is private.
        while (!mods.empty()) {
            size_t comma = mods.find(',');
            std::string_view mod = trim(mods.substr(0, comma));
            if (mod == "public") m.privacy = LogArg::Privacy::isPublic;
            else if (mod == "private") m.privacy = LogArg::Privacy::isPrivate;
            else if (mod == "bool" || mod == "BOOL") m.boolean = true;
            // Other annotations are accepted and have no effect on the text.
            if (comma == std::string_view::npos) break;
            mods.remove_prefix(comma + 1);
        }
        i = close + 1;
    }
    while (i < format.size() && std::strchr("lhzjtq", format[i])) ++i;
    // Length letters were skipped without effect, since the argument knows its own type. The
    // format may end right after them, as in "%l".
    if (i >= format.size()) return m;
    char c = format[i];
    // The letter is only checked, not used to convert: "%d" with a text argument prints the text.
    // Widths and precisions are not understood, so "%5d" is printed as it stands.
    if (!std::strchr("s@diuf", c)) return m;
    m.valid = true;
    m.conversion = c;
    m.length = i + 1 - pos;
    return m;
}

std::string renderValue(const LogArg& arg, const Marker& marker) {
    // The bool annotation outranks the argument's kind: the integer 5 under "%{bool}d" gives
    // "true".
    if (marker.boolean) return arg.truthValue() ? "true" : "false";
    return arg.text();
}

}  // namespace

const char* logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return "debug";
    case LogLevel::info: return "info";
    case LogLevel::notice: return "notice";
    case LogLevel::error: return "error";
    case LogLevel::fault: return "fault";
    }
    return "notice";
}

std::string LogArg::text() const {
    switch (kind_) {
    case Kind::text: return text_;
    case Kind::signedInteger: return std::to_string(int_);
    case Kind::unsignedInteger: return std::to_string(uint_);
    case Kind::boolean: return int_ ? "true" : "false";
    case Kind::floating: {
        char buf[64];
        // Six significant digits at most, whatever the marker: 1234567.0 prints as 1.23457e+06.
        std::snprintf(buf, sizeof buf, "%g", double_);
        return buf;
    }
    }
    return {};
}

bool LogArg::truthValue() const {
    switch (kind_) {
    // The match is exact, so "True" and "yes" count as false.
    case Kind::text: return text_ == "true" || text_ == "1" || text_ == "YES";
    case Kind::signedInteger:
    case Kind::boolean: return int_ != 0;
    case Kind::unsignedInteger: return uint_ != 0;
    case Kind::floating: return double_ != 0.0;
    }
    return false;
}

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void Logger::setPublicDiagnostics(bool on) { g_publicDiagnostics.store(on, std::memory_order_relaxed); }
bool Logger::publicDiagnostics() { return g_publicDiagnostics.load(std::memory_order_relaxed); }

// Here pos walks the format and next walks the arguments. Argument text goes straight to the
// output and is not scanned, so a percent sign in it stays plain. With the format "[%{public}s]:
// %d%%" and the arguments "A" and 5 the result is "[A]: 5%".
std::string Logger::render(std::string_view format, const std::vector<LogArg>& args, bool publicDiagnostics) {
    std::string out;
    out.reserve(format.size() + 32);
    size_t next = 0;
    size_t pos = 0;
    while (pos < format.size()) {
        size_t percent = format.find('%', pos);
        if (percent == std::string_view::npos) {
            out.append(format.substr(pos));
            break;
        }
        out.append(format.substr(pos, percent - pos));
        Marker marker = parseMarker(format, percent);
        if (!marker.valid) {
            out += '%';
            // Steps over the percent sign alone, so a real marker soon after it is still found: in
            // "%x%d" the "%d" takes the first argument.
            pos = percent + 1;
            continue;
        }
        if (marker.literalPercent) {
            out += '%';
        } else if (next >= args.size()) {
            // No argument for this marker: show the marker itself rather than invent a value.
            out.append(format.substr(percent, marker.length));
        } else {
            // The argument is used up even when it is hidden, which keeps later markers paired
            // with their own arguments.
            const LogArg& arg = args[next++];
            // The marker's privacy wins over the argument's: "%{public}s" shows even a
            // LogArg::priv text. Only when both are automatic does the kind decide.
            LogArg::Privacy privacy = marker.privacy != LogArg::Privacy::automatic ? marker.privacy : arg.privacy();
            if (privacy == LogArg::Privacy::automatic)
                privacy = arg.kind() == LogArg::Kind::text ? LogArg::Privacy::isPrivate : LogArg::Privacy::isPublic;
            if (privacy == LogArg::Privacy::isPrivate && !publicDiagnostics) out += "<private>";
            else out += renderValue(arg, marker);
        }
        pos = percent + marker.length;
    }
    return out;
}

void Logger::log(LogLevel level, LogFormat format, std::initializer_list<LogArg> args) const {
    LogEntry entry{subsystem_, category_, level,
                   render(format.text(), std::vector<LogArg>(args), publicDiagnostics())};

    std::shared_ptr<Sink> sink;
    {
        auto& state = sinkState();
        // The lock ends before the sink is called, so a sink may itself call setSink without
        // deadlock.
        std::lock_guard lock(state.mutex);
        sink = state.sink;
    }
    if (sink) {
        (*sink)(entry);
        return;
    }
    if (useJournal() && writeJournal(entry)) return;
    writeStderr(entry);
}

Logger::Sink Logger::setSink(Sink sink) {
    auto& state = sinkState();
    std::lock_guard lock(state.mutex);
    // With no sink installed this is an empty function; passing it back to setSink restores output
    // to the journal or stderr.
    Sink previous = state.sink ? *state.sink : Sink();
    // An empty function is stored as a null pointer, because log tests only the pointer and
    // calling an empty std::function throws.
    state.sink = sink ? std::make_shared<Sink>(std::move(sink)) : nullptr;
    return previous;
}

ScopedLogCapture::ScopedLogCapture() {
    // The sink keeps the address of this object, which is why the class cannot be copied. Lines
    // may arrive from several threads, hence the lock.
    previous_ = Logger::setSink([this](const LogEntry& entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(entry);
    });
}

// Runs before the members are destroyed, so a line logged after this no longer reaches them.
ScopedLogCapture::~ScopedLogCapture() { Logger::setSink(std::move(previous_)); }

// Returns a copy made under the lock, so the caller can walk it while other threads go on logging.
std::vector<LogEntry> ScopedLogCapture::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<std::string> ScopedLogCapture::messages() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : entries_) out.push_back(e.message);
    return out;
}

bool ScopedLogCapture::contains(std::string_view text) const {
    // The search is case-sensitive; an empty text matches as soon as one line has been captured.
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_)
        if (e.message.find(text) != std::string::npos) return true;
    return false;
}

void ScopedLogCapture::clear() {
    // The sink stays installed, so capturing goes on with an empty list.
    std::lock_guard lock(mutex_);
    entries_.clear();
}

}  // namespace platform
