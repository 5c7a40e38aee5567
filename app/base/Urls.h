#pragma once

// Well-known locations of the application.

#include "platform/core/URL.h"

namespace lumbra {

class Urls {
public:
    Urls() = delete;

    class FeatureFlags {
    public:
        FeatureFlags() = delete;
        // The file ".OruLumbraFlags" in the user's home folder, fixed at first use. Nothing reads or
        // writes it.
        static const platform::URL& url();
    };
};

}  // namespace lumbra
