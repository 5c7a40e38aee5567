#include "app/onboarding/WhatsNewMediaButton.h"

#include "Pavane/foundation/CustomPopover.h"
#include "Pavane/foundation/Localization.h"

#include "app/base/Log.h"

#include "platform/core/Bundle.h"
#include "platform/ui/LoopingVideoView.h"
#include "platform/ui/SymbolIcons.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <set>

namespace lumbra {

namespace {
// Far above any picture the notes carry; keeps a damaged or hostile file from asking for gigabytes.
constexpr int imageAllocationLimitMB = 64;
}  // namespace

QSizeF WhatsNewMediaPopover::imageDisplaySize(const QSizeF& image) {
    const double w = std::max(0.0, image.width());
    const double h = std::max(0.0, image.height());
    const double aspect = w / std::max(h, 1.0);
    double height = std::min(h, maxHeight);
    double width = aspect * height;
    if (width > maxWidth) {
        width = maxWidth;
        height = maxWidth / std::max(aspect, 0.0001);
    }
    return {width, height};
}

QSizeF WhatsNewMediaPopover::videoDisplaySize(const QSizeF& video) {
    const double aspect = video.height() > 0 && video.width() > 0 ? video.width() / video.height() : 16.0 / 9.0;
    double width = aspect * maxHeight;
    double height = maxHeight;
    if (width > maxWidth) {
        width = maxWidth;
        height = maxWidth / std::max(aspect, 0.0001);
    }
    return {width, height};
}

namespace {

// A release's media missing from the bundle leaves its placeholder; said once per file, not at
// every opening of the popover.
void logMissingOnce(const std::string& assetName, const char* extension) {
    static std::set<std::string> told;
    const std::string file = assetName + "." + extension;
    if (told.insert(file).second)
        Log::whatsnew().error("Media %{public}s is not in the bundle: its placeholder shows", file);
}

}  // namespace

std::optional<QImage> WhatsNewMediaPopover::loadImage(const std::string& assetName) {
    auto path = platform::Bundle::main().path(assetName, "png");
    if (!path) {
        logMissingOnce(assetName, "png");
        return std::nullopt;
    }
    QImageReader reader(QString::fromStdString(*path));
    reader.setAllocationLimit(imageAllocationLimitMB);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

std::optional<WhatsNewMediaPopover::LoadedVideo> WhatsNewMediaPopover::loadVideo(const std::string& assetName) {
    auto path = platform::Bundle::main().path(assetName, "mp4");
    if (!path) {
        logMissingOnce(assetName, "mp4");
        return std::nullopt;
    }
    // The frame size would need the media back end; 16:9 is the fallback every video takes.
    return LoadedVideo{QUrl::fromLocalFile(QString::fromStdString(*path)), QSizeF(16, 9)};
}

WhatsNewMediaPopover::WhatsNewMediaPopover(const ReleaseMedia& media, QWidget* parent) : QWidget(parent), media_(media) {
    setAccessibleName(pavane::localizedQString("whatsnew_media_a11y"));
    if (media_.kind == ReleaseMedia::Kind::image) {
        image_ = loadImage(media_.assetName);
        mediaSize_ = image_ ? imageDisplaySize(QSizeF(image_->size()) / std::max(1.0, image_->devicePixelRatio())) : QSizeF(1, 1);
    } else {
        video_ = loadVideo(media_.assetName);
        if (video_) {
            player_ = new platform::LoopingVideoView(this);
            player_->setShowsInlineControls(true);
            player_->setAccessibleName(accessibleName());
            if (auto played = player_->setSource(video_->url.toLocalFile().toStdString()); !played) {
                // No player here (the back end is missing, or the file is unusable): the placeholder stays.
                Log::whatsnew().error("Video %{public}s not played: %{public}s", media_.assetName, played.error().message());
                delete player_;
                player_ = nullptr;
                video_.reset();
            } else {
                connect(player_, &platform::LoopingVideoView::naturalSizeKnown, this,
                        [this](QSize natural) { applyTrackSize(QSizeF(natural)); });
            }
        }
        mediaSize_ = video_ ? videoDisplaySize(video_->size) : QSizeF(320, 320);
    }
    layoutMedia();
}

void WhatsNewMediaPopover::applyTrackSize(const QSizeF& natural) {
    if (!video_ || natural.height() <= 0 || natural.width() <= 0 || natural == video_->size) return;
    video_->size = natural;
    mediaSize_ = videoDisplaySize(natural);
    layoutMedia();
    Q_EMIT mediaSizeChanged();
}

void WhatsNewMediaPopover::layoutMedia() {
    const QSizeF padded = mediaSize_ + QSizeF(2 * framePadding, 2 * framePadding);
    setFixedSize(padded.toSize());
    if (!player_) return;
    const QRectF frame(QPointF(framePadding, framePadding), mediaSize_);
    player_->setGeometry(frame.toRect());
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(QPointF(0, 0), frame.size()), frameCorner, frameCorner);
    player_->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    update();
}

void WhatsNewMediaPopover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), palette().window());
    if (!image_ && !player_) return;  // the clear placeholder
    const QRectF frame(QPointF(framePadding, framePadding), mediaSize_);
    QPainterPath clip;
    clip.addRoundedRect(frame, frameCorner, frameCorner);
    if (image_) {
        painter.save();
        painter.setClipPath(clip);
        painter.drawImage(frame, *image_);
        painter.restore();
    }
    QColor stroke = palette().color(QPalette::WindowText);
    stroke.setAlphaF(0.12f);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(clip);
}

WhatsNewMediaButton::WhatsNewMediaButton(ReleaseMedia media, QColor tint, QWidget* parent)
    : QToolButton(parent), media_(std::move(media)) {
    setAutoRaise(true);
    setFixedSize(18, 18);
    const QString symbol = media_.kind == ReleaseMedia::Kind::video ? QStringLiteral("play.rectangle") : QStringLiteral("camera.viewfinder");
    setIcon(platform::SymbolIcons::icon(symbol, tint, 13));
    setIconSize(QSize(13, 13));
    setToolTip(pavane::localizedQString("whatsnew_media_tooltip"));
    setAccessibleName(toolTip());
    connect(this, &QToolButton::clicked, this, [this] { toggle(); });
}

WhatsNewMediaButton::~WhatsNewMediaButton() = default;

bool WhatsNewMediaButton::isPresented() const {
    return popover_ && popover_->window() && popover_->window()->isVisible() && !popover_->isDismissing();
}

void WhatsNewMediaButton::toggle() {
    // Still on screen, also while it fades: the press on this button activated the notes window,
    // which made the popover fade before the click arrived. The click closes it; it opens a new one
    // only once the old one is gone.
    if (popover_ && popover_->window() && popover_->window()->isVisible()) {
        popover_->dismiss();
        return;
    }
    popover_.reset();  // one popover (and its content) per opening
    auto* content = new WhatsNewMediaPopover(media_);
    // Opens beside the button's leading side.
    QWidget* top = window();
    const QPoint buttonInWindow = mapTo(top, QPoint(0, 0));
    const QPoint topLeft(buttonInWindow.x() - content->width() - 4, buttonInWindow.y() - content->height() / 2);
    popover_ = pavane::CustomPopoverWindowController::make(content, topLeft);
    if (!popover_) {
        delete content;
        return;
    }
    // A video re-framed to its track's size: the window follows, its edge beside the button and
    // its middle where they were.
    connect(content, &WhatsNewMediaPopover::mediaSizeChanged, popover_.get(), [this, content] {
        QWidget* w = popover_ ? popover_->window() : nullptr;
        if (!w) return;
        const QRect before = w->geometry();
        const QSize size = content->size();
        w->setFixedSize(size);
        w->setGeometry(QRect(QPoint(before.right() + 1 - size.width(), before.center().y() - size.height() / 2), size));
    });
    popover_->show();
}

}  // namespace lumbra
