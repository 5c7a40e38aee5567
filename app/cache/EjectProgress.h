#pragma once

// The paths of the volumes whose eject is under way: tiles show a spinner for them, and a second
// eject of a volume in the set is dropped.
//
// Threads: main thread only. Lifetime: shared() is made on first use and never freed.

#include "platform/reactive/ObservableObject.h"
#include "platform/reactive/Published.h"

#include <set>
#include <string>

namespace lumbra {

class EjectProgress : public platform::ObservableObject {
public:
    static EjectProgress& shared();

    platform::Published<std::set<std::string>> inFlight{this, {}};

    bool contains(const std::string& path) const { return inFlight.get().contains(path); }
};

}  // namespace lumbra
