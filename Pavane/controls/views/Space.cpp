/*
 * Turns an optional exact length, or a minimum and maximum, into the size limits and size policy
 * that Qt layouts read. apply() does all of this and may run repeatedly: on construction, after
 * flexible() has stored its limits, and whenever the surroundings may have changed.
 */
#include "Pavane/controls/views/Space.h"

#include <QBoxLayout>
#include <QEvent>

#include <cmath>

namespace pavane {

namespace {
// Rounds to the nearest pixel, so 12.4 gives 12; negative lengths and NaN give 0.
int px(double v) { return static_cast<int>(std::lround(std::max(0.0, v))); }
}  // namespace

Space::Space(QWidget* parent) : Space(std::nullopt, SpaceDirection::both, parent) {}

Space::Space(SpaceDirection direction, QWidget* parent) : Space(std::nullopt, direction, parent) {}

Space::Space(std::optional<double> exact, SpaceDirection direction, QWidget* parent)
    : QWidget(parent), exact_(exact), direction_(direction) {
    apply();
}

Space* Space::flexible(std::optional<double> min, std::optional<double> max, SpaceDirection direction, QWidget* parent) {
    auto* s = new Space(std::nullopt, direction, parent);
    s->min_ = min;
    s->max_ = max;
    s->apply();
    return s;
}

// Looks only at the parent's top-level layout. A spacer inside a nested box layout is not found
// there and counts as outside a stack.
std::optional<Qt::Orientation> Space::stackAxis() const {
    const QWidget* p = parentWidget();
    if (!p) return std::nullopt;
    auto* box = qobject_cast<const QBoxLayout*>(p->layout());
    if (!box || box->indexOf(const_cast<Space*>(this)) < 0) return std::nullopt;
    const auto dir = box->direction();
    return (dir == QBoxLayout::LeftToRight || dir == QBoxLayout::RightToLeft) ? Qt::Horizontal : Qt::Vertical;
}

void Space::apply() {
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    if (exact_) {
        const int w = direction_ == SpaceDirection::v ? 0 : px(*exact_);
        const int h = direction_ == SpaceDirection::h ? 0 : px(*exact_);
        setFixedSize(w, h);
        return;
    }
    const auto axis = stackAxis();
    const int minimum = px(min_.value_or(0));
    // A flexible gap grows along its stack's axis, or along both outside a stack.
    const bool growH = !axis || *axis == Qt::Horizontal;
    const bool growV = !axis || *axis == Qt::Vertical;
    setSizePolicy(growH ? QSizePolicy::Expanding : QSizePolicy::Minimum, growV ? QSizePolicy::Expanding : QSizePolicy::Minimum);
    setMinimumSize(growH ? minimum : 0, growV ? minimum : 0);
    // The direction decides only which lengths the maximum caps; growth and minimum follow the
    // axis. In a row, min 50 and max 20 give a width of exactly 50.
    int maxW = QWIDGETSIZE_MAX, maxH = QWIDGETSIZE_MAX;
    if (max_) {
        if (direction_ != SpaceDirection::v) maxW = px(*max_);
        if (direction_ != SpaceDirection::h) maxH = px(*max_);
    }
    // The minimum length wins over a smaller cap, as the spacer's own minimum does.
    setMaximumSize(std::max(maxW, minimumWidth()), std::max(maxH, minimumHeight()));
    updateGeometry();
}

QSize Space::sizeHint() const { return minimumSize(); }
QSize Space::minimumSizeHint() const { return minimumSize(); }

bool Space::event(QEvent* e) {
    // Joining a layout of the current parent sends no ParentChange, so the axis is worked out
    // again at Polish, which comes before the first showing.
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Polish) apply();
    return QWidget::event(e);
}

}  // namespace pavane
