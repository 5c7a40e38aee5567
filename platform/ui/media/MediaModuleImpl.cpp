// The ui library's media module (see platform/ui/MediaModule.h): QtMultimedia's players, the probe
// of GStreamer's elements before the first one, and Poppler's PDF pages. Built as a module that
// nothing links; the ui library loads it on first use and asks for it by its one exported entry.

#include "platform/ui/MediaModule.h"

#include "platform/core/FileQt.h"

#include <QAudioOutput>
#include <QFile>
#include <QImage>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QSize>
#include <QSoundEffect>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <gst/gst.h>
#include <poppler-qt6.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace platform::media {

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

// The source a player is given for a file named by its path's bytes. The back ends name media by
// URL text, and a name that is no valid UTF-8 does not survive the trip to text and back; such a
// file is opened here by its bytes and the back end gets the open file's name under /proc/self/fd,
// plain ASCII, which opens the same file for as long as this holds it. Every other name is given
// as it is, so the back end's messages and metadata keep the file's own name.
class OpenMedia {
public:
    QUrl open(const std::string& path) {
        // The new file is open before the old one closes, so the two never share a number (a
        // player given the name it already has would keep its old media).
        auto file = std::make_unique<QFile>();
        const QString text = QString::fromLocal8Bit(path.data(), qsizetype(path.size()));
        const bool plain = text.toLocal8Bit().toStdString() == path;
        if (plain || !openForReading(*file, path)) {
            file_.reset();
            return QUrl::fromLocalFile(text);  // the back end reports what it cannot open
        }
        file_ = std::move(file);
        return QUrl::fromLocalFile(QStringLiteral("/proc/self/fd/%1").arg(file_->handle()));
    }

private:
    std::unique_ptr<QFile> file_;
};

class SoundImpl final : public Sound {
public:
    explicit SoundImpl(bool soundEffect) {
        if (soundEffect) {
            effect_ = std::make_unique<QSoundEffect>();
        } else {
            player_ = std::make_unique<QMediaPlayer>();
            output_ = std::make_unique<QAudioOutput>();
            player_->setAudioOutput(output_.get());
        }
    }
    ~SoundImpl() override {
        // The player refers to its output: let it go first.
        player_.reset();
    }
    void setSource(const std::string& path) override {
        const QUrl source = source_.open(path);
        if (effect_) effect_->setSource(source);
        else player_->setSource(source);
    }
    void setVolume(float volume) override {
        if (effect_) effect_->setVolume(volume);
        else output_->setVolume(volume);
    }
    float volume() const override { return effect_ ? effect_->volume() : output_->volume(); }
    void setPlays(int plays) override {
        if (effect_) effect_->setLoopCount(plays < 0 ? int(QSoundEffect::Infinite) : plays);
        else player_->setLoops(plays < 0 ? int(QMediaPlayer::Infinite) : plays);
    }
    void play() override {
        if (effect_) effect_->play();
        else player_->play();
    }
    void stop() override {
        if (effect_) effect_->stop();
        else player_->stop();
    }
    bool isPlaying() const override {
        if (effect_) return effect_->isPlaying();
        return player_->playbackState() == QMediaPlayer::PlayingState;
    }
    QSoundEffect* soundEffect() const override { return effect_.get(); }
    QMediaPlayer* mediaPlayer() const override { return player_.get(); }

private:
    OpenMedia source_;  // declared first: the players let go of the file before it closes
    std::unique_ptr<QSoundEffect> effect_;
    std::unique_ptr<QMediaPlayer> player_;
    std::unique_ptr<QAudioOutput> output_;
};

// A child of its owner, so it goes with it; the player, its sink and output are its children.
class VideoImpl final : public QObject, public Video {
public:
    VideoImpl(QObject* owner, bool withAudio, VideoEvents events) : QObject(owner), events_(std::move(events)) {
        player_ = new QMediaPlayer(this);
        if (withAudio) player_->setAudioOutput(new QAudioOutput(this));
        auto* sink = new QVideoSink(this);
        player_->setVideoSink(sink);
        connect(sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            if (!events_.frame) return;
            const QImage image = frame.toImage();
            if (!image.isNull()) events_.frame(image);
        });
        connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& message) {
            if (events_.error) events_.error(message);
        });
        connect(player_, &QMediaPlayer::metaDataChanged, this, [this] {
            if (events_.resolution) events_.resolution(player_->metaData().value(QMediaMetaData::Resolution).toSize());
        });
        connect(player_, &QMediaPlayer::playbackStateChanged, this, [this] {
            if (events_.stateChanged) events_.stateChanged();
        });
        connect(player_, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
            if (events_.durationChanged) events_.durationChanged(duration);
        });
        connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
            if (events_.positionChanged) events_.positionChanged(position);
        });
    }
    // The player goes before the file it may be reading closes.
    ~VideoImpl() override { delete player_; }
    void setSource(const std::string& path) override { player_->setSource(source_.open(path)); }
    void setPlays(int plays) override { player_->setLoops(plays < 0 ? int(QMediaPlayer::Infinite) : plays); }
    void play() override { player_->play(); }
    void pause() override { player_->pause(); }
    void stop() override { player_->stop(); }
    bool isPlaying() const override { return player_->playbackState() == QMediaPlayer::PlayingState; }
    qint64 duration() const override { return player_->duration(); }
    void setPosition(qint64 ms) override { player_->setPosition(ms); }
    QMediaPlayer* player() const override { return player_; }

private:
    OpenMedia source_;
    VideoEvents events_;
    QMediaPlayer* player_ = nullptr;
};

class ModuleImpl final : public Module {
public:
    std::optional<std::string> playbackUnavailableReason() override { return probe(); }
    std::unique_ptr<Sound> makeSound(bool soundEffect) override { return std::make_unique<SoundImpl>(soundEffect); }
    Video* makeVideo(QObject* owner, bool withAudio, VideoEvents events) override {
        return new VideoImpl(owner, withAudio, std::move(events));
    }
    QImage renderFirstPdfPage(QIODevice* file, int height) override {
        std::unique_ptr<Poppler::Document> document = Poppler::Document::load(file);
        if (!document || document->isLocked() || document->numPages() < 1) return {};
        std::unique_ptr<Poppler::Page> page = document->page(0);
        if (!page) return {};
        const QSizeF points = page->pageSizeF();
        const double dpi = points.height() > 0 ? std::min(144.0, 72.0 * height / points.height()) : 72.0;
        return page->renderToImage(dpi, dpi);
    }
};

}  // namespace

}  // namespace platform::media

extern "C" __attribute__((visibility("default"))) platform::media::Module* lumbraMediaModule() {
    static platform::media::ModuleImpl module;
    return &module;
}
