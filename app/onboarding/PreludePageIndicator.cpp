/*
 * Draws the row of page capsules and moves the highlight from the previous page to the current
 * one. setPages records both indices, then either starts the animation or jumps to its end; each
 * tick stores progress_ and asks for a repaint. paintEvent keeps no state of its own: widths and
 * colours follow from the two indices and progress_.
 */
#include "app/onboarding/PreludePageIndicator.h"

#include "app/mainwindow/Oru.h"

#include "Pavane/foundation/Localization.h"
#include "Pavane/foundation/Spring.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace lumbra {

namespace {
constexpr double dotHeight = 6, dotWidth = 6, currentWidth = 18, spacing = 7;

QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}
}  // namespace

PreludePageIndicator::PreludePageIndicator(QWidget* parent) : QWidget(parent), animation_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("PreludePageIndicator"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    animation_->setDuration(250);
    animation_->setEasingCurve(pavane::easeInOutCurve());
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        update();
    });
}

void PreludePageIndicator::setPages(int pageCount, int currentIndex, bool reduceMotion) {
    // A different page count is taken as a new row, not a move: both indices become equal and
    // nothing animates.
    const bool moved = pageCount == pageCount_ && currentIndex != currentIndex_;
    previousIndex_ = moved ? currentIndex_ : currentIndex;
    pageCount_ = pageCount;
    currentIndex_ = currentIndex;
    setAccessibleName(pavane::localizedQString("prelude_a11y_step", std::nullopt,
                                               {std::to_string(currentIndex + 1), std::to_string(pageCount)}));
    animation_->stop();
    if (moved && !reduceMotion) {
        progress_ = 0;
        animation_->start();
    } else {
        // A repeated call with the same page and count also lands here, so it ends a running
        // animation at its final state.
        progress_ = 1;
    }
    updateGeometry();
    update();
}

bool PreludePageIndicator::isAnimating() const { return animation_->state() == QAbstractAnimation::Running; }

// Blends between the capsule's width before and after the move. From page 0 to 1 at progress 0.5,
// capsule 0 is 18 - 6 = 12 wide and capsule 1 is 6 + 6 = 12, so the row keeps its total width
// throughout.
double PreludePageIndicator::capsuleWidth(int index, double progress) const {
    auto target = [&](int current) { return index == current ? currentWidth : dotWidth; };
    return target(previousIndex_) + (target(currentIndex_) - target(previousIndex_)) * progress;
}

QSize PreludePageIndicator::sizeHint() const {
    // One wide capsule, the rest narrow, with gaps between: 3 pages give 18 + 12 + 14 = 44.
    const double width = pageCount_ > 0 ? currentWidth + (pageCount_ - 1) * dotWidth + (pageCount_ - 1) * spacing : 0;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(dotHeight)};
}

void PreludePageIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = Oru::accentColor();
    QColor other = Oru::isLightAppearance() ? QColor(Qt::black) : QColor(Qt::white);
    other.setAlphaF(0.18f);
    const double y = (height() - dotHeight) / 2;
    double total = 0;
    for (int i = 0; i < pageCount_; ++i) total += capsuleWidth(i, progress_) + (i ? spacing : 0);
    double x = (width() - total) / 2;
    for (int i = 0; i < pageCount_; ++i) {
        const double w = capsuleWidth(i, progress_);
        const double was = i == previousIndex_ ? 1 : 0;
        const double now = i == currentIndex_ ? 1 : 0;
        // When both indices are equal, `was` and `now` are both 1 for that page, so it has the
        // full accent at whatever progress.
        const QColor color = mix(other, accent, was + (now - was) * progress_);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(x, y, w, dotHeight), dotHeight / 2, dotHeight / 2);
        painter.fillPath(capsule, color);
        x += w + spacing;
    }
}

}  // namespace lumbra
