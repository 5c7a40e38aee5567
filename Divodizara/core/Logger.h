#pragma once

// Titled diagnostic lines to the system log (the platform logger: journald, stderr fallback).
//
//   BasicLogger::log("Recents", "loaded 12 items", false);      // "[Recents]: loaded 12 items"
//   BasicLogger::log("Recents", error, false);                  // "[Recents ERROR] <description>"
//
// Lines go to one logger made on first use: subsystem = the main bundle's identifier (or
// "divodizara" without one), category "app", default level. The whole line is one argument, public
// when publicReleaseLogging is on, otherwise private (shown as "<private>" unless the platform's
// public diagnostics are switched on). The application sets publicReleaseLogging at start-up from
// its "PublicDiagnosticLogging" flag.
//
// A type logs under its own type name by deriving from AppLogger (or LoggerID, which adds an
// instance id to the titles of its error and logAdvanced lines).

#include "divodizara_export.h"
#include "platform/core/Error.h"
#include "platform/core/URL.h"

#include <concepts>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace divodizara {

class DIVODIZARA_EXPORT BasicLogger {
public:
    BasicLogger() = delete;

    using ErrorHandler = std::function<void(const std::string& title, const platform::Error& error)>;

    // "[title]: msg"; with the thread flag, then " " U+100194 and the execution-context name.
    static void log(std::string_view title, std::string_view msg, bool thread = false);
    // Calls onError (always, before filtering), then writes "[title ERROR] <description>"; with the
    // thread flag "\n[title ERROR] (<execution-context name>) <description>".
    static void log(std::string_view title, const platform::Error& error, bool thread = false);

    // When non-empty only lines whose title equals an entry (exactly, case-sensitive) are written.
    static std::vector<std::string> logFilters();
    static void setLogFilters(std::vector<std::string> filters);
    // Called with every logged error, on the logging thread.
    static ErrorHandler onError();
    static void setOnError(ErrorHandler handler);
    // Whether lines are written as public arguments. Read afresh for every line. Off at start.
    static bool publicReleaseLogging();
    static void setPublicReleaseLogging(bool on);
    // Stored settings that nothing reads: no line is ever written to a file.
    static bool writeLogToFile();
    static void setWriteLogToFile(bool on);
    // The real home folder + "LogFile.txt" until set.
    static platform::URL logFileUrl();
    static void setLogFileUrl(platform::URL url);
    // The current time as "HH:mm:ss.SSS" in the local time zone.
    static std::string timestamp();

    // The subsystem and category of the shared logger.
    static const std::string& subsystem();
    static constexpr std::string_view category = "app";
};

// Derive from AppLogger to log under the object's dynamic type name (without namespaces).
class DIVODIZARA_EXPORT AppLogger {
public:
    virtual ~AppLogger() = default;

    // Title: the type name (never with the logID suffix).
    template <class Flag = bool>
        requires std::same_as<Flag, bool>
    void log(std::string_view msg, Flag thread = false) const {
        BasicLogger::log(typeTitle(), msg, thread);
    }
    void log(std::string_view title, std::string_view msg, bool thread = false) const {
        BasicLogger::log(title, msg, thread);
    }
    // Title: the type name, then "+" and logID() for LoggerID adopters.
    void log(const platform::Error& error, bool thread = false) const;
    // Writes "file:<fileName>|line:<lineNumber>|func:<functionName>|Msg: <msg>" as a message line
    // under the title of log(error).
    void logAdvanced(std::string_view msg, bool thread, std::string_view fileName, int lineNumber,
                     std::string_view functionName) const;

protected:
    // The dynamic type's name without namespaces: "AccessBookmark".
    std::string typeTitle() const;
    // typeTitle(), with "+" and logID() for LoggerID adopters.
    std::string idTitle() const;
};

// An AppLogger whose instances tell themselves apart by logID().
class DIVODIZARA_EXPORT LoggerID : public AppLogger {
public:
    virtual std::string logID() const = 0;
};

}  // namespace divodizara
