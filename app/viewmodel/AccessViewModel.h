#pragma once

// Whether the application can read the folders it watches. Made when the application delegate is
// made, so the settings store exists from then on, and checked again at every activation.
//
// Access here means the folder can be read and entered (access(2)); there is no sandbox. The
// grant flows and their alerts come with the folder-access screen.

#include "platform/core/URL.h"
#include "platform/reactive/Published.h"

#include <vector>

namespace lumbra {

class AccessViewModel {
public:
    // Made on first use, never freed.
    static AccessViewModel& shared();

    // Computes the current access; when it is unchanged, recomputes the watched folders without
    // access; otherwise publishes the new diskAccess.
    void recheckOnActivate();

    // Whether every existing folder of the watch list can be read.
    platform::Published<bool> diskAccess{false};
    // Watched folders that exist but cannot be read, in watch-list order.
    std::vector<platform::URL> foldersWithoutAccess;

private:
    AccessViewModel();
    bool currentAccess() const;
    void recomputeFoldersWithoutAccess();
};

}  // namespace lumbra
