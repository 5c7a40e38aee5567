/*
 * Flips a fixed-size widget between two named bundle pictures. The timer's timeout runs tick(),
 * which sets one flag and asks for a repaint; paintEvent then turns the flag into a name through
 * shownName() and loads that picture from disk again. Showing the view starts the timer and hiding
 * it stops it, so a hidden view keeps its flag and goes on from there.
 */
#include "app/mainwindow/ImageSwitcherView.h"

#include "app/base/Log.h"

#include "platform/core/Bundle.h"
#include "platform/ui/Appearance.h"

#include <QFileInfo>
#include <QPainter>
#include <QTimer>

#include <mutex>
#include <set>

namespace lumbra {

ImageSwitcherView::ImageSwitcherView(QString name1, QString name2, bool animationEnabled, int tickMs, QWidget* parent,
                                     platform::Appearance& appearance)
    : QWidget(parent), appearance_(appearance), name1_(std::move(name1)), name2_(std::move(name2)), animationEnabled_(animationEnabled),
      timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("ImageSwitcherView"));
    setFixedSize(202, 126);
    timer_->setInterval(tickMs);
    connect(timer_, &QTimer::timeout, this, [this] { tick(); });
}

void ImageSwitcherView::tick() {
    // Both settings are read at each tick, so reduced motion switched on while name1 shows takes
    // effect at the next tick, which falls back to name2.
    if (!animationEnabled_ || appearance_.reduceMotion())
        flag_ = false;
    else
        flag_ = !flag_;
    update();
}

QPixmap ImageSwitcherView::bundleImage(const QString& name) {
    if (const auto folder = platform::Bundle::main().resourcePath()) {
        // The order is the priority: with both a .png and a .svg present the .png wins, but a file
        // that exists and can't be decoded gives way to the next extension.
        for (const char* ext : {".png", ".svg", ".jpg"}) {
            const QString path = QString::fromStdString(*folder) + QLatin1Char('/') + name + QLatin1String(ext);
            if (QFileInfo::exists(path)) {
                QPixmap image(path);
                if (!image.isNull()) return image;
            }
        }
    }
    static std::mutex mutex;
    static std::set<QString> logged;
    std::lock_guard lock(mutex);
    // insert().second is true just for a name's first insertion, which keeps the repaint of every
    // tick from logging the same missing image again.
    if (logged.insert(name).second) Log::ui().error("Missing image asset %{public}s", name.toStdString());
    return {};
}

void ImageSwitcherView::paintEvent(QPaintEvent*) {
    const QPixmap image = bundleImage(shownName());
    if (image.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawPixmap(rect(), image);
}

void ImageSwitcherView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_->start();
}

void ImageSwitcherView::hideEvent(QHideEvent* event) {
    timer_->stop();
    QWidget::hideEvent(event);
}

}  // namespace lumbra
