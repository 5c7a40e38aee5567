/*
 * Shows a clip by painting the latest frame that the media module's player delivers. setSource
 * checks the file and the back end, makes the player once and reuses it for later sources;
 * callbacks from the player then update the frame, size, error and control bar. Showing the view
 * plays and hiding it pauses. The bar's icon, geometry and visibility are set in updateControls
 * alone, so changes of state, size or hover all go through it.
 */
#include "platform/ui/LoopingVideoView.h"

#include "platform/core/Error.h"
#include "platform/ui/MediaModule.h"
#include "platform/ui/MediaPlayback.h"
#include "platform/ui/SymbolIcons.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <climits>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

LoopingVideoView::LoopingVideoView(QWidget* parent) : QWidget(parent) {}

LoopingVideoView::~LoopingVideoView() {
    // As a child, the player is deleted in QWidget's destructor, after frame_ and the other
    // members are gone. It is stopped while they still exist, because its callbacks use them.
    if (player_) player_->stop();
}

QMediaPlayer* LoopingVideoView::player() const { return player_ ? player_->player() : nullptr; }

Result<bool> LoopingVideoView::setSource(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a regular file passes, while a folder or FIFO is refused
    // before the back end opens it.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), R_OK) != 0)
        return Error(std::string(ErrorDomain::cocoa), CocoaError::fileReadNoSuchFile, "The video \u201c" + path + "\u201d can\u2019t be opened.",
                     {{std::string(ErrorKey::filePath), path}});
    // Without the elements the media back end links, making a player would crash the process.
    if (const auto& reason = MediaPlayback::unavailableReason())
        return Error(std::string(ErrorDomain::cocoa), CocoaError::featureUnsupported, "Media playback unavailable: " + *reason,
                     {{std::string(ErrorKey::filePath), path}});
    if (!player_) {
        media::VideoEvents events;
        events.frame = [this](const QImage& image) {
            frame_ = image;
            // Serves clips whose metadata gave no resolution; ignored once a size is known.
            noteNaturalSize(frame_.size());
            update();
        };
        events.error = [this](const QString& message) {
            error_ = message.isEmpty() ? QStringLiteral("The video can\u2019t be played.") : message;
        };
        // The track's resolution arrives with the metadata, usually before the first frame.
        events.resolution = [this](const QSize& size) { noteNaturalSize(size); };
        events.stateChanged = [this] { updateControls(); };
        events.durationChanged = [this](qint64 duration) {
            // The bar can come and go while the player lives, so the callbacks test position_ each
            // time. QSlider holds an int, hence the clamp.
            if (position_) position_->setRange(0, int(std::min<qint64>(duration, INT_MAX)));
        };
        events.positionChanged = [this](qint64 position) {
            // Left alone during a drag, or playback would pull the handle away from the pointer.
            if (position_ && !position_->isSliderDown()) position_->setValue(int(std::min<qint64>(position, INT_MAX)));
        };
        // Each player loops its own clip from the start; it has no audio output, so it is mute.
        player_ = media::module()->makeVideo(this, false, std::move(events));
        player_->setPlays(-1);
    }
    error_.clear();
    frame_ = QImage();
    // An invalid size lets noteNaturalSize accept and announce one again. The resets come before
    // the player gets the new path, so nothing it reports for that clip is wiped.
    naturalSize_ = QSize();
    player_->setSource(path);
    // In a hidden view, showEvent starts the clip later.
    if (isVisible()) player_->play();
    updateControls();
    return true;
}

void LoopingVideoView::noteNaturalSize(const QSize& size) {
    // A size with a zero side is dropped, not kept, so a later valid one can still be announced.
    if (naturalSize_.isValid() || size.width() <= 0 || size.height() <= 0) return;
    naturalSize_ = size;
    Q_EMIT naturalSizeKnown(size);
}

void LoopingVideoView::setShowsInlineControls(bool shows) {
    if (shows == showsInlineControls()) return;
    if (!shows) {
        // Takes the button and slider with it, as they are its children. Their pointers have to be
        // cleared too, because the player's callbacks test position_.
        delete controls_;
        controls_ = nullptr;
        playButton_ = nullptr;
        position_ = nullptr;
        return;
    }
    controls_ = new QWidget(this);
    controls_->setObjectName(QStringLiteral("inlineControls"));
    controls_->setAutoFillBackground(false);
    controls_->setAttribute(Qt::WA_StyledBackground);
    controls_->setStyleSheet(QStringLiteral("#inlineControls { background: rgba(0, 0, 0, 110); border-radius: 6px; }"));
    auto* row = new QHBoxLayout(controls_);
    row->setContentsMargins(6, 2, 8, 2);
    row->setSpacing(6);
    playButton_ = new QToolButton(controls_);
    playButton_->setAutoRaise(true);
    playButton_->setFocusPolicy(Qt::NoFocus);
    connect(playButton_, &QToolButton::clicked, this, [this] { togglePlayback(); });
    position_ = new QSlider(Qt::Horizontal, controls_);
    position_->setFocusPolicy(Qt::NoFocus);
    position_->setAccessibleName(QStringLiteral("Position"));
    // With a clip already loaded, durationChanged may have fired before the slider existed, so the
    // range is read from the player.
    if (player_) position_->setRange(0, int(std::min<qint64>(player_->duration(), INT_MAX)));
    // sliderMoved fires only when the user drags, so the setValue in positionChanged doesn't cause
    // a seek.
    connect(position_, &QSlider::sliderMoved, this, [this](int value) {
        if (player_) player_->setPosition(value);
    });
    row->addWidget(playButton_);
    row->addWidget(position_, 1);
    updateControls();
}

void LoopingVideoView::togglePlayback() {
    if (!player_) return;
    if (player_->isPlaying()) player_->pause();
    else player_->play();
    updateControls();
}

void LoopingVideoView::updateControls() {
    if (!controls_) return;
    const bool playing = player_ && player_->isPlaying();
    // The symbol font's, not the style's standard icons: those come from the desktop's icon theme,
    // whose files Qt reads on the main thread, blocking for good on one that is a FIFO.
    playButton_->setIcon(SymbolIcons::icon(QString::fromLatin1(playing ? "pause.fill" : "play.fill"), Qt::white, 16));
    playButton_->setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    const int barHeight = std::max(28, controls_->sizeHint().height());
    // Inset by 8 pixels on the left, right and bottom: in a 320 by 180 view a 28 pixel bar sits at
    // y 144 and is 304 wide. The lower bound of 0 keeps tiny views from giving negative values.
    controls_->setGeometry(8, std::max(0, height() - barHeight - 8), std::max(0, width() - 16), barHeight);
    // Shown while the pointer is over the clip, and while it stands still so it can be started.
    controls_->setVisible(player_ && (hovered_ || !playing));
    controls_->raise();
}

void LoopingVideoView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateControls();
}

void LoopingVideoView::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    updateControls();
    QWidget::enterEvent(event);
}

void LoopingVideoView::leaveEvent(QEvent* event) {
    hovered_ = false;
    updateControls();
    QWidget::leaveEvent(event);
}

QSize LoopingVideoView::sizeHint() const { return frame_.isNull() ? QSize(320, 180) : frame_.size(); }

void LoopingVideoView::showEvent(QShowEvent* event) {
    // A pause made by the user isn't remembered: showing the view again plays the clip.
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
    // A 1920 by 1080 frame in a 400 by 400 view becomes 400 by 225 and starts at y 87.5, leaving
    // equal bands above and below.
    QSizeF size = QSizeF(frame_.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - size.width()) / 2.0, (height() - size.height()) / 2.0), size);
    p.drawImage(target, frame_);
}

}  // namespace platform
