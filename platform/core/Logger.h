#pragma once

#include "platform_core_export.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform {

// Levels of the system log. `notice` is the default level of a log line.
enum class LogLevel { debug, info, notice, error, fault };

PLATFORM_CORE_EXPORT const char* logLevelName(LogLevel level);

// A format text known at compile time. Only string literals (or other constant expressions) can
// become a LogFormat, so text from outside the program can never act as a format: it has to be
// passed as an argument, where markers in it are printed as they stand.
class LogFormat {
public:
    template <class T>
        requires std::convertible_to<const T&, std::string_view>
    consteval LogFormat(const T& text) : text_(text) {}
    constexpr std::string_view text() const { return text_; }

private:
    std::string_view text_;
};

// One dynamic argument of a log line and its privacy. Text arguments are private unless marked
// public (by LogArg::pub or a "%{public}" marker); numbers and flags are public unless marked
// private, as in the unified log.
class PLATFORM_CORE_EXPORT LogArg {
public:
    enum class Privacy { automatic, isPublic, isPrivate };
    enum class Kind { text, signedInteger, unsignedInteger, floating, boolean };

    LogArg(std::string_view text) : kind_(Kind::text), text_(text) {}
    LogArg(const char* text) : kind_(Kind::text), text_(text ? text : "(null)") {}
    LogArg(const std::string& text) : kind_(Kind::text), text_(text) {}
    template <class T>
        requires std::is_integral_v<T>
    LogArg(T value) {
        if constexpr (std::is_same_v<T, bool>) {
            kind_ = Kind::boolean;
            int_ = value ? 1 : 0;
        } else if constexpr (std::is_signed_v<T>) {
            kind_ = Kind::signedInteger;
            int_ = static_cast<std::int64_t>(value);
        } else {
            kind_ = Kind::unsignedInteger;
            uint_ = static_cast<std::uint64_t>(value);
        }
    }
    LogArg(double value) : kind_(Kind::floating), double_(value) {}

    static LogArg pub(LogArg arg) { arg.privacy_ = Privacy::isPublic; return arg; }
    static LogArg priv(LogArg arg) { arg.privacy_ = Privacy::isPrivate; return arg; }

    Kind kind() const { return kind_; }
    Privacy privacy() const { return privacy_; }
    // The value as text ("%s", "%@", "%d" all print this); booleans as "true"/"false".
    std::string text() const;
    // The value as a truth value for "%{bool}d": non-zero numbers, "true"/"1" texts.
    bool truthValue() const;

private:
    Kind kind_ = Kind::text;
    Privacy privacy_ = Privacy::automatic;
    std::string text_;
    std::int64_t int_ = 0;
    std::uint64_t uint_ = 0;
    double double_ = 0.0;
};

// One finished log line, as handed to a capture sink.
struct LogEntry {
    std::string subsystem;
    std::string category;
    LogLevel level = LogLevel::notice;
    std::string message;
};

// The unified-log stand-in. A logger names a subsystem (normally the bundle identifier) and a
// category; its lines go to the systemd journal with the fields MESSAGE, PRIORITY,
// SYSLOG_IDENTIFIER (the process name), LUMBRA_SUBSYSTEM and LUMBRA_CATEGORY. Without a journal
// socket, or with LUMBRA_LOG_STDERR=1 in the environment, they go to stderr, one line per write.
//
// Formats understand "%s", "%@", "%d", "%i", "%u", "%ld", "%lld", "%f", "%{public}s",
// "%{private}s", "%{bool}d", "%{public,bool}d" and "%%"; any other "%" sequence is printed as
// it stands. A private argument shows as "<private>" unless public diagnostics are switched on.
//
//   Logger log("com.qendro.Lumbra", "recents");
//   log.notice("[%{public}s]: %s", {title, message});
//   log.error("[%s]: %s", {LogArg::pub(title), LogArg::priv(message)});
//
// Thread-safe; a Logger is a small value and may be copied freely.
class PLATFORM_CORE_EXPORT Logger {
public:
    using Arg = LogArg;
    using Sink = std::function<void(const LogEntry&)>;

    Logger(std::string subsystem, std::string category);

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

    void log(LogLevel level, LogFormat format, std::initializer_list<LogArg> args = {}) const;
    void debug(LogFormat format, std::initializer_list<LogArg> args = {}) const { log(LogLevel::debug, format, args); }
    void info(LogFormat format, std::initializer_list<LogArg> args = {}) const { log(LogLevel::info, format, args); }
    void notice(LogFormat format, std::initializer_list<LogArg> args = {}) const { log(LogLevel::notice, format, args); }
    void error(LogFormat format, std::initializer_list<LogArg> args = {}) const { log(LogLevel::error, format, args); }
    void fault(LogFormat format, std::initializer_list<LogArg> args = {}) const { log(LogLevel::fault, format, args); }

    // Process-wide: when on, private arguments are written in the clear (the app sets it from the
    // defaults flag "PublicDiagnosticLogging"). Off at start.
    static void setPublicDiagnostics(bool on);
    static bool publicDiagnostics();

    // Renders a format with its arguments exactly as a log line would show it.
    static std::string render(std::string_view format, const std::vector<LogArg>& args, bool publicDiagnostics);

    // Test hook: while a sink is installed every line goes to it instead of the journal/stderr.
    // Returns the previous sink. The sink is called outside any logger lock.
    static Sink setSink(Sink sink);

private:
    std::string subsystem_;
    std::string category_;
};

// Captures every log line while it lives (installs a sink, restores the previous one). Threads
// that log into it must have finished before it is destroyed.
class PLATFORM_CORE_EXPORT ScopedLogCapture {
public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    std::vector<LogEntry> entries() const;
    std::vector<std::string> messages() const;
    // Whether some captured message contains the text.
    bool contains(std::string_view text) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
    Logger::Sink previous_;
};

}  // namespace platform
