#pragma once

// The small media button at the end of a release item's title line, and the popover it opens
// beside itself with the item's picture or video.
//
// Assets are files among the application's resources, found through the main bundle by name:
// "<name>.png" for a picture, "<name>.mp4" for a video (a name holding "/" or ".." finds nothing).
// A video is played from that resource file itself: it is never copied to a shared temporary
// folder, where another user could have planted a file or a link under the expected name.
//
// Sizes (points): a picture is never shown larger than its own height and at most 700 × 400,
// keeping its aspect; a video is scaled to 400 high, or limited to 700 wide (a height of 0
// counts as 16:9). A missing picture leaves a clear 1 × 1 content; a video that is missing or
// cannot be played keeps its clear 320 × 320 placeholder. Pictures decode under an allocation
// limit.
//
// A video plays in its own looping player with inline controls (platform::LoopingVideoView), made
// with the popover and freed with it: each opening starts a fresh player, and closing stops it. It
// is framed 16:9 until the back end has read the track's size, then re-framed to that size
// (`mediaSizeChanged`). Main thread only.

#include "app/onboarding/WhatsNewData.h"

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QToolButton>
#include <QUrl>

#include <memory>
#include <optional>

namespace pavane {
class CustomPopoverWindowController;
}
namespace platform {
class LoopingVideoView;
}

namespace lumbra {

class WhatsNewMediaPopover : public QWidget {
    Q_OBJECT
public:
    struct LoadedVideo {
        QUrl url;
        QSizeF size;
        bool operator==(const LoadedVideo&) const = default;
    };

    static constexpr double maxHeight = 400;
    static constexpr double maxWidth = 700;
    static constexpr double framePadding = 12;
    static constexpr double frameCorner = 8;

    explicit WhatsNewMediaPopover(const ReleaseMedia& media, QWidget* parent = nullptr);

    static QSizeF imageDisplaySize(const QSizeF& image);
    static QSizeF videoDisplaySize(const QSizeF& video);
    // The picture of an asset, decoded under an allocation limit; none when missing or unreadable.
    static std::optional<QImage> loadImage(const std::string& assetName);
    // The video resource of an asset: the resource file's own URL and its frame size (16:9 when
    // not known); none when there is no such resource.
    static std::optional<LoadedVideo> loadVideo(const std::string& assetName);

    // The size the media is shown at (without the padding).
    QSizeF mediaSize() const { return mediaSize_; }
    // The loaded video (none for a picture, or while the placeholder shows).
    const std::optional<LoadedVideo>& video() const { return video_; }
    // The video's player view; null for a picture and while the placeholder shows.
    platform::LoopingVideoView* playerView() const { return player_; }
    // Re-frames the video to the size of its track (what the player reports once it knows it).
    void applyTrackSize(const QSizeF& natural);

Q_SIGNALS:
    void mediaSizeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutMedia();

    ReleaseMedia media_;
    std::optional<QImage> image_;
    std::optional<LoadedVideo> video_;
    platform::LoopingVideoView* player_ = nullptr;
    QSizeF mediaSize_;
};

class WhatsNewMediaButton : public QToolButton {
    Q_OBJECT
public:
    WhatsNewMediaButton(ReleaseMedia media, QColor tint, QWidget* parent = nullptr);
    ~WhatsNewMediaButton() override;

    const ReleaseMedia& media() const { return media_; }
    bool isPresented() const;
    // Opens or closes the popover (what a click does). A popover still on screen, also one fading
    // out because the press on this button took its activation, is closed, never replaced.
    void toggle();
    // The popover of the last opening (none before the first).
    pavane::CustomPopoverWindowController* popover() const { return popover_.get(); }

private:
    ReleaseMedia media_;
    std::unique_ptr<pavane::CustomPopoverWindowController> popover_;
};

}  // namespace lumbra
