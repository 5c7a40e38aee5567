/*
 * Shows one child page above a navigation row that the widget paints itself. The caller's position
 * function decides what is shown: steps and dot clicks write through setPosition_, and
 * showPosition then reads the position back and switches pages. Two independent animations follow
 * from that, one sliding the painted highlight and one pushing page widgets through layoutPages.
 * Painting and hit testing share the same rectangle functions, which are computed from the current
 * widget size. After a change made elsewhere, refresh must be called.
 */
#include "Pavane/controls/views/DotsTabView.h"

#include "Pavane/foundation/ViewModifiers.h"

#include "Pavane/foundation/SceneModifiers.h"
#include "Pavane/foundation/Spring.h"
#include "platform/ui/SymbolIcons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace pavane {

namespace {
constexpr double rowSpacing = 15.0;
constexpr double dotSize = 10.0;
constexpr double arrowSize = 20.0;
// Added on both sides of an arrow, so each clickable arrow box is 20 + 2 * 8 = 36 wide.
constexpr double arrowPadding = 8.0;
constexpr double rowBottomPadding = 10.0;
constexpr double stackSpacing = 8.0;

}  // namespace

DotsTabViewBase::DotsTabViewBase(std::function<int()> position, std::function<void(int)> setPosition, int valueCount,
                                 std::function<void()> customFinish, std::vector<QWidget*> views, QWidget* parent)
    : QWidget(parent), position_(std::move(position)), setPosition_(std::move(setPosition)),
      valueCount_(std::max(0, valueCount)), customFinish_(std::move(customFinish)), views_(std::move(views)),
      pageHost_(new QWidget(this)), highlightAnim_(new QVariantAnimation(this)), pushAnim_(new QVariantAnimation(this)) {
    // Dropping null entries moves later pages up: in {a, null, b}, b becomes page 1. The loops
    // below and in sizeHint rely on there being no nulls.
    std::erase(views_, nullptr);
    for (QWidget* v : views_) {
        v->setParent(pageHost_);
        v->hide();
    }
    highlightAnim_->setDuration(100);
    highlightAnim_->setEasingCurve(easeInOutCurve());
    highlightAnim_->setStartValue(0.0);
    highlightAnim_->setEndValue(1.0);
    // The highlight is painted, so a repaint is enough here; the push moves child widgets and
    // needs layoutPages.
    connect(highlightAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        highlightT_ = v.toDouble();
        update();
    });
    pushAnim_->setDuration(350);
    pushAnim_->setEasingCurve(easeInOutCurve());
    pushAnim_->setStartValue(0.0);
    pushAnim_->setEndValue(1.0);
    connect(pushAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        push_ = v.toDouble();
        layoutPages();
    });
    // Runs only when a push reaches its end. Stopping one early does not emit finished, so
    // showPosition retires the leaving page itself.
    connect(pushAnim_, &QVariantAnimation::finished, this, [this] {
        if (leaving_) leaving_->hide();
        leaving_ = nullptr;
        push_ = 1.0;
        layoutPages();
    });
    onSwipe(pageHost_, [this](const SwipeEvent& e) { swipe(e); });
    showPosition(false);
    // Both ends are set to the same point, so the highlight starts on its dot without sliding
    // there.
    highlightFrom_ = highlightTo_ = dotRect(currentPosition()).center();
}

DotsTabViewBase::~DotsTabViewBase() = default;

int DotsTabViewBase::pageCount() const { return std::min(int(views_.size()), valueCount_); }

int DotsTabViewBase::currentPosition() const {
    const int p = position_ ? position_() : 0;
    // The limit is the number of values, not pages, so the result may have no page. With three
    // values, a position of 5 gives 0.
    return p >= 0 && p < valueCount_ ? p : 0;
}

QWidget* DotsTabViewBase::currentPage() const {
    // A position without a page of its own shows nothing rather than reading past the pages.
    const int p = currentPosition();
    return p < pageCount() ? views_[size_t(p)] : nullptr;
}

void DotsTabViewBase::backStep() {
    // Set before showPosition, because layoutPages takes the side the pages move to from it.
    animationRight_ = false;
    const int current = currentPosition();
    if (current > 0 && setPosition_) {
        setPosition_(current - 1);
        showPosition(true);
    }
}

void DotsTabViewBase::forwardStep() {
    animationRight_ = true;
    const int current = currentPosition();
    // With three pages, position 2 fails this test and goes on to customFinish_. So does a
    // position beyond the pages, or a view with no pages.
    if (current < pageCount() - 1) {
        if (setPosition_) setPosition_(current + 1);
        showPosition(true);
    } else if (customFinish_) {
        customFinish_();
    }
}

// Jumps without a push and leaves animationRight_ as it was. The highlight still slides.
void DotsTabViewBase::dotClicked(int index) {
    if (index < 0 || index >= pageCount() || !setPosition_) return;
    setPosition_(index);
    showPosition(false);
}

void DotsTabViewBase::swipe(const SwipeEvent& event) {
    switch (event.direction()) {
    case SwipeEvent::SwipeDirection::right: forwardStep(); break;
    case SwipeEvent::SwipeDirection::left: backStep(); break;
    default: break;
    }
}

void DotsTabViewBase::refresh() { showPosition(false); }

void DotsTabViewBase::showPosition(bool animated) {
    const int target = currentPosition();
    // The highlight slides in every case, from wherever it is now.
    const QPointF to = dotRect(target).center();
    // An unchanged target leaves a running slide alone, so repeated refreshes do not restart it.
    if (to != highlightTo_) {
        // Must be read before highlightTo_ and highlightT_ change. A slide caught halfway between
        // x = 100 and x = 125 continues from 112.5 instead of jumping.
        highlightFrom_ = highlightCentre();
        highlightTo_ = to;
        highlightAnim_->stop();
        if (isVisible() && !animationsDisabled(this)) {
            highlightT_ = 0.0;
            highlightAnim_->start();
        } else {
            highlightT_ = 1.0;
        }
    }
    QWidget* page = currentPage();
    QWidget* previous = shown_ >= 0 && shown_ < int(views_.size()) ? views_[size_t(shown_)] : nullptr;
    shown_ = page ? target : -1;
    // The page is the same, or there is none before or after. A push in progress is left to
    // finish.
    if (page == previous) {
        update();
        return;
    }
    pushAnim_->stop();
    // Stepping back during a push makes the leaving page the current one again, so it must not be
    // hidden here.
    if (leaving_ && leaving_ != page) leaving_->hide();
    leaving_ = nullptr;
    // A push needs an old page to move out. If the new position has no page, the old one slides
    // away alone.
    if (animated && isVisible() && !animationsDisabled(this) && previous) {
        leaving_ = previous;
        push_ = 0.0;
        pushAnim_->start();
    } else {
        if (previous) previous->hide();
        push_ = 1.0;
    }
    if (page) page->show();
    layoutPages();
    update();
}

QRectF DotsTabViewBase::pageArea() const {
    // The row and the gap above it take 34 + 8 = 42, so a height of 300 leaves 258 for the page. A
    // widget lower than that gets an empty area, not a negative one.
    return QRectF(0, 0, width(), std::max(0.0, height() - rowHeight() - stackSpacing));
}

double DotsTabViewBase::rowHeight() const { return arrowSize + 4 + rowBottomPadding; }

void DotsTabViewBase::layoutPages() {
    const QRect area = pageArea().toRect();
    pageHost_->setGeometry(area);
    const int w = area.width();
    // The entering page comes in from the trailing edge going forward, the leading edge back.
    const double sign = animationRight_ ? 1.0 : -1.0;
    // Going forward with a width of 400 and push_ at 0.25, the new page sits at x = 300 and the
    // leaving one at -100, edge to edge. The page host clips whatever lies outside it.
    const int enterX = int(std::round(sign * w * (1.0 - push_)));
    if (QWidget* page = currentPage()) page->setGeometry(enterX, 0, w, area.height());
    if (leaving_) leaving_->setGeometry(int(std::round(-sign * w * push_)), 0, w, area.height());
}

void DotsTabViewBase::resizeEvent(QResizeEvent*) {
    layoutPages();
    // Dot positions depend on the widget's size, so the highlight is put straight onto its dot. A
    // slide still running then has equal ends and stays in place.
    highlightFrom_ = highlightTo_ = dotRect(currentPosition()).center();
}

QRectF DotsTabViewBase::rowRect() const {
    const int n = pageCount();
    const double arrow = arrowSize + 2 * arrowPadding;
    const double dots = n * dotSize + std::max(0, n - 1) * rowSpacing;
    // Three dots give 72 for the arrows, 60 for dots and the gaps between them, and 30 for the
    // outer gaps: 162. Without dots, a single gap separates the arrows.
    const double w = 2 * arrow + dots + (n > 0 ? 2 : 1) * rowSpacing;
    const double top = height() - rowHeight();
    return QRectF((width() - w) / 2.0, top, w, rowHeight() - rowBottomPadding);
}

QRectF DotsTabViewBase::backArrowRect() const {
    const QRectF row = rowRect();
    return QRectF(row.left(), row.top(), arrowSize + 2 * arrowPadding, row.height());
}

QRectF DotsTabViewBase::forwardArrowRect() const {
    const QRectF row = rowRect();
    const double w = arrowSize + 2 * arrowPadding;
    return QRectF(row.right() - w, row.top(), w, row.height());
}

// The index is not checked. A position without a dot continues the same spacing to the right,
// which places the highlight there. For three dots in a width of 400, the dots start at x = 170,
// 195 and 220.
QRectF DotsTabViewBase::dotRect(int index) const {
    const QRectF back = backArrowRect();
    const double x = back.right() + rowSpacing + index * (dotSize + rowSpacing);
    return QRectF(x, back.center().y() - dotSize / 2, dotSize, dotSize);
}

// Dimming is only visual: a click on a dimmed arrow still reaches backStep, which makes its own
// check.
double DotsTabViewBase::backArrowOpacity() const { return currentPosition() > 0 ? 1.0 : 0.5; }

double DotsTabViewBase::forwardArrowOpacity() const {
    if (currentPosition() < pageCount() - 1) return 1.0;
    return customFinish_ ? 1.0 : 0.5;
}

QPointF DotsTabViewBase::highlightCentre() const {
    return highlightFrom_ + (highlightTo_ - highlightFrom_) * std::clamp(highlightT_, 0.0, 1.0);
}

QSize DotsTabViewBase::sizeHint() const {
    QSize page(0, 0);
    for (QWidget* v : views_) page = page.expandedTo(v->sizeHint());
    const int n = pageCount();
    // Has to agree with the width in rowRect: n + 1 gaps are the n - 1 between dots plus the two
    // outer ones.
    const double row = 2 * (arrowSize + 2 * arrowPadding) + n * dotSize + (n + 1) * rowSpacing;
    return QSize(std::max(page.width(), int(std::ceil(row))), page.height() + int(std::ceil(stackSpacing + rowHeight())));
}

void DotsTabViewBase::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fg = palette().color(QPalette::WindowText);
    auto arrow = [&](const QRectF& r, double degrees, double opacity) {
        p.save();
        p.setOpacity(opacity);
        const QPointF c = r.center() + QPointF(0, -1);
        // Moving the origin before rotating turns the triangle about its own centre. The corners
        // of an even triangle are 120 degrees apart, so one pointing up gets a corner pointing
        // left at 30 degrees and right at -30.
        p.translate(c);
        p.rotate(degrees);
        platform::SymbolIcons::paint(p, QRectF(-arrowSize / 2, -arrowSize / 2, arrowSize, arrowSize), "triangle.fill", fg);
        p.restore();
    };
    arrow(backArrowRect(), 30, backArrowOpacity());
    arrow(forwardArrowRect(), -30, forwardArrowOpacity());
    // The highlight lies behind the dots.
    if (pageCount() > 0) {
        p.save();
        p.setOpacity(0.8);
        const QPointF c = highlightCentre();
        QRadialGradient glow(c, dotSize / 2 + 3);
        // The gradient's radius is 8, so the fade begins at 4.8, just under the edge of the white
        // disc of radius 5 drawn on top. Only the fading rim shows.
        glow.setColorAt(0.6, QColor(255, 255, 0, 160));
        glow.setColorAt(1.0, QColor(255, 255, 0, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(c, dotSize / 2 + 3, dotSize / 2 + 3);
        p.setBrush(QColor(255, 255, 255, int(0.9 * 255)));
        p.drawEllipse(c, dotSize / 2, dotSize / 2);
        p.restore();
    }
    QPen ring(QColor(255, 255, 255, 128), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    // Half a pixel of inset keeps the one-pixel outline inside the dot's rectangle.
    for (int i = 0; i < pageCount(); ++i) p.drawEllipse(dotRect(i).adjusted(0.5, 0.5, -0.5, -0.5));
}

// The default handler ignores the press, which would pass it to the parent, and the matching
// release would not arrive here.
void DotsTabViewBase::mousePressEvent(QMouseEvent* event) { event->accept(); }

// Where the button is released decides the target; the place of the press is not remembered.
void DotsTabViewBase::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF pos = event->position();
    if (backArrowRect().contains(pos)) return backStep();
    if (forwardArrowRect().contains(pos)) return forwardStep();
    for (int i = 0; i < pageCount(); ++i)
        if (dotRect(i).contains(pos)) return dotClicked(i);
}

}  // namespace pavane
