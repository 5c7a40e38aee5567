/*
 * Asks the media module once why playback is unavailable, taking the load error when there is no
 * module, and gives every later caller that same stored answer without logging it again.
 */
#include "platform/ui/MediaPlayback.h"

#include "platform/ui/MediaModule.h"
#include "platform/ui/UiLogger.h"

namespace platform {

const std::optional<std::string>& MediaPlayback::unavailableReason() {
    static const std::optional<std::string> reason = [] {
        std::optional<std::string> found;
        if (media::Module* media = media::module())
            found = media->playbackUnavailableReason();
        else
            found = media::loadError();
        if (found) uiLogger().error("Media playback unavailable: %{public}s", {*found});
        return found;
    }();
    return reason;
}

}  // namespace platform
