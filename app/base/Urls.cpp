/*
 * Builds the flags file's URL once, on the first call, and returns that object ever after.
 */
#include "app/base/Urls.h"

#include "platform/core/PlatformPaths.h"

namespace lumbra {

const platform::URL& Urls::FeatureFlags::url() {
    static const platform::URL* url =
        new platform::URL(platform::URL::fileURLWithPath(platform::PlatformPaths::home() + "/.OruLumbraFlags", false));
    return *url;
}

}  // namespace lumbra
