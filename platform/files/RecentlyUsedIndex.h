#pragma once

// Last-used dates of files, from what desktop applications record when they open a file:
// - "$XDG_DATA_HOME/recently-used.xbel" (GTK and most others): per bookmark the latest of its
//   "modified" and "visited" stamps and of each application's "modified" stamp;
// - KDE's "$XDG_DATA_HOME/RecentDocuments/*.desktop": the entry's URL, dated by the entry file's
//   modification time.
// The later date wins when both know a file. Files nobody recorded have no last-used date (access
// times are not used: with relatime they say little).
//
// The sources are read again by refreshIfChanged() when their modification times changed; lookups
// between refreshes read the last snapshot. Thread-safe.

#include "platform_files_export.h"

#include "platform/core/Date.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {

class PLATFORM_FILES_EXPORT RecentlyUsedIndex {
public:
    using Map = std::unordered_map<std::string, Date>;

    static RecentlyUsedIndex& shared();

    // Re-reads the sources when they changed since the last read (one stat each when they did not).
    void refreshIfChanged();
    std::optional<Date> lastUsed(const std::string& path);

    // Parsers, for tests.
    static Map parseXbel(std::string_view xml);
    // "2024-01-15T10:20:30Z" or with a fraction of a second; none when malformed.
    static std::optional<Date> parseXbelDate(std::string_view text);

private:
    RecentlyUsedIndex() = default;
    struct State;
    State& state();
};

}  // namespace platform
