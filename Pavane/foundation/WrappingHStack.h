#pragma once

// The flow layout: items left to right in order, a new row whenever the next item would not fit
// in the width, rows stacked top to bottom, like words in a paragraph. Each row as a whole is
// placed horizontally inside the container, and each item vertically inside its row, by one
// alignment (leading, trailing, top, bottom, their corners; anything else centres).
//
// Sizes: an item's size is its size hint (bounded by its minimum and maximum). A width that does
// not fit even one item leaves that item alone on its row. The layout reports the width of its
// widest row when `fitContentWidth` is set or no width is offered, else the larger of the widest
// row and the offered width; its height is the bottom of the last row. The layout has a height
// for every width (height-for-width), so a window wraps it as it narrows.
//
// Spacing: `horizontalSpacing` between neighbours of one row, `verticalSpacing` between rows;
// absent, the style's preferred spacing between the two widgets.
//
// Rows are computed once per distinct (offered size, item sizes) and reused by the measuring and
// the placing pass; spacing changes clear them.

#include "pavane_export.h"

#include <QLayout>
#include <QList>
#include <QSizeF>

#include <optional>
#include <vector>

namespace pavane {

class PAVANE_EXPORT WrappingHStack : public QLayout {
    Q_OBJECT
public:
    struct Element {
        int index;
        QSizeF size;
        double xOffset;
    };
    struct Row {
        std::vector<Element> elements;
        double yOffset = 0;
        double width = 0;
        double height = 0;
    };

    explicit WrappingHStack(QWidget* parent = nullptr, Qt::Alignment alignment = Qt::AlignCenter,
                            std::optional<double> horizontalSpacing = std::nullopt,
                            std::optional<double> verticalSpacing = std::nullopt, bool fitContentWidth = false);
    ~WrappingHStack() override;

    Qt::Alignment stackAlignment() const { return alignment_; }
    void setStackAlignment(Qt::Alignment alignment);
    std::optional<double> horizontalSpacing() const { return horizontalSpacing_; }
    void setHorizontalSpacing(std::optional<double> spacing);
    std::optional<double> verticalSpacing() const { return verticalSpacing_; }
    void setVerticalSpacing(std::optional<double> spacing);
    bool fitContentWidth() const { return fitContentWidth_; }
    void setFitContentWidth(bool fit);

    // The content size for an offered width and height (absent: unspecified), margins excluded.
    QSizeF sizeThatFits(std::optional<double> width, std::optional<double> height) const;
    // The rows for an offered size (margins excluded).
    std::vector<Row> rows(std::optional<double> width, std::optional<double> height) const;
    // Component-wise maximum of the items' minimum sizes.
    QSizeF minSize() const;
    // How many times rows were built (not served from the cache); for tests.
    int rowBuilds() const { return rowBuilds_; }

    // QLayout
    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

private:
    std::vector<QSizeF> measure() const;
    double gapBetween(int left, int right, Qt::Orientation orientation) const;

    QList<QLayoutItem*> items_;
    Qt::Alignment alignment_;
    std::optional<double> horizontalSpacing_;
    std::optional<double> verticalSpacing_;
    bool fitContentWidth_;

    struct Cache {
        double width = 0, height = 0;
        std::vector<QSizeF> sizes;
        std::vector<Row> rows;
    };
    mutable std::optional<Cache> cache_;
    mutable int rowBuilds_ = 0;
};

}  // namespace pavane
