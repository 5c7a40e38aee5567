#pragma once

// The ui library's players (QtMultimedia, and GStreamer behind it) and its PDF pages (Poppler) live
// in a module of their own, `platform_ui_media`, loaded the first time one of them is needed rather
// than with the program: the first screen plays nothing and draws no PDF, and those libraries are
// about half of what the dynamic loader would otherwise map and relocate before main.
//
//   if (media::Module* media = media::module()) auto sound = media->makeSound(true);
//
// Only the ui library calls here (AudioPlayer, LoopingVideoView, PreviewPanel, MediaPlayback);
// nothing outside it links QtMultimedia or Poppler through it. The module is found beside the ui
// library (the build's lib folder, or the installed one), loaded once and never unloaded; when it
// cannot be loaded, module() returns null and MediaPlayback says why, so every player is refused as
// when GStreamer's plugins are missing, and a PDF preview shows the file's information instead.
//
// Main thread, as the players themselves (QtMultimedia needs an event loop); module() and
// playbackUnavailableReason() may be called from any thread.

#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QIODevice;
class QImage;
class QMediaPlayer;
class QObject;
class QSize;
class QSoundEffect;
class QString;

namespace platform::media {

// One sound: a QSoundEffect (short sounds, decoded in memory), or a QMediaPlayer with its own audio
// output.
class Sound {
public:
    virtual ~Sound() = default;
    // `path` is the file's name as its bytes (any name Linux allows; see OpenMedia in the module).
    virtual void setSource(const std::string& path) = 0;
    virtual void setVolume(float volume) = 0;
    virtual float volume() const = 0;
    // How many times the sound plays; negative: until stop().
    virtual void setPlays(int plays) = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // The engine object (the other one is null); for tests.
    virtual QSoundEffect* soundEffect() const = 0;
    virtual QMediaPlayer* mediaPlayer() const = 0;
};

// What a video player reports, on the main thread.
struct VideoEvents {
    std::function<void(const QImage&)> frame;            // each decoded frame (never a null image)
    std::function<void(const QString&)> error;           // the back end's message, possibly empty
    std::function<void(const QSize&)> resolution;        // the track's resolution, from its metadata
    std::function<void()> stateChanged;                 // played, paused or stopped
    std::function<void(qint64)> durationChanged;         // ms
    std::function<void(qint64)> positionChanged;         // ms
};

// A QMediaPlayer whose frames go to a video sink; it belongs to the QObject it was made for and
// goes with it.
class Video {
public:
    virtual ~Video() = default;
    // `path` is the file's name as its bytes, as for Sound.
    virtual void setSource(const std::string& path) = 0;
    // How many times the clip plays; negative: until stopped.
    virtual void setPlays(int plays) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    virtual qint64 duration() const = 0;
    virtual void setPosition(qint64 ms) = 0;
    // For tests.
    virtual QMediaPlayer* player() const = 0;
};

class Module {
public:
    virtual ~Module() = default;
    // Absent when the media back end can play in this process; see MediaPlayback.
    virtual std::optional<std::string> playbackUnavailableReason() = 0;
    virtual std::unique_ptr<Sound> makeSound(bool soundEffect) = 0;
    // A player owned by `owner` (deleted with it); with `withAudio` it plays the sound too, else it
    // is mute.
    virtual Video* makeVideo(QObject* owner, bool withAudio, VideoEvents events) = 0;
    // The first page of a PDF at `height` pixels (at most 144 dpi); a null image for a file that is
    // not an unlocked PDF with a page.
    virtual QImage renderFirstPdfPage(QIODevice* file, int height) = 0;
};

// The module, loaded on the first call; null when it cannot be (why: loadError()).
Module* module();
const std::string& loadError();

}  // namespace platform::media

// The module's one exported entry, looked up by this name.
#define LUMBRA_MEDIA_MODULE_ENTRY "lumbraMediaModule"
