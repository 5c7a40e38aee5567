#pragma once

// A player for one sound file over QtMultimedia: short uncompressed WAV sounds play through
// QSoundEffect (low latency, decoded in memory), everything else through QMediaPlayer with its own
// audio output.
//
// make() refuses a file at once, as a synchronous player would: a missing or unreadable file, or
// one that is not audio (by its content), is an error and no player is made. So is every file when
// the media back end cannot play at all (MediaPlayback: GStreamer's plugins missing), with
// CocoaError::featureUnsupported and the reason as its message. Decoding problems that only the
// media back end finds surface later as a player that does not play.
//
// Loops count as AVAudioPlayer counts them: 0 plays once, n plays n + 1 times, a negative number
// repeats until stop(). Use a player on one thread (the main thread: QtMultimedia needs an event
// loop).

#include "platform_ui_export.h"
#include "platform/core/Result.h"
#include "platform/core/URL.h"

#include <memory>

class QMediaPlayer;
class QSoundEffect;

namespace platform {

namespace media {
class Sound;
}

class PLATFORM_UI_EXPORT AudioPlayer {
public:
    enum class Engine { soundEffect, mediaPlayer };

    // Sounds no longer than this (uncompressed WAV) count as short.
    static constexpr double shortSoundSeconds = 5.0;

    static Result<std::unique_ptr<AudioPlayer>> make(const URL& url);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    const URL& url() const { return url_; }
    Engine engine() const { return engine_; }

    void setVolume(float volume);
    float volume() const;
    void setNumberOfLoops(int loops);
    int numberOfLoops() const { return loops_; }

    // Loads the sound; true when the source is set.
    bool prepareToPlay();
    bool play();
    void stop();
    bool isPlaying() const;

    // The engine objects, for tests.
    QSoundEffect* soundEffect() const;
    QMediaPlayer* mediaPlayer() const;

private:
    AudioPlayer(URL url, Engine engine);
    void applyLoops();

    URL url_;
    Engine engine_;
    int loops_ = 0;
    bool prepared_ = false;
    std::unique_ptr<media::Sound> sound_;  // from the ui library's media module
};

}  // namespace platform
