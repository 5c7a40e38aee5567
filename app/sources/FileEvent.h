#pragma once

// One file-system event as the watchers see it, and the filter both watchers put between their
// stream and their own handling.
//
// FileEventFlags holds the event-flag word exactly as the stream delivered it (FSEventFlag values of
// platform/files); only created, removed, renamed and modified are ever tested.

#include "platform/files/FSEventStream.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace lumbra {

struct FileEventFlags {
    uint32_t rawValue = 0;

    static constexpr uint32_t itemCreated = platform::FSEventFlag::itemCreated;    // 0x100
    static constexpr uint32_t itemRemoved = platform::FSEventFlag::itemRemoved;    // 0x200
    static constexpr uint32_t itemRenamed = platform::FSEventFlag::itemRenamed;    // 0x800
    static constexpr uint32_t itemModified = platform::FSEventFlag::itemModified;  // 0x1000
    // The four bits an event must carry to be looked at.
    static constexpr uint32_t interesting = itemCreated | itemRemoved | itemRenamed | itemModified;  // 0x1B00

    constexpr FileEventFlags() = default;
    constexpr explicit FileEventFlags(uint32_t raw) : rawValue(raw) {}
    constexpr FileEventFlags(std::initializer_list<uint32_t> members) {
        for (auto m : members) rawValue |= m;
    }
    constexpr bool contains(uint32_t member) const { return (rawValue & member) == member; }
    constexpr bool intersects(uint32_t bits) const { return (rawValue & bits) != 0; }
    constexpr void insert(uint32_t member) { rawValue |= member; }
    constexpr void remove(uint32_t member) { rawValue &= ~member; }
    constexpr FileEventFlags unionWith(FileEventFlags o) const { return FileEventFlags(rawValue | o.rawValue); }
    constexpr FileEventFlags intersection(FileEventFlags o) const { return FileEventFlags(rawValue & o.rawValue); }
    constexpr bool isSubset(FileEventFlags o) const { return (rawValue & ~o.rawValue) == 0; }
    constexpr bool isDisjoint(FileEventFlags o) const { return (rawValue & o.rawValue) == 0; }
    bool operator==(const FileEventFlags&) const = default;
};

struct FileEvent {
    std::string path;
    FileEventFlags flags;
    // The two events of one rename inside the watched area share this non-zero value; 0 otherwise.
    uint32_t renameCookie = 0;
    bool operator==(const FileEvent&) const = default;
};

// Calls `then` synchronously with the events that pass, in order, only when at least one does.
// Rename pairs are looked at first (two adjacent rename events with one non-zero cookie, as the
// classifier pairs them): a pair that is an atomic save (isAtomicSave) whose new path passes keeps
// both halves, so that the save reaches the rename handler as a rename onto the document, whatever
// the editor named its temporary file. Every other event, and each half of any other pair, is
// judged alone: dropped when its path ends in ".DS_Store" or ".tmp"; its last component contains
// "-temp" or "-tmp"; the path contains "/." (a hidden component) unless its last component is a
// sync placeholder name; or its flags carry none of the four interesting bits (so the stream's
// must-scan markers of an overflow are dropped here). Plain, case-sensitive string tests.
void filterFileEvents(const std::vector<FileEvent>& events, const std::function<void(std::vector<FileEvent>)>& then);
// The same filter for a stream over `roots`, where a hidden component counts only below the root
// that holds the path: a watched folder that itself lies in a hidden folder (the per-user
// application folders under "~/.local/share") passes its own events, and hidden names inside it
// are still dropped. A path under no root is judged whole.
void filterFileEvents(const std::vector<FileEvent>& events, const std::vector<std::string>& roots,
                      const std::function<void(std::vector<FileEvent>)>& then);

// A name editors give the file they write before renaming it onto the document: hidden (GIO's
// ".goutputstream-XXXXXX"; a sync placeholder name is not one), or containing ".tmp", "-tmp" or
// "-temp" (LibreOffice's "lu12345.tmp", "name.tmp"), or starting with "~", or ending in ".swp" or
// ".swx" (swap files).
bool isSaveTemporaryName(std::string_view name);
// Whether renaming `from` onto `to` is an editor's atomic save of `to`: both in the same folder,
// and the old name a temporary one (above) or the document's own name with a dot and six letters
// or digits after it (Qt's "name.XXXXXX").
bool isAtomicSave(std::string_view from, std::string_view to);

}  // namespace lumbra
