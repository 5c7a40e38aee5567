#pragma once

// A short video of the main bundle shown like an animated picture: muted, looping, without
// controls (platform::LoopingVideoView), over a nearly invisible fill that makes the whole area
// take clicks.
//
//   new GifyVideoView("onboarding_intro", "mp4", parent);
//
// When the bundle has no such resource (names with "/" or ".." never leave the resources), or the
// video cannot be played here (the media back end missing), a one-line message says so instead:
// the text of the key `Can't open video resource "%@"` with the name, shown as plain text.
//
// Main thread only.

#include "pavane_export.h"

#include <QWidget>

class QLabel;

namespace platform {
class LoopingVideoView;
}

namespace pavane {

class PAVANE_EXPORT GifyVideoView : public QWidget {
    Q_OBJECT
public:
    GifyVideoView(const QString& videoName, const QString& extension, QWidget* parent = nullptr);
    ~GifyVideoView() override;

    // The player view (null when the message is shown) and the message (null when playing).
    platform::LoopingVideoView* videoView() const { return video_; }
    QLabel* messageLabel() const { return message_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    platform::LoopingVideoView* video_ = nullptr;
    QLabel* message_ = nullptr;
};

}  // namespace pavane
