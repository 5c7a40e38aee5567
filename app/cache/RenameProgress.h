#pragma once

// The paths of the renames under way (old and new path of each), which tiles show as a spinner.
// The rename flow of the main view model fills and empties it.
//
//   RenameProgress::shared().begin(from, to);  ...  RenameProgress::shared().finish(from, to);
//
// Threads: main thread only. Lifetime: shared() is made on first use and never freed.

#include "platform/core/URL.h"
#include "platform/reactive/ObservableObject.h"
#include "platform/reactive/Published.h"

#include <set>
#include <string>

namespace lumbra {

class RenameProgress : public platform::ObservableObject {
public:
    static RenameProgress& shared();

    platform::Published<std::set<std::string>> inFlight{this, {}};

    // Inserts the old path, then the new one (two published changes).
    void begin(const platform::URL& from, const platform::URL& to);
    // Removes both when either is held; otherwise changes and publishes nothing.
    void finish(const platform::URL& from, const platform::URL& to);
};

}  // namespace lumbra
