/*
 * Keeps a bounded list of time-stamped text lines in memory. A new line is built before the mutex
 * is taken, so the lock covers only the append and the trimming. Readers copy text out under the
 * same lock, so no caller holds a reference into the changing list.
 */
#include "app/base/DiagLog.h"

#include "Divodizara/core/DateFormatter.h"

#include "platform/core/Date.h"

namespace lumbra {

DiagLog& DiagLog::shared() {
    static auto* log = new DiagLog();
    return *log;
}

void DiagLog::log(std::string_view category, std::string_view message) {
    // A formatter per call: the log is rare, and the formatter then follows the current zone.
    divodizara::DateFormatter formatter;
    formatter.setDateFormat("HH:mm:ss");
    std::string line = formatter.string(platform::Date::now());
    line += "  [";
    line += category;
    line += "] ";
    line += message;

    std::lock_guard guard(lock_);
    entries_.push_back(std::move(line));
    if (entries_.size() > maxEntries)
        entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(entries_.size() - maxEntries));
}

std::vector<std::string> DiagLog::entries() const {
    std::lock_guard guard(lock_);
    return entries_;
}

std::string DiagLog::lastEntriesText(std::size_t count) const {
    std::lock_guard guard(lock_);
    std::string text;
    // With 120 entries, a count of 50 starts at 70; the comparison keeps a larger count from
    // wrapping the unsigned subtraction.
    const std::size_t first = entries_.size() > count ? entries_.size() - count : 0;
    for (std::size_t i = first; i < entries_.size(); ++i) {
        if (i > first) text += '\n';
        text += entries_[i];
    }
    return text;
}

void DiagLog::clear() {
    std::lock_guard guard(lock_);
    entries_.clear();
}

}  // namespace lumbra
