#include "platform/ui/LoopingVideoView.h"

#include "platform/core/Error.h"
#include "platform/ui/MediaPlayback.h"

#include <QMediaPlayer>
#include <QPainter>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

LoopingVideoView::LoopingVideoView(QWidget* parent) : QWidget(parent) {}

LoopingVideoView::~LoopingVideoView() {
    if (player_) player_->stop();
}

Result<bool> LoopingVideoView::setSource(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), R_OK) != 0)
        return Error(std::string(ErrorDomain::cocoa), CocoaError::fileReadNoSuchFile, "The video \u201c" + path + "\u201d can\u2019t be opened.",
                     {{std::string(ErrorKey::filePath), path}});
    // Without the elements the media back end links, making a player would crash the process.
    if (const auto& reason = MediaPlayback::unavailableReason())
        return Error(std::string(ErrorDomain::cocoa), CocoaError::featureUnsupported, "Media playback unavailable: " + *reason,
                     {{std::string(ErrorKey::filePath), path}});
    if (!player_) {
        player_ = new QMediaPlayer(this);
        sink_ = new QVideoSink(this);
        player_->setVideoSink(sink_);
        // Each player loops its own clip from the start; no audio output is attached, so it is mute.
        player_->setLoops(QMediaPlayer::Infinite);
        connect(sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            QImage image = frame.toImage();
            if (image.isNull()) return;
            frame_ = std::move(image);
            update();
        });
        connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& message) {
            error_ = message.isEmpty() ? QStringLiteral("The video can\u2019t be played.") : message;
        });
    }
    error_.clear();
    frame_ = QImage();
    player_->setSource(QUrl::fromLocalFile(QString::fromLocal8Bit(path.data(), qsizetype(path.size()))));
    if (isVisible()) player_->play();
    return true;
}

QSize LoopingVideoView::sizeHint() const { return frame_.isNull() ? QSize(320, 180) : frame_.size(); }

void LoopingVideoView::showEvent(QShowEvent* event) {
    if (player_) player_->play();
    QWidget::showEvent(event);
}

void LoopingVideoView::hideEvent(QHideEvent* event) {
    if (player_) player_->pause();
    QWidget::hideEvent(event);
}

void LoopingVideoView::paintEvent(QPaintEvent*) {
    if (frame_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QSizeF size = QSizeF(frame_.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - size.width()) / 2.0, (height() - size.height()) / 2.0), size);
    p.drawImage(target, frame_);
}

}  // namespace platform
