#include "Pavane/controls/views/FileImages.h"

#include "Pavane/controls/buttons/ButtonPaint.h"
#include "Pavane/controls/theming/SystemColors.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/files/ThumbnailCache.h"
#include "platform/ui/SymbolIcons.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <memory>

namespace pavane {

namespace {

constexpr double fallbackSize = 64.0;
constexpr double largestSize = 1024.0;

std::atomic<int> loadsRunning{0};

double saneSize(double size) { return std::isfinite(size) && size > 0 && size <= largestSize ? size : fallbackSize; }

}  // namespace

// ---- ZELImage ----

ZELImage::ZELImage(std::string path, double size, QWidget* parent) : QWidget(parent), path_(std::move(path)), size_(saneSize(size)) {}

ZELImage::~ZELImage() = default;

int ZELImage::pendingLoads() { return loadsRunning.load(); }

int ZELImage::iconPixels(double size) { return int(std::floor(saneSize(size))); }

QImage ZELImage::makeThumbnail(const std::string& path, double size) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), R_OK) != 0) return {};
    const int pixels = int(std::ceil(saneSize(size)));
    const auto png = platform::ThumbnailCache().thumbnail(path, pixels);
    if (!png) return {};
    QImageReader reader(QString::fromStdString(png.value()));
    reader.setAllocationLimit(64);
    QImage image = reader.read();
    if (image.isNull()) return {};
    // The thumbnail stays within size × size.
    if (image.width() > pixels || image.height() > pixels) image = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

void ZELImage::showEvent(QShowEvent* event) {
    if (thumbnail_.isNull() && !loading_) startLoading();
    QWidget::showEvent(event);
}

void ZELImage::startLoading() {
    loading_ = true;
    // The worker carries only a weak token of the view, never a QPointer: a QPointer may be copied
    // and destroyed only on its object's thread, and a load may outlive the view (and, at exit, Qt).
    // The token is locked only on the main thread, where the view is destroyed.
    std::weak_ptr<const int> alive = alive_;
    const std::string path = path_;
    const double size = size_;
    ++loadsRunning;
    platform::DispatchQueue::global(platform::QoS::background)->async([this, alive, path, size] {
        QImage image = makeThumbnail(path, size);
        --loadsRunning;
        platform::DispatchQueue::main()->async([this, alive, image = std::move(image)]() mutable {
            // The view may be gone by now: the picture is then dropped.
            if (alive.lock()) accept(std::move(image));
        });
    });
}

void ZELImage::accept(QImage thumbnail) {
    loading_ = false;
    if (thumbnail.isNull()) {
        // No thumbnail: the file's icon (a plain file icon when the file is gone), made here on
        // the main thread, where icons may be made.
        const QFileInfo info(QString::fromLocal8Bit(path_.data(), qsizetype(path_.size())));
        QFileIconProvider provider;
        const QIcon icon = info.exists() ? provider.icon(info) : provider.icon(QAbstractFileIconProvider::File);
        const int n = std::max(1, iconPixels(size_));
        thumbnail = icon.pixmap(QSize(n, n)).toImage();
        if (thumbnail.isNull()) thumbnail = platform::SymbolIcons::image("doc", n, palette().color(QPalette::WindowText), 1).toImage();
    }
    thumbnail_ = std::move(thumbnail);
    update();
    Q_EMIT pictureReady();
}

QSize ZELImage::sizeHint() const {
    const int n = int(std::ceil(size_));
    return QSize(n, n);
}

void ZELImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!thumbnail_.isNull()) {
        p.drawImage(QRectF(rect()), thumbnail_);
        return;
    }
    platform::SymbolIcons::paint(p, QRectF(rect()), "photo", palette().color(QPalette::WindowText));
}

// ---- DoubleIcon ----

DoubleIcon::DoubleIcon(QString icon, std::optional<Color> iconColor, double iconSize, QString subIcon,
                       std::optional<Color> subIconColor, double subIconSize, double offsetX, double offsetY,
                       double maskPadding, QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)), subIcon_(std::move(subIcon)), iconColor_(std::move(iconColor)),
      subIconColor_(std::move(subIconColor)), iconSize_(sanePadding(iconSize)), subIconSize_(sanePadding(subIconSize)),
      offsetX_(std::isfinite(offsetX) ? offsetX : 0), offsetY_(std::isfinite(offsetY) ? offsetY : 0),
      maskPadding_(std::isfinite(maskPadding) ? maskPadding : 0) {}

QSize DoubleIcon::sizeHint() const {
    const double side = std::max(iconSize_, std::max(0.0, subIconSize_ + maskPadding_));
    return QSize(int(std::ceil(side)), int(std::ceil(side)));
}

QRectF DoubleIcon::iconRect() const {
    // Both layers are aligned to the bottom-right corner of the stack.
    return QRectF(width() - iconSize_, height() - iconSize_, iconSize_, iconSize_);
}

QRectF DoubleIcon::cutOutRect() const {
    const double side = std::max(0.0, subIconSize_ + maskPadding_);
    const QRectF icon = iconRect();
    return QRectF(icon.right() - side + offsetX_, icon.bottom() - side + offsetY_, side, side);
}

void DoubleIcon::paintEvent(QPaintEvent*) {
    const qreal dpr = devicePixelRatioF();
    const ColorScheme scheme = colorSchemeOf(this);
    const QColor inherited = palette().color(QPalette::WindowText);
    // The main icon on a layer of its own, so the cut-out clears only the icon.
    QImage layer(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        platform::SymbolIcons::paint(p, iconRect(), icon_, iconColor_ ? resolvedIn(*iconColor_, scheme) : inherited);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(cutOutRect());
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(QPointF(0, 0), layer);
    const QRectF frame = cutOutRect();
    const QRectF badge(frame.center() - QPointF(subIconSize_ / 2, subIconSize_ / 2), QSizeF(subIconSize_, subIconSize_));
    platform::SymbolIcons::paint(p, badge, subIcon_, subIconColor_ ? resolvedIn(*subIconColor_, scheme) : inherited);
}

}  // namespace pavane
