#pragma once

// The recents grid's selection model. So far only the item being renamed inline exists, which the
// main-window controller reads (no auto-hide during a rename) and clears at every hide.

#include "platform/core/URL.h"
#include "platform/reactive/Published.h"

#include <optional>

namespace lumbra {

class SelectionHolder {
public:
    // Made on first use, never freed.
    static SelectionHolder& shared();

    // The item being renamed inline; none when no rename runs.
    platform::Published<std::optional<platform::URL>> renamingURL;

private:
    SelectionHolder() = default;
};

}  // namespace lumbra
