#pragma once

// A muted, looping, control-less video: a short clip shown like an animated picture (onboarding,
// What's New, GifyVideoView).
//
//   auto view = new platform::LoopingVideoView(parent);
//   if (auto refused = view->setSource(path); !refused) showMessage(refused.error().message);
//
// The clip plays from its start again each time it ends, for as long as the view is shown; each
// view loops its own player, so one clip ending never restarts another. It has no sound (the
// player has no audio output) and no transport controls: frames are painted scaled to fit,
// centred, on a clear background. Playback starts when the view is shown and pauses while it is
// hidden.
//
// setSource refuses, and no player is made, when the file is not a readable regular file, or when
// the media back end cannot play in this process (MediaPlayback: GStreamer's plugins missing,
// CocoaError::featureUnsupported with the reason). Decoding problems the back end finds later
// leave the view empty and set `playbackError`.
//
// With inline controls (setShowsInlineControls, the release notes' videos) a bar along the bottom
// edge offers play/pause and a position slider while the pointer is over the view or the clip is
// paused; the clip still loops and has no sound.
//
// The clip's natural size comes from its video track once the back end has read it (its
// resolution, else the first frame's size): `naturalSize()`, announced once per source by
// `naturalSizeKnown`.
//
// Main thread only. The player comes from the ui library's media module (MediaModule.h), loaded
// with the first source. Frames arrive from the back end through a video sink and are painted on the
// main thread; the player lives as long as the view.

#include "platform_ui_export.h"
#include "platform/core/Result.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <string>

class QMediaPlayer;
class QSlider;
class QToolButton;

namespace platform {

namespace media {
class Video;
}

class PLATFORM_UI_EXPORT LoopingVideoView : public QWidget {
    Q_OBJECT
public:
    explicit LoopingVideoView(QWidget* parent = nullptr);
    ~LoopingVideoView() override;

    Result<bool> setSource(const std::string& path);

    // The player (null before a source is accepted); for tests.
    QMediaPlayer* player() const;
    // The frame shown now (null before the first frame).
    const QImage& currentFrame() const { return frame_; }
    // The back end's message when the clip could not be played.
    const QString& playbackError() const { return error_; }

    // The size of the clip's frames; empty until the back end has read the track.
    QSize naturalSize() const { return naturalSize_; }
    // Records the track's size (what the back end's metadata or first frame gives); the first
    // valid size per source is kept and announced.
    void noteNaturalSize(const QSize& size);

    void setShowsInlineControls(bool shows);
    bool showsInlineControls() const { return controls_ != nullptr; }
    // The bar of the inline controls (null without them); for tests.
    QWidget* controlsBar() const { return controls_; }
    // Play or pause, as the bar's button does.
    void togglePlayback();

    QSize sizeHint() const override;

Q_SIGNALS:
    void naturalSizeKnown(QSize size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void updateControls();

    media::Video* player_ = nullptr;  // from the ui library's media module; a child of the view
    QImage frame_;
    QString error_;
    QSize naturalSize_;
    QWidget* controls_ = nullptr;
    QToolButton* playButton_ = nullptr;
    QSlider* position_ = nullptr;
    bool hovered_ = false;
};

}  // namespace platform
