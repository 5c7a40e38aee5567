#pragma once

// Sorting one batch of file events into renames, removals and changes, with existence tests
// done now (the file system may have moved on since the events were reported).
//
// - Removed before created before modified: each non-rename event is taken by the first of these
//   flags it carries. A removed path counts only when it is still gone at the end; a created or
//   modified one only when it still exists (an editor's temporary file renamed onto the saved name
//   within the batch never stayed).
// - Renames come from the stream as pairs: two adjacent rename events carrying the same non-zero
//   cookie (old path first). A pair whose old path is gone and whose new path exists is a rename;
//   the other outcomes follow from existence (both there: both changed, a swap; both gone: both
//   removed; old there, new gone: old changed, new removed). Every rename event that is not part
//   of such a pair (a move across the watched boundary, or the other half dropped by the filter)
//   is judged alone: gone means removed, present means changed. Two unrelated moves that happen
//   to arrive side by side are never joined, so no file's state is carried onto another.
//
// Pure apart from `exists`; any thread (the watcher runs it on its reaction queue).

#include "app/sources/FileEvent.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lumbra {

struct FileEventClassification {
    std::vector<std::pair<std::string, std::string>> renamed;  // (old, new), in event order
    std::vector<std::string> removed;   // still gone now; duplicates stay
    std::vector<std::string> modified;  // duplicates stay
    bool operator==(const FileEventClassification&) const = default;
};

FileEventClassification classifyFileEvents(const std::vector<FileEvent>& batch,
                                           const std::function<bool(const std::string&)>& exists);

}  // namespace lumbra
