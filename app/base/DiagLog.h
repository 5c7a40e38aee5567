#pragma once

// The in-memory activity log behind the support mails: the last 120 noteworthy events, each a line
// "HH:mm:ss  [category] message" in local time. Nothing is written to disk; the log is empty after
// every launch. Callable from any thread.
//
//   DiagLog::shared().log("eject", "busy (-47), retrying");

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace lumbra {

class DiagLog {
public:
    static constexpr std::size_t maxEntries = 120;

    // Made on first use, never freed.
    static DiagLog& shared();

    DiagLog() = default;
    DiagLog(const DiagLog&) = delete;
    DiagLog& operator=(const DiagLog&) = delete;

    // Appends one line stamped with the clock's current time; keeps the last 120.
    void log(std::string_view category, std::string_view message);

    // All lines, oldest first.
    std::vector<std::string> entries() const;
    // The last `count` lines (all when there are fewer) joined with "\n".
    std::string lastEntriesText(std::size_t count) const;

    // Empties the log (tests).
    void clear();

private:
    mutable std::mutex lock_;
    std::vector<std::string> entries_;
};

}  // namespace lumbra
