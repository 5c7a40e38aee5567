/*
 * Builds titled diagnostic lines and sends them to one lazily made platform logger. A message line
 * passes the title filter, is joined into a single string and is then written. An error goes to
 * the installed handler before that filter, so a rejected title hides the line but not the
 * callback. Both paths read one process-wide settings object, whose lists, handler and URL are
 * guarded by a mutex while its flags are atomics. AppLogger's methods work out a title from the
 * object's dynamic type and pass it on to BasicLogger.
 */
#include "Divodizara/core/Logger.h"

#include "Divodizara/core/ExecutionContext.h"
#include "Divodizara/core/ResultHelpers.h"
#include "platform/core/Bundle.h"
#include "platform/core/Date.h"
#include "platform/core/Logger.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>

namespace divodizara {

namespace {

// The private-use glyph that marks the execution-context name in message lines.
constexpr std::string_view threadGlyph = "\xF4\x80\x86\x94";  // U+100194

// The process-wide settings. Never destroyed: lines may be logged while the process exits.
struct Settings {
    std::mutex mutex;
    std::vector<std::string> filters;
    BasicLogger::ErrorHandler onError;
    std::optional<platform::URL> logFileUrl;
    std::atomic<bool> publicRelease{false};
    std::atomic<bool> writeToFile{false};
};

Settings& settings() {
    static Settings* shared = new Settings();
    return *shared;
}

// Held through a leaked pointer, like the settings, so that code running during process exit can
// still log.
const platform::Logger& systemLogger() {
    static const platform::Logger* shared = new platform::Logger(BasicLogger::subsystem(), std::string(BasicLogger::category));
    return *shared;
}

bool passesFilter(std::string_view title) {
    auto& s = settings();
    // The lock covers only the comparison and is released before the line is built or written, so
    // a slow write does not hold up the setters.
    std::lock_guard lock(s.mutex);
    if (s.filters.empty()) return true;
    for (const auto& filter : s.filters)
        if (filter == title) return true;
    return false;
}

void write(const std::string& line) {
    const auto& logger = systemLogger();
    // Relaxed order is enough because the flag guards no other data; a line racing with the setter
    // may go out in either form.
    if (settings().publicRelease.load(std::memory_order_relaxed))
        logger.notice("%{public}s", {line});
    else
        logger.notice("%s", {line});
}

}  // namespace

const std::string& BasicLogger::subsystem() {
    static const std::string* shared = new std::string(platform::Bundle::main().bundleIdentifier().value_or("divodizara"));
    return *shared;
}

void BasicLogger::log(std::string_view title, std::string_view msg, bool thread) {
    if (!passesFilter(title)) return;
    std::string line = "[" + std::string(title) + "]: " + std::string(msg);
    if (thread) line += " " + std::string(threadGlyph) + dbgName();
    write(line);
}

void BasicLogger::log(std::string_view title, const platform::Error& error, bool thread) {
    // onError() returns a copy and has released the mutex by the time the handler runs. The
    // handler may therefore call the setters or log a message without deadlocking on the
    // non-recursive mutex.
    if (auto handler = onError()) handler(std::string(title), error);
    if (!passesFilter(title)) return;
    std::string line = thread ? "\n[" + std::string(title) + " ERROR] (" + dbgName() + ") "
                              : "[" + std::string(title) + " ERROR] ";
    line += error.localizedDescription();
    write(line);
}

std::vector<std::string> BasicLogger::logFilters() {
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    return s.filters;
}

void BasicLogger::setLogFilters(std::vector<std::string> filters) {
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    s.filters = std::move(filters);
}

BasicLogger::ErrorHandler BasicLogger::onError() {
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    return s.onError;
}

void BasicLogger::setOnError(ErrorHandler handler) {
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    s.onError = std::move(handler);
}

bool BasicLogger::publicReleaseLogging() { return settings().publicRelease.load(); }
void BasicLogger::setPublicReleaseLogging(bool on) { settings().publicRelease.store(on); }
bool BasicLogger::writeLogToFile() { return settings().writeToFile.load(); }
void BasicLogger::setWriteLogToFile(bool on) { settings().writeToFile.store(on); }

platform::URL BasicLogger::logFileUrl() {
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    // The default is worked out on the first read and kept, so the home folder is not consulted if
    // a URL was set earlier.
    if (!s.logFileUrl) s.logFileUrl = userHome().appendingPathComponent("LogFile.txt", false);
    return *s.logFileUrl;
}

void BasicLogger::setLogFileUrl(platform::URL url) {
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    s.logFileUrl = std::move(url);
}

std::string BasicLogger::timestamp() {
    // Whole milliseconds, cut down (a tiny margin absorbs the binary form of decimal fractions).
    const double millisSince1970 = std::floor(platform::Date::now().timeIntervalSince1970() * 1000.0 + 1e-6);
    const auto totalMillis = static_cast<long long>(millisSince1970);
    long long wholeSeconds = totalMillis / 1000;
    int millis = static_cast<int>(totalMillis % 1000);
    // Division truncates toward zero, so times before 1970 leave a negative remainder: -1 ms gives
    // 0 s and -1, corrected here to second -1 and 999 ms.
    if (millis < 0) {
        millis += 1000;
        wholeSeconds -= 1;
    }
    const std::time_t seconds = static_cast<std::time_t>(wholeSeconds);
    std::tm local{};
    // Fills the caller's own struct, so concurrent calls do not share a static buffer as they
    // would with localtime.
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec, millis);
    return text;
}

std::string AppLogger::typeTitle() const { return detail::unqualifiedTypeName(typeid(*this)); }

std::string AppLogger::idTitle() const {
    std::string title = typeTitle();
    // Log filters compare whole titles, so the suffix matters: with logID() "7", the filter
    // "Recents" passes plain messages titled "Recents" but not error lines titled "Recents+7".
    if (const auto* identified = dynamic_cast<const LoggerID*>(this)) title += "+" + identified->logID();
    return title;
}

void AppLogger::log(const platform::Error& error, bool thread) const { BasicLogger::log(idTitle(), error, thread); }

void AppLogger::logAdvanced(std::string_view msg, bool thread, std::string_view fileName, int lineNumber,
                            std::string_view functionName) const {
    // The result is logged as an ordinary message, so the error handler is not called.
    const std::string line = "file:" + std::string(fileName) + "|line:" + std::to_string(lineNumber) + "|func:" +
                             std::string(functionName) + "|Msg: " + std::string(msg);
    BasicLogger::log(idTitle(), line, thread);
}

}  // namespace divodizara
