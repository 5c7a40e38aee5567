/*
 * Holds the current look and emits lookChanged only for a real change, after storing it.
 */
#include "platform/ui/LookSwitch.h"

namespace platform {

LookSwitch& LookSwitch::shared() {
    static auto* instance = new LookSwitch();
    return *instance;
}

void LookSwitch::setLook(Look look) {
    if (look == look_) return;
    look_ = look;
    Q_EMIT lookChanged(look);
}

}  // namespace platform
