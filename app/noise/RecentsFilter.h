#pragma once

// The recents filter. Only the application whitelist the application-install watcher fills exists
// so far; the noise pipeline comes with the noise rules.

#include "app/noise/AppWhitelist.h"

namespace lumbra {

class RecentsFilter {
public:
    // The applications the list keeps although they lie in an applications folder.
    static AppWhitelist& newAppWhitelist() {
        static auto* whitelist = new AppWhitelist();
        return *whitelist;
    }
};

}  // namespace lumbra
