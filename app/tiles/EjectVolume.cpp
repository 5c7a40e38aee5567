/*
 * Runs one eject as a chain of callbacks. The volume's path enters the in-flight set before the
 * eject is asked for, and both the success and the failure ending take it out again. The callbacks
 * share one heap copy of the services, which keeps the hooks alive until the last callback is
 * gone.
 */
#include "app/tiles/EjectVolume.h"

#include "app/base/DiagLog.h"
#include "app/cache/EjectProgress.h"
#include "app/tiles/ThumbnailLoader.h"

#include "platform/basalt/Basalt.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/files/VolumeEject.h"

#include <memory>

namespace lumbra {

bool isBusyEjectError(const platform::Error& error) {
    if (error.domain() == platform::VolumeEject::domain && error.code() == platform::VolumeEject::busyCode) return true;
    // The busy code may sit beneath a wrapping error, so the chain of causes is followed to its
    // end.
    return error.underlying() && isBusyEjectError(*error.underlying());
}

void ejectVolume(const platform::URL& volume, EjectServices given) {
    const std::string key = volume.path();
    EjectProgress* progress = given.progress ? given.progress : &EjectProgress::shared();
    DiagLog* log = given.log ? given.log : &DiagLog::shared();
    if (progress->contains(key)) return;
    // The one "start" line of an eject, whichever control asked for it (the tile's button or its
    // menu); a request while one is under way starts nothing and logs nothing.
    log->log("eject", "start");
    progress->inFlight.modify([&](auto& set) { set.insert(key); });
    (given.thumbnails ? *given.thumbnails : ThumbnailLoader::shared()).cancelAll();

    // The progress set and the log were picked out above because this moves the services away.
    auto services = std::make_shared<EjectServices>(std::move(given));
    if (!services->eject) services->eject = [](const std::string& path, auto done) { platform::VolumeEject::eject(path, done); };
    if (!services->sendError) {
        basalt::SignalsService* signals = services->signals ? services->signals : &basalt::Basalt::signals();
        services->sendError = [signals](const LBSignal::ErrorPush& e) { signals->send(e); };
    }

    auto finish = [key, progress] { progress->inFlight.modify([&](auto& set) { set.erase(key); }); };
    auto succeeded = [volume, services, finish, log](const char* line) {
        log->log("eject", line);
        // The neighbour is selected while the volume still counts as in flight.
        if (services->selectNeighbour) services->selectNeighbour(volume);
        finish();
    };
    auto report = [volume, services, finish](const platform::Error& error) {
        services->sendError(LBSignal::ErrorPush{error, std::string("eject"), volume.lastPathComponent()});
        finish();
    };
    services->eject(key, [=](platform::Result<void> first) {
        if (first) return succeeded("ok");
        if (!isBusyEjectError(first.error())) return report(first.error());
        log->log("eject", "busy (-47), retrying");
        // The path stays in the set during the wait, so a second request for the volume is still
        // turned away.
        platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + 0.4, [=] {
            services->eject(key, [=](platform::Result<void> second) {
                if (second) return succeeded("ok (after retry)");
                // A volume that is busy again is reported like any other failure; there is no
                // third try.
                report(second.error());
            });
        });
    });
}

}  // namespace lumbra
