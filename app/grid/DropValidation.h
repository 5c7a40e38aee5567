#pragma once

// The rules a drop onto a folder tile must pass, as one pure function over the dragged URLs, the
// target folder and the operation, so hovering and the release judge alike.
//
// A drop is refused when: the list is empty; a URL is not a local file URL with an absolute path;
// a source is the target, resolves (symbolic links followed) to the target's resolved path, or is
// an ancestor of it (no folder into itself or its subtree; "Projects" onto "Projects2" is fine);
// a path cannot be resolved (gone, a link loop); the target is no folder or not writable.
// A move leaves out the sources that already sit directly in the target (moving /A/x onto /A
// would only rename it to a free name), and is refused when none is left; a copy keeps them (it
// makes "x-1" beside "x").
//
// Threads: any (it reads the file system). Cost: one realpath per source and the target.

#include "platform/core/URL.h"

#include <optional>
#include <vector>

namespace lumbra {

struct DropCheck {
    // The sources to copy or move; none when the drop is refused.
    std::optional<std::vector<platform::URL>> sources;
    explicit operator bool() const { return sources.has_value(); }
};

DropCheck validateDropSources(const std::vector<platform::URL>& sources, const platform::URL& target, bool copy);

}  // namespace lumbra
