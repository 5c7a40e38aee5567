/*
 * Shows a scrollable grid of fixed-size cells that a factory makes, one call per URL. setItems()
 * replaces the cells, and relayout() places them on a canvas inside the scroll area; it runs again
 * on resize, as the column count follows the viewport's width.
 */
#include "app/mainwindow/GridPlaceholder.h"

#include <QScrollBar>

namespace lumbra {

namespace {
constexpr int cellW = 130, cellH = 173, spacing = 1, lineSpacing = 22;
constexpr int insetTop = 8, insetLeft = 20, insetBottom = 26, insetRight = 20;
}  // namespace

GridPlaceholder::GridPlaceholder(CellFactory factory, QWidget* parent) : QScrollArea(parent), factory_(std::move(factory)) {
    setObjectName(QStringLiteral("GridPlaceholder"));
    setProperty("lumbraCollectionView", true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // relayout() sizes the canvas itself.
    setWidgetResizable(false);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    canvas_ = new QWidget();
    canvas_->setAutoFillBackground(false);
    // The scroll area takes ownership of the canvas.
    setWidget(canvas_);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (onScrollOffset) onScrollOffset(v);
    });
}

void GridPlaceholder::setItems(const std::vector<platform::URL>& items) {
    for (QWidget* cell : cells_) cell->deleteLater();
    cells_.clear();
    items_ = items;
    int index = 0;
    for (const auto& url : items_) {
        // A null cell is skipped but still uses up its index, so the factory's index is the
        // position in items_, not in cells_.
        if (QWidget* cell = factory_(url, index++)) {
            cell->setParent(canvas_);
            // setParent() hides a widget, so it has to be shown again.
            cell->show();
            cells_.push_back(cell);
        }
    }
    relayout();
}

void GridPlaceholder::scrollToTop() { verticalScrollBar()->setValue(0); }

void GridPlaceholder::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    relayout();
}

void GridPlaceholder::relayout() {
    const int width = viewport()->width();
    // The added spacing makes up for the last column having no gap after it: a width of 432 gives
    // 393 / 131 = 3 columns, 431 gives 2.
    const int columns = std::max(1, (width - insetLeft - insetRight + spacing) / (cellW + spacing));
    int i = 0;
    for (QWidget* cell : cells_) {
        const int row = i / columns, col = i % columns;
        cell->setGeometry(insetLeft + col * (cellW + spacing), insetTop + row * (cellH + lineSpacing), cellW, cellH);
        ++i;
    }
    // Rounds up: 7 cells in 3 columns take 3 rows. With no cells there are 0 rows, and the canvas
    // still fills the viewport.
    const int rows = (static_cast<int>(cells_.size()) + columns - 1) / columns;
    const int height = insetTop + rows * cellH + std::max(0, rows - 1) * lineSpacing + insetBottom;
    canvas_->resize(width, std::max(height, viewport()->height()));
}

}  // namespace lumbra
