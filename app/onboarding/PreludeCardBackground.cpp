#include "app/onboarding/PreludeCardBackground.h"

#include "Pavane/foundation/VisualEffectView.h"

#include "platform/foundation/UserDefaults.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace lumbra {

PreludeCardBackground::PreludeCardBackground(double corner, QObject* parent)
    : PreludeCardBackground(corner, platform::Appearance::shared(), platform::UserDefaults::standard(), parent) {}

PreludeCardBackground::PreludeCardBackground(double corner, platform::Appearance& appearance,
                                             platform::UserDefaults& defaults, QObject* parent)
    : QObject(parent), corner_(corner), systemReduceTransparency_(appearance.reduceTransparency()),
      userReduceTransparency_(userReducesTransparency(defaults.objectForKey("reduceTransparency"))) {
    appearance.reduceTransparencyPublisher()
        .sink([this](bool reduce) {
            if (reduce == systemReduceTransparency_) return;
            systemReduceTransparency_ = reduce;
            Q_EMIT changed();
        })
        .store(subscriptions_);
    defaults.publisher("reduceTransparency")
        .sink([this](const std::optional<platform::DefaultsValue>& value) {
            userReduceTransparency_ = userReducesTransparency(value);
            Q_EMIT changed();
        })
        .store(subscriptions_);
}

bool PreludeCardBackground::userReducesTransparency(const std::optional<platform::DefaultsValue>& stored) {
    if (!stored) return true;
    if (const bool* flag = stored->getIf<bool>()) return *flag;
    return true;
}

QColor PreludeCardBackground::solidFill(platform::ColorScheme scheme) {
    return scheme == platform::ColorScheme::dark ? QColor::fromRgbF(0.1328125f, 0.12890625f, 0.171875f)
                                                 : QColor::fromRgbF(0.96875f, 0.96875f, 0.9453125f);
}

QColor PreludeCardBackground::fill(platform::ColorScheme scheme) const {
    if (isSolid()) return solidFill(scheme);
    return pavane::materialFill(pavane::materialOf(pavane::GausianMaterial::m6_tooltip),
                                scheme == platform::ColorScheme::dark, true, false);
}

void PreludeCardBackground::paintDirect(QPainter& painter, const QRectF& rect, const QColor& color,
                                        const QColor& outline) const {
    painter.save();
    QPainterPath card;
    card.addRoundedRect(rect.adjusted(0.4, 0.4, -0.4, -0.4), corner_, corner_);
    // Only the four corners need the curve: the cross between them is filled as three plain
    // whole-pixel rectangles, and each corner square gets the antialiased path clipped to it. No
    // two parts overlap, so a translucent fill is laid exactly once everywhere.
    const QRect whole = rect.toAlignedRect();
    const int c = std::min(static_cast<int>(std::ceil(corner_)), std::min(whole.width(), whole.height()) / 2);
    painter.fillRect(whole.adjusted(c, 0, -c, 0), color);
    painter.fillRect(QRect(whole.left(), whole.top() + c, c, whole.height() - 2 * c), color);
    painter.fillRect(QRect(whole.right() + 1 - c, whole.top() + c, c, whole.height() - 2 * c), color);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const QRect& corner : {QRect(whole.left(), whole.top(), c, c), QRect(whole.right() + 1 - c, whole.top(), c, c),
                                QRect(whole.left(), whole.bottom() + 1 - c, c, c),
                                QRect(whole.right() + 1 - c, whole.bottom() + 1 - c, c, c)}) {
        painter.setClipRect(corner);
        painter.fillPath(card, color);
    }
    painter.setClipping(false);
    painter.setPen(QPen(outline, 0.8));
    painter.drawPath(card);
    painter.restore();
}

void PreludeCardBackground::paint(QPainter& painter, const QRectF& rect, platform::ColorScheme scheme) const {
    const QColor color = fill(scheme);
    QColor outline = scheme == platform::ColorScheme::dark ? QColor(Qt::white) : QColor(Qt::black);
    outline.setAlphaF(0.1f);
    // The outline's stroke runs down the whole card's height and Qt rasterises it in many spans
    // handed to its thread pool: it was most of a page push's frame. The rim is drawn once into a
    // kept image; the inside holds nothing but the fill. The kept image is copied pixel for pixel,
    // so it is used only where the card lies on whole device pixels.
    const QTransform device = painter.deviceTransform();
    const double ratio = device.m11();
    const bool wholePixels = device.type() <= QTransform::TxScale && device.m22() == ratio && ratio >= 1 &&
                             ratio == std::floor(ratio) && QRectF(rect.toRect()) == rect &&
                             device.dx() == std::floor(device.dx()) && device.dy() == std::floor(device.dy());
    const QRect whole = rect.toRect();
    const int c = std::min(static_cast<int>(std::ceil(corner_)), std::min(whole.width(), whole.height()) / 2);
    if (!wholePixels || c <= 0) {
        paintDirect(painter, rect, color, outline);
        return;
    }
    const QSize pixels = whole.size() * ratio;
    if (rim_.size() != pixels || rim_.devicePixelRatio() != ratio || rimFill_ != color || rimOutline_ != outline) {
        rim_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        rim_.setDevicePixelRatio(ratio);
        rim_.fill(Qt::transparent);
        QPainter rimPainter(&rim_);
        paintDirect(rimPainter, QRectF(QPointF(0, 0), QSizeF(whole.size())), color, outline);
        rimFill_ = color;
        rimOutline_ = outline;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.fillRect(whole.adjusted(c, c, -c, -c), color);
    const int w = whole.width(), h = whole.height();
    for (const QRect& band : {QRect(0, 0, w, c), QRect(0, h - c, w, c), QRect(0, c, c, h - 2 * c), QRect(w - c, c, c, h - 2 * c)})
        painter.drawImage(QRectF(band.translated(whole.topLeft())), rim_,
                          QRectF(band.x() * ratio, band.y() * ratio, band.width() * ratio, band.height() * ratio));
    painter.restore();
}

}  // namespace lumbra
