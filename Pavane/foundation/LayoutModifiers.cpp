/*
 * Wraps or overlays existing widgets to change how they are laid out. The padding and
 * relative-size helpers create a wrapper under the view's current parent and move the view into
 * the wrapper's layout, so callers must place the returned wrapper. The sidebar works differently:
 * it is an overlay child of the content that follows the content's size through an event filter.
 * Its state comes from a binding that is read only in refresh(), which builds or drops the sidebar
 * and then calls place() for the geometry.
 */
#include "Pavane/foundation/LayoutModifiers.h"

#include "Pavane/controls/views/Space.h"

#include <QBoxLayout>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace pavane {

namespace {

// Side::all satisfies a query for any side, so {left, all} behaves like {all}.
bool has(const std::vector<Side>& sides, Side s) {
    return std::find(sides.begin(), sides.end(), s) != sides.end() ||
           std::find(sides.begin(), sides.end(), Side::all) != sides.end();
}

// Margins and spacing are zeroed so that only the Space widgets add distance. A null parent is for
// a row that is later nested with addLayout.
QBoxLayout* box(QBoxLayout::Direction dir, QWidget* parent) {
    auto* l = new QBoxLayout(dir, parent);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return l;
}

// The click-catching area beside a sidebar: invisible, yet it takes every click.
class ClickCatcher : public QWidget {
public:
    ClickCatcher(QWidget* parent, std::function<void()> onClick) : QWidget(parent), onClick_(std::move(onClick)) {}

protected:
    // Accepting the press keeps it from propagating to the content underneath and makes this
    // widget receive the release.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A press that is dragged outside before the release does not count as a click.
        if (rect().contains(e->position().toPoint())) onClick_();
    }

private:
    std::function<void()> onClick_;
};

}  // namespace

QWidget* paddingAlt(QWidget* view, const std::vector<Side>& sides, double value) {
    const bool T = has(sides, Side::top), B = has(sides, Side::bottom), L = has(sides, Side::left), R = has(sides, Side::right);
    if (!T && !B && !L && !R) return view;
    auto* wrapper = new QWidget(view->parentWidget());
    // Each call creates a new Space, because a widget can hold only one place in a layout.
    auto hSpacer = [&] { return new Space(value, SpaceDirection::h); };
    auto vSpacer = [&] { return new Space(value, SpaceDirection::v); };
    auto fillRow = [&](QBoxLayout* row) {
        if (L) row->addWidget(hSpacer(), 0, Qt::AlignCenter);
        row->addWidget(view, 0, Qt::AlignCenter);
        if (R) row->addWidget(hSpacer(), 0, Qt::AlignCenter);
    };
    if (!T && !B) {
        fillRow(box(QBoxLayout::LeftToRight, wrapper));
        return wrapper;
    }
    // For {top, left} the column holds a vertical spacer, then a row of a horizontal spacer and
    // the view.
    QBoxLayout* column = box(QBoxLayout::TopToBottom, wrapper);
    if (T) column->addWidget(vSpacer(), 0, Qt::AlignCenter);
    if (!L && !R) {
        column->addWidget(view, 0, Qt::AlignCenter);
    } else {
        // The row is filled while it has no parent; addLayout then takes ownership and reparents
        // its widgets to the wrapper.
        auto* row = box(QBoxLayout::LeftToRight, nullptr);
        fillRow(row);
        column->addLayout(row);
    }
    if (B) column->addWidget(vSpacer(), 0, Qt::AlignCenter);
    return wrapper;
}

// ---- RelativeSizeLayout

RelativeSizeLayout::RelativeSizeLayout(double relativeWidth, double relativeHeight, QWidget* parent)
    : QLayout(parent), relativeWidth_(relativeWidth), relativeHeight_(relativeHeight) {
    setContentsMargins(0, 0, 0, 0);
}

// QLayout does not delete its items, so this class must. Deleting a widget's item leaves the
// widget itself alive.
RelativeSizeLayout::~RelativeSizeLayout() { delete item_; }

void RelativeSizeLayout::addItem(QLayoutItem* item) {
    // One subview; a later one replaces it.
    delete item_;
    item_ = item;
    invalidate();
}

int RelativeSizeLayout::count() const { return item_ ? 1 : 0; }
QLayoutItem* RelativeSizeLayout::itemAt(int index) const { return index == 0 ? item_ : nullptr; }
QLayoutItem* RelativeSizeLayout::takeAt(int index) {
    if (index != 0 || !item_) return nullptr;
    QLayoutItem* out = item_;
    // Ownership passes to the caller; clearing the pointer keeps the destructor from deleting the
    // item again.
    item_ = nullptr;
    invalidate();
    return out;
}

QSize RelativeSizeLayout::sizeHint() const { return item_ ? item_->sizeHint() : QSize(); }
// A zero minimum lets the wrapper shrink below the item's own minimum; setGeometry then lets the
// item overflow.
QSize RelativeSizeLayout::minimumSize() const { return QSize(0, 0); }
Qt::Orientations RelativeSizeLayout::expandingDirections() const { return Qt::Horizontal | Qt::Vertical; }

void RelativeSizeLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    if (!item_) return;
    const QSize offered(std::max(0, static_cast<int>(std::lround(rect.width() * relativeWidth_))),
                        std::max(0, static_cast<int>(std::lround(rect.height() * relativeHeight_))));
    // The item's limits override the fraction, and the maximum is applied last. At 0.5 of a width
    // of 100 the offer is 50, but a minimum of 150 makes it 150, placed at x offset -25.
    const QSize size = offered.expandedTo(item_->minimumSize()).boundedTo(item_->maximumSize());
    QRect r(QPoint(0, 0), size);
    r.moveCenter(rect.center());
    // moveCenter rounds toward the top left for even differences; centre exactly.
    r.moveTopLeft(QPoint(rect.x() + (rect.width() - size.width()) / 2, rect.y() + (rect.height() - size.height()) / 2));
    item_->setGeometry(r);
}

QWidget* relativeSize(QWidget* view, double width, double height) {
    auto* wrapper = new QWidget(view->parentWidget());
    auto* layout = new RelativeSizeLayout(width, height, wrapper);
    layout->addWidget(view);
    return wrapper;
}

// ---- SidebarModifier

SidebarModifier::SidebarModifier(QWidget* content, Binding<bool> shown, std::function<QWidget*()> sidebar)
    : QWidget(content), content_(content), shown_(std::move(shown)), build_(std::move(sidebar)) {
    // Nothing here observes the binding, so the click handler has to call refresh() itself after
    // changing it.
    catcher_ = new ClickCatcher(this, [this] {
        shown_.set(false);
        refresh();
    });
    catcher_->hide();
    content_->installEventFilter(this);
    // Must come after catcher_ is created, since refresh() uses it unconditionally.
    refresh();
}

void SidebarModifier::refresh() {
    const bool on = shown_.get();
    if (on && !sidebar_) {
        // A new sidebar is built for each showing, so its widget state does not survive closing.
        // The builder must not return null.
        sidebar_ = build_();
        sidebar_->setParent(this);
    } else if (!on && sidebar_) {
        // Deletion is deferred because the call may come from a handler inside the sidebar; hiding
        // it makes it vanish at once.
        sidebar_->deleteLater();
        sidebar_->hide();
        sidebar_ = nullptr;
    }
    catcher_->setVisible(on);
    if (sidebar_) sidebar_->show();
    // Nothing but the catcher and the sidebar takes clicks: the rest reaches the content.
    setAttribute(Qt::WA_TransparentForMouseEvents, !on);
    setVisible(on);
    place();
}

void SidebarModifier::place() {
    // The overlay is a child of the content, so the content's local rectangle is the right
    // coordinate system.
    setGeometry(content_->rect());
    raise();
    if (!sidebar_) return;
    const QSize hint = sidebar_->sizeHint().expandedTo(sidebar_->minimumSize()).boundedTo(size());
    const int w = std::max(0, hint.width());
    // A hint without a positive height means full height.
    const int h = std::max(0, std::min(height(), hint.height() > 0 ? hint.height() : height()));
    // The sidebar at the trailing edge, centred vertically; the catcher takes the free width
    // beside it at the sidebar's height, so clicks above and below reach the content.
    const int y = (height() - h) / 2;
    // With content of 800 by 600 and a hint of 250 by 400, y is 100, the sidebar starts at x 550
    // and the catcher covers the 550 pixels before it.
    sidebar_->setGeometry(width() - w, y, w, h);
    catcher_->setGeometry(0, y, width() - w, h);
}

bool SidebarModifier::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

// Returns the overlay, not a wrapper: the view stays where it is and owns the overlay. Keep the
// pointer to call refresh() when the bound value changes elsewhere.
SidebarModifier* sidebar(QWidget* view, Binding<bool> shown, std::function<QWidget*()> content) {
    return new SidebarModifier(view, std::move(shown), std::move(content));
}

QWidget* takeAllAvailableSpace(QWidget* view) {
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    view->setMinimumSize(0, 0);
    // Lifts an earlier maximum or fixed size, which would otherwise cap the growth despite the
    // expanding policy.
    view->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return view;
}

QWidget* fillParent(QWidget* view) { return takeAllAvailableSpace(view); }

}  // namespace pavane
