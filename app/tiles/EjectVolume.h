#pragma once

// Ejects an external volume shown in the grid (its tile's eject button or menu item): one eject
// per volume at a time (EjectProgress holds the volumes under way, which the tiles show as a
// spinner), thumbnail loads cancelled first, one retry after 400 ms when the volume is busy, the
// selection moved to the volume's neighbour once it is gone, and a failure sent to the error
// banner with the volume's name.
//
//   ejectVolume(url, services);   // logs the eject's "start" line itself
//
// Services: the progress set, the thumbnail queue, the diagnostic log and the signals service come
// in EjectServices, each none meaning the process's own; they must outlive the eject.
//
// Threads: main thread; the eject itself runs off it and reports back on the main queue.

#include "app/base/LBSignal.h"
#include "platform/core/Result.h"
#include "platform/core/URL.h"

#include <functional>
#include <string>

namespace basalt {
class SignalsService;
}

namespace lumbra {

class DiagLog;
class EjectProgress;
class ThumbnailLoader;

struct EjectServices {
    // Ejects the volume at the path; the completion runs on the main queue.
    std::function<void(const std::string& path, std::function<void(platform::Result<void>)> done)> eject;
    std::function<void(const platform::URL&)> selectNeighbour;
    std::function<void(const LBSignal::ErrorPush&)> sendError;  // default: `signals`
    EjectProgress* progress = nullptr;
    ThumbnailLoader* thumbnails = nullptr;
    DiagLog* log = nullptr;
    basalt::SignalsService* signals = nullptr;
};

void ejectVolume(const platform::URL& volume, EjectServices services = {});

// Whether the error says the volume is in use.
bool isBusyEjectError(const platform::Error& error);

}  // namespace lumbra
