/*
 * Sends the desktop's colour-scheme change through one lazily created signals service, and logs a
 * start-up call that launches nothing.
 */
#include "platform/basalt/Basalt.h"

#include "platform/basalt/ColorThemeDidChange.h"
#include "platform/core/Bundle.h"
#include "platform/core/Logger.h"

namespace basalt {

// The service is allocated once and never freed, so late senders at process exit still find it.
SignalsService& Basalt::signals() {
    static SignalsService* service = new SignalsService();
    return *service;
}

void Basalt::initDaemonService(SignalsService* signals, DependencyContainer* container) {
    platform::Logger log(platform::Bundle::main().bundleIdentifier().value_or("basalt"), "basalt");
    log.info("initDaemonService: signals %{public}s, container %{public}s; nothing to start",
             {signals ? "given" : "none", container ? "given" : "none"});
}

void Basalt::colorThemeDidChange(bool dark) { signals().send(Signal::ColorThemeDidChange{dark}); }

}  // namespace basalt
