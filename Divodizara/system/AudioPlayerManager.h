#pragma once

// Plays sound files that may overlap: each sound gets its own player, kept while it plays; all can
// be stopped at once. Players that have finished are dropped at the next playSound(url:...).
// A manager is used from one thread (the main thread).

#include "divodizara_export.h"
#include "platform/core/URL.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
class AudioPlayer;
}

namespace divodizara {

class DIVODIZARA_EXPORT AudioPlayerManager {
public:
    AudioPlayerManager();
    ~AudioPlayerManager();
    AudioPlayerManager(const AudioPlayerManager&) = delete;
    AudioPlayerManager& operator=(const AudioPlayerManager&) = delete;

    // True when a kept player is playing.
    bool isPlaying() const;
    // The sound "<fileName>.<ext>" of the application's resources; nothing when there is none.
    void playSound(const std::string& fileName, const std::string& ext, float volume, bool repeatForever);
    // A file the platform cannot play is reported on standard output and nothing is kept; when
    // nothing can play in this process (platform::MediaPlayback) the desktop bell rings instead.
    void playSound(const platform::URL& url, float volume, bool repeatForever);
    void stopPlayingAll();

    // The kept players, oldest first.
    const std::vector<std::unique_ptr<platform::AudioPlayer>>& players() const { return players_; }

private:
    void removeFinishedPlayers();

    std::vector<std::unique_ptr<platform::AudioPlayer>> players_;
};

}  // namespace divodizara
