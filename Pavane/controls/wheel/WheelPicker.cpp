/*
 * Keeps a scroll offset in step with a selected row index that is read and written through
 * callbacks. Wheel events move the offset directly and write the row now in the middle; taps write
 * the row first and then scroll to it. Animation frames only move the offset, so rows passed on
 * the way are not selected. Offset changes go through one clamping setter, which also asks for the
 * repaint. Delayed work on the main queue brings the selection to the middle after showing and
 * settles scrolls that report no end.
 */
#include "Pavane/controls/wheel/WheelPicker.h"

#include "Pavane/foundation/ViewModifiers.h"

#include "Divodizara/system/Haptics.h"
#include "Pavane/controls/buttons/ButtonPaint.h"
#include "Pavane/foundation/SceneModifiers.h"
#include "Pavane/foundation/Spring.h"
#include "platform/dispatch/Dispatch.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace pavane {

namespace {
// The height is used as a divisor throughout, so zero, negative and non-finite values become 20,
// and large ones are capped at 1000.
double saneHeight(double h) { return std::isfinite(h) && h > 0 ? std::min(h, 1000.0) : 20.0; }
}  // namespace

ZelWheelConfig::ZelWheelConfig(double itemHeight, bool selectionEnabled, std::optional<Color> selectionColor, bool selectionIsOverlay)
    : itemHeight(itemHeight), selectionEnabled(selectionEnabled), selectionColor(std::move(selectionColor)),
      selectionIsOverlay(selectionIsOverlay) {}

ZelWheelPickerSelectBg::ZelWheelPickerSelectBg(double height, std::optional<Color> color)
    : custColor_(std::move(color)), height_(height) {}

QColor ZelWheelPickerSelectBg::colour(const QPalette& palette) const {
    // The caller's colour keeps its own alpha; the 0.8 applies to the palette colour alone.
    if (custColor_) return custColor_->ns();
    QColor c = palette.color(QPalette::Inactive, QPalette::Highlight);
    c.setAlphaF(c.alphaF() * 0.8f);
    return c;
}

void ZelWheelPickerSelectBg::paint(QPainter& painter, const QRectF& bounds, const QPalette& palette) const {
    // The height comes from the constructor, not from the bounds: 23 over a 20-point row sticks
    // out 1.5 above and below.
    const QRectF r(bounds.left(), bounds.center().y() - height_ / 2, bounds.width(), height_);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedRect(r, 4), colour(palette));
    painter.restore();
}

// Works out which row, as a fraction, lies in the middle, then shifts y by the rounding
// difference. With item height 20, padding 60 and a 140-point container, m is 60 and y = 30 gives
// p = 1.5, r = 2 and a result of 40. The result is not limited to existing rows: y = -10 gives
// -20.
double StickyMiddlePosition::updateTarget(double y, double containerHeight, bool topAnchored) const {
    const double m = topAnchored ? containerHeight * 0.5 - 0.5 * itemHeight : 0.0;
    const double s = itemHeight + spacing;
    // Written as a negation so that a NaN step is caught along with zero and negative ones before
    // the division.
    if (!(s > 0)) return y;
    const double p = (y + m - verticalPadding) / s;
    const double r = std::round(p);  // halves away from zero
    return y + (r - p) * s;
}

// The callbacks are stored but must not be called here: WheelPicker<T> passes lambdas that use its
// own members, which are constructed after this base.
WheelPickerBase::WheelPickerBase(std::function<int()> selected, std::function<void(int)> select, int count, ZelWheelConfig config,
                                 RowPainter paintRow, QWidget* parent)
    : QWidget(parent), selected_(std::move(selected)), select_(std::move(select)), count_(std::max(0, count)),
      config_(std::move(config)), paintRow_(std::move(paintRow)), h_(saneHeight(config_.itemHeight)),
      scrollAnim_(new QVariantAnimation(this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    scrollAnim_->setDuration(350);
    scrollAnim_->setEasingCurve(easeInOutCurve());
    connect(scrollAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setOffset(v.toDouble()); });
}

WheelPickerBase::~WheelPickerBase() = default;

QSize WheelPickerBase::sizeHint() const { return QSize(120, int(std::ceil(7 * h_))); }

// Fewer rows pull the offset back to the last one: 10 rows of 20 at offset 180, cut to 5, end at
// 80. The selection is not written.
void WheelPickerBase::setCount(int count) {
    count_ = std::max(0, count);
    setOffset(std::clamp(offset_, 0.0, std::max(0.0, (count_ - 1) * h_)));
}

int WheelPickerBase::middleRow() const {
    // With no rows the clamp below would have an upper bound under its lower one, which std::clamp
    // does not allow.
    if (count_ == 0) return -1;
    return std::clamp(int(std::round(offset_ / h_)), 0, count_ - 1);
}

void WheelPickerBase::setOffset(double offset) {
    // The inner max keeps the upper bound at 0 for an empty wheel, where (count_ - 1) * h_ is
    // negative.
    offset_ = std::clamp(offset, 0.0, std::max(0.0, (count_ - 1) * h_));
    update();
}

void WheelPickerBase::writeMiddle() {
    const int row = middleRow();
    if (row < 0) return;
    const int current = selected_ ? selected_() : -1;
    // Small movements within one row write nothing and play no haptic. With no selection, current
    // is -1, so row 0 counts as a change.
    if (row != current && select_) {
        select_(row);
        selectionChanged();
    }
}

void WheelPickerBase::selectionChanged() {
    ++haptics_;
    // Each change plays on a queue of its own, as the design asks (inert on Linux).
    platform::DispatchQueue::make("haptic", platform::QoS::userInitiated)->async([] {
        divodizara::ZelHaptic::vibrate(divodizara::HapticPattern::generic);
    });
}

void WheelPickerBase::scrollToRow(int row, bool animated) {
    if (row < 0 || row >= count_) return;
    const double target = row * h_;
    // A running animation would keep overwriting the offset. The new one starts from the current
    // offset, so an interrupted scroll does not jump.
    scrollAnim_->stop();
    if (animated && isVisible() && !animationsDisabled(this) && target != offset_) {
        scrollAnim_->setStartValue(offset_);
        scrollAnim_->setEndValue(target);
        scrollAnim_->start();
    } else {
        setOffset(target);
    }
}

void WheelPickerBase::refresh() {
    const int row = selected_ ? selected_() : -1;
    // A negative row, which is also what an item missing from the list gives, leaves the wheel
    // where it is.
    if (row >= 0) scrollToRow(row, true);
}

void WheelPickerBase::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The wheel may be destroyed during the delay. The selection is read when the delay ends, so a
    // change made meanwhile is honoured.
    QPointer<WheelPickerBase> self(this);
    platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + platform::seconds(0.1), [self] {
        if (!self) return;
        const int row = self->selected_ ? self->selected_() : -1;
        if (row >= 0) self->scrollToRow(row, true);
    });
}

void WheelPickerBase::tapAt(QPointF point) {
    // Row i lies at y = (3 + i) × h − offset from the top of the column.
    const double y = point.y() + offset_ - 3 * h_;
    // Floor, not truncation, so that a point just above row 0 gives -1 and is rejected. At offset
    // 60 with rows of 20, y = 90 gives 4.5 and so row 4.
    const int row = int(std::floor(y / h_));
    if (row < 0 || row >= count_) return;
    const int current = selected_ ? selected_() : -1;
    if (row != current && select_) {
        select_(row);
        selectionChanged();
    }
    // Tapping the row already selected writes nothing but still brings it back to the middle.
    scrollToRow(row, true);
}

void WheelPickerBase::endScroll() {
    const StickyMiddlePosition sticky{h_, 0, 3 * h_};
    // The target's top, measured as the scroll view measures it (the padding included).
    const double top = offset_ + 3 * h_ - 3 * h_;
    // The middle offset, 3.5h - 0.5h, cancels the 3h padding, so this rounds offset / h: 110 with
    // rows of 20 is 5.5 and settles at 120.
    const double settled = sticky.updateTarget(top, 7 * h_, true);
    scrollAnim_->stop();
    if (isVisible() && !animationsDisabled(this)) {
        scrollAnim_->setStartValue(offset_);
        scrollAnim_->setEndValue(std::clamp(settled, 0.0, std::max(0.0, (count_ - 1) * h_)));
        scrollAnim_->start();
    } else {
        setOffset(settled);
    }
    // When animated, the offset has yet to reach its target, but middleRow() rounds halves the
    // same way and so names the row being settled on.
    writeMiddle();
}

void WheelPickerBase::wheelEvent(QWheelEvent* event) {
    scrollAnim_->stop();
    const double dy = scrollingDelta(*event).y();
    // A wheel notch (no pixel delta) moves one row.
    const double step = event->pixelDelta().isNull() ? dy / 15.0 * h_ / 8.0 : dy;
    setOffset(offset_ - step);
    writeMiddle();
    if (event->phase() == Qt::ScrollEnd) {
        endScroll();
    } else {
        // Without an end phase the scroll ends 150 ms after the last wheel event.
        const unsigned generation = ++scrollGeneration_;
        QPointer<WheelPickerBase> self(this);
        platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + platform::seconds(0.15), [self, generation] {
            if (self && self->scrollGeneration_ == generation) self->endScroll();
        });
    }
    event->accept();
}

void WheelPickerBase::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void WheelPickerBase::mouseReleaseEvent(QMouseEvent* event) {
    // The press must have been a left one and the release inside the widget, so dragging out
    // cancels the tap.
    if (pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tapAt(event->position());
    pressed_ = false;
}

void WheelPickerBase::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double column = 7 * h_;
    const QRectF area(0, (height() - column) / 2.0, width(), column);
    const ZelWheelPickerSelectBg highlight(h_ + 3, config_.selectionColor);
    const QRectF middle(area.left(), area.top() + 3 * h_, area.width(), h_);
    if (config_.selectionEnabled && !config_.selectionIsOverlay) highlight.paint(p, middle, palette());

    // The rows in view, drawn on a layer that the fade then masks.
    const qreal dpr = devicePixelRatioF();
    // The rows need their own layer because the mask below cuts the alpha of whatever it covers,
    // which would include the highlight and background.
    QImage layer((QSizeF(area.width(), column) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (!layer.isNull()) {
        layer.setDevicePixelRatio(dpr);
        layer.fill(Qt::transparent);
        QPainter rows(&layer);
        rows.setRenderHint(QPainter::Antialiasing);
        rows.setRenderHint(QPainter::TextAntialiasing);
        rows.setPen(palette().color(QPalette::WindowText));
        rows.setFont(font());
        const int first = std::max(0, int(std::floor((offset_ - 3 * h_) / h_)));
        // At offset 60 with rows of 20 the range is 0 to 7; row 7 starts at y = 140, just past the
        // layer's edge. An empty wheel gives last = -1 and draws no rows.
        const int last = std::min(count_ - 1, int(std::ceil((offset_ + 4 * h_) / h_)));
        for (int i = first; i <= last; ++i) {
            const QRectF r(0, (3 + i) * h_ - offset_, area.width(), h_);
            if (paintRow_) paintRow_(rows, i, r);
        }
        QLinearGradient fade(0, 0, 0, column);
        fade.setColorAt(0.0, Qt::transparent);
        fade.setColorAt(0.2, Qt::transparent);
        fade.setColorAt(0.4, Qt::black);
        fade.setColorAt(0.6, Qt::black);
        fade.setColorAt(0.8, Qt::transparent);
        fade.setColorAt(1.0, Qt::transparent);
        // DestinationIn keeps the rows' colour and multiplies their alpha by the gradient's. Full
        // opacity spans 2.8h to 4.2h, which contains the middle row at 3h to 4h.
        rows.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        rows.fillRect(QRectF(0, 0, area.width(), column), fade);
        rows.end();
        p.drawImage(area.topLeft(), layer);
    }
    if (config_.selectionEnabled && config_.selectionIsOverlay) highlight.paint(p, middle, palette());
}

}  // namespace pavane
