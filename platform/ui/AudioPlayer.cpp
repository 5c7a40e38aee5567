/*
 * Opens one local sound file and plays it through a media::Sound. make() is the way in: it turns
 * down what is no readable local file, measures WAV files to pick the engine, tests other files by
 * MIME type, checks that playback is available, and then constructs the player. Setting the source
 * waits until prepareToPlay(), which play() calls itself, so volume and loops may be set before
 * anything is loaded.
 */
#include "platform/ui/AudioPlayer.h"

#include "platform/core/Error.h"
#include "platform/ui/MediaModule.h"
#include "platform/ui/MediaPlayback.h"

#include <QMimeDatabase>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The top byte is widened to unsigned before the shift, since 0x80 or more moved up 24 bits would
// not fit a signed int. The bytes 44 AC 00 00 (hex) give 44100.
std::uint32_t le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

// The playing time of an uncompressed (PCM or float) RIFF/WAVE file; absent for anything else.
std::optional<double> wavSeconds(const std::string& path) {
    // A file that cannot be opened needs no check of its own: the first read fails and the answer
    // is "absent".
    std::ifstream in(path, std::ios::binary);
    unsigned char header[12];
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return std::nullopt;
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) return std::nullopt;
    std::optional<std::uint32_t> byteRate;
    bool uncompressed = false;
    // Walk the chunks up to "data"; a bounded number, so a crafted file cannot keep us reading.
    for (int i = 0; i < 64; ++i) {
        unsigned char chunk[8];
        if (!in.read(reinterpret_cast<char*>(chunk), sizeof chunk)) return std::nullopt;
        const std::uint32_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The lower bound makes sure the byte rate at offset 8 was really read; the upper
            // bound is the size of the buffer below.
            if (size < 16 || size > 1024) return std::nullopt;
            unsigned char fmt[1024];
            if (!in.read(reinterpret_cast<char*>(fmt), size)) return std::nullopt;
            const std::uint16_t format = le16(fmt);
            uncompressed = format == 1 || format == 3 || format == 0xFFFE;
            byteRate = le32(fmt + 8);
            // RIFF pads chunks to an even length without counting the pad byte in the size: a
            // chunk of 17 bytes takes 18, and skipping 17 would misread the next chunk's header.
            if (size % 2) in.seekg(1, std::ios::cur);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Also the way out when "data" comes before any "fmt ", because no byte rate is known
            // then. A rate of zero would divide by zero.
            if (!uncompressed || !byteRate || *byteRate == 0) return std::nullopt;
            // The length comes from the size the chunk declares; no samples are read. 176400 bytes
            // at 88200 bytes a second give 2.0 seconds.
            return double(size) / double(*byteRate);
        } else {
            // The size is widened before the pad is added, so that a chunk near 4 GiB does not
            // wrap around to a small step.
            in.seekg(std::streamoff(size) + (size % 2), std::ios::cur);
        }
    }
    return std::nullopt;
}

// A posixCode of 0 means there is no system error to attach as the underlying one.
Error fileError(const URL& url, int code, const std::string& why, int posixCode = 0) {
    Error error(std::string(ErrorDomain::cocoa), code,
                "The file \u201c" + url.lastPathComponent() + "\u201d couldn\u2019t be opened " + why,
                {{std::string(ErrorKey::filePath), url.path()}});
    if (posixCode) error = error.withUnderlying(Error(std::string(ErrorDomain::posix), posixCode, std::strerror(posixCode)));
    return error;
}

}  // namespace

Result<std::unique_ptr<AudioPlayer>> AudioPlayer::make(const URL& url) {
    if (!url.isFileURL()) return fileError(url, CocoaError::fileReadUnknown, "because it isn\u2019t a local file.");
    const std::string path = url.path();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return fileError(url, CocoaError::fileReadNoSuchFile, "because there is no such file.", errno);
    if (!S_ISREG(st.st_mode) || ::access(path.c_str(), R_OK) != 0)
        return fileError(url, CocoaError::fileReadNoPermission, "because you don\u2019t have permission to view it.", EACCES);

    Engine engine;
    // A WAV of exactly 5.0 seconds still counts as short. A longer one, or one whose length
    // wavSeconds() cannot tell, goes through the type check below.
    if (auto seconds = wavSeconds(path); seconds && *seconds <= shortSoundSeconds) {
        engine = Engine::soundEffect;
    } else {
        // By content, so a text file named like a sound is still refused; by name only when the
        // content says nothing (some audio streams carry no magic).
        const QMimeDatabase types;
        const QString file = QString::fromStdString(path);
        QString name = types.mimeTypeForFile(file, QMimeDatabase::MatchContent).name();
        if (name == "application/octet-stream") name = types.mimeTypeForFile(file, QMimeDatabase::MatchExtension).name();
        if (!name.startsWith("audio/") && !name.startsWith("video/"))
            return fileError(url, CocoaError::fileReadCorruptFile, "because it isn\u2019t in the correct format.");
        engine = Engine::mediaPlayer;
    }
    // Without the elements the media back end links, making its objects would crash the process.
    if (const auto& reason = MediaPlayback::unavailableReason())
        return Error(std::string(ErrorDomain::cocoa), CocoaError::featureUnsupported,
                     "Media playback unavailable: " + *reason, {{std::string(ErrorKey::filePath), path}});

    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<AudioPlayer> player(new AudioPlayer(url, engine));
    return player;
}

AudioPlayer::AudioPlayer(URL url, Engine engine)
    : url_(std::move(url)), engine_(engine), sound_(media::module()->makeSound(engine == Engine::soundEffect)) {}

AudioPlayer::~AudioPlayer() { stop(); }

void AudioPlayer::setVolume(float volume) { sound_->setVolume(volume); }

float AudioPlayer::volume() const { return sound_->volume(); }

// The count is kept as the caller gave it, for numberOfLoops(), and takes effect at once, also on
// a sound already prepared.
void AudioPlayer::setNumberOfLoops(int loops) {
    loops_ = loops;
    applyLoops();
}

// Turns repeats into total plays: 0 becomes 1, 2 becomes 3, and any negative count becomes -1.
void AudioPlayer::applyLoops() { sound_->setPlays(loops_ < 0 ? -1 : loops_ + 1); }

// The first call sets the source and hands over the loop count; later ones change nothing, so
// play() can call this each time.
bool AudioPlayer::prepareToPlay() {
    if (prepared_) return true;
    sound_->setSource(url_.path());
    applyLoops();
    prepared_ = true;
    return true;
}

bool AudioPlayer::play() {
    prepareToPlay();
    sound_->play();
    return true;
}

// prepared_ stays set, so a later play() does not set the source again.
void AudioPlayer::stop() { sound_->stop(); }

bool AudioPlayer::isPlaying() const { return sound_->isPlaying(); }

QSoundEffect* AudioPlayer::soundEffect() const { return sound_->soundEffect(); }
QMediaPlayer* AudioPlayer::mediaPlayer() const { return sound_->mediaPlayer(); }

}  // namespace platform
