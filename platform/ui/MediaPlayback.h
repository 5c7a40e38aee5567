#pragma once

// Whether this process can play sound and video through the media back end (QtMultimedia over
// GStreamer). The back end builds its pipelines from GStreamer elements that plugins provide at run
// time; without them it does not fail cleanly but crashes in the player's constructor. So every
// player asks here first and, when the elements are missing, is refused with the reason instead.
//
//   if (auto reason = platform::MediaPlayback::unavailableReason()) { /* refuse, show the still */ }
//
// The probe runs once per process, on the first call: it loads the ui library's media module
// (MediaModule.h; when that fails, its loader's message is the reason), then starts GStreamer, which reads its plugin
// registry (or rebuilds it, once, when the cache is missing: up to a few seconds with many plugins)
// and looks up the elements the back end links. A refusal is logged once, as an error of the ui
// log. Another Qt media back end chosen through QT_MEDIA_BACKEND is not probed and counts as able
// to play. Thread-safe; the answer never changes within a process.

#include "platform_ui_export.h"

#include <optional>
#include <string>

namespace platform {

class PLATFORM_UI_EXPORT MediaPlayback {
public:
    MediaPlayback() = delete;

    // Absent when playback is available; otherwise why not, naming the package to install, e.g.
    // "GStreamer base plugins missing (install gstreamer1.0-plugins-base)".
    static const std::optional<std::string>& unavailableReason();
    static bool isAvailable() { return !unavailableReason(); }
};

}  // namespace platform
