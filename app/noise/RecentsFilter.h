#pragma once

// The recents filter. Only what the sources call exists so far: the application whitelist and the
// URL pass, which lets everything through until the noise rules come.

#include "app/noise/AppWhitelist.h"

#include "platform/core/URL.h"

#include <vector>

namespace lumbra {

class RecentsFilter {
public:
    // The applications the list keeps although they lie in an applications folder.
    static AppWhitelist& newAppWhitelist() {
        static auto* whitelist = new AppWhitelist();
        return *whitelist;
    }

    // The URLs the noise rules keep, in input order.
    static std::vector<platform::URL> derivedExportBasePaths(const std::vector<platform::URL>& urls) { return urls; }
};

}  // namespace lumbra
