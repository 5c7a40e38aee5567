/*
 * Keeps both ends of a rename in one published set, so a tile at either path can find itself
 * there, and defines the EjectProgress singleton as well.
 */
#include "app/cache/RenameProgress.h"

#include "app/cache/EjectProgress.h"

namespace lumbra {

RenameProgress& RenameProgress::shared() {
    static auto* progress = new RenameProgress();
    return *progress;
}

EjectProgress& EjectProgress::shared() {
    static auto* progress = new EjectProgress();
    return *progress;
}

void RenameProgress::begin(const platform::URL& from, const platform::URL& to) {
    inFlight.modify([&](auto& set) { set.insert(from.path()); });
    inFlight.modify([&](auto& set) { set.insert(to.path()); });
}

void RenameProgress::finish(const platform::URL& from, const platform::URL& to) {
    const auto current = inFlight.get();
    // A second finish for the same pair stops here, so observers hear nothing.
    if (!current.contains(from.path()) && !current.contains(to.path())) return;
    inFlight.modify([&](auto& set) { set.erase(from.path()); });
    inFlight.modify([&](auto& set) { set.erase(to.path()); });
}

}  // namespace lumbra
