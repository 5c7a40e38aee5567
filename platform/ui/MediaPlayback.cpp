#include "platform/ui/MediaPlayback.h"

#include "platform/ui/UiLogger.h"

#include <gst/gst.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// The elements the media back end links when it makes a player and its audio and video outputs,
// by the package that brings them (Debian's names).
struct ElementSet {
    const char* what;
    const char* package;
    std::vector<const char*> elements;
};

const std::vector<ElementSet>& elementSets() {
    static const std::vector<ElementSet> sets{
        {"GStreamer core elements", "libgstreamer1.0-0", {"queue", "tee", "identity", "fakesink", "capsfilter"}},
        {"GStreamer base plugins",
         "gstreamer1.0-plugins-base",
         {"uridecodebin", "decodebin", "audioconvert", "audioresample", "volume", "videoconvert", "videoscale"}},
        {"GStreamer good plugins", "gstreamer1.0-plugins-good", {"autoaudiosink"}},
    };
    return sets;
}

std::optional<std::string> probe() {
    // Qt picks its back end from QT_MEDIA_BACKEND; only GStreamer's needs these elements.
    if (const char* backend = std::getenv("QT_MEDIA_BACKEND"); backend && *backend && std::strcmp(backend, "gstreamer") != 0)
        return std::nullopt;

    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        std::string reason = "GStreamer could not start";
        if (error) {
            reason += std::string(": ") + error->message;
            g_error_free(error);
        }
        return reason;
    }
    std::string reason;
    for (const ElementSet& set : elementSets()) {
        for (const char* name : set.elements) {
            GstElementFactory* factory = gst_element_factory_find(name);
            if (factory) {
                gst_object_unref(factory);
                continue;
            }
            if (!reason.empty()) reason += "; ";
            reason += std::string(set.what) + " missing (install " + set.package + ")";
            break;
        }
    }
    if (reason.empty()) return std::nullopt;
    return reason;
}

}  // namespace

const std::optional<std::string>& MediaPlayback::unavailableReason() {
    static const std::optional<std::string> reason = [] {
        auto found = probe();
        if (found) uiLogger().error("Media playback unavailable: %{public}s", {*found});
        return found;
    }();
    return reason;
}

}  // namespace platform
