#pragma once

// A row of widgets that goes on in a new line when the next one does not fit the width it is
// given, so a bar narrower than its texts (a small screen, a large scale, a long translation)
// still shows every control whole. Items keep their size hints; an item wider than the whole
// width gets that width, and one with a height for its width (a nested row) that height. Items
// stand centred in the height of their line. An item aligned right (setAlignment(w, Qt::AlignRight))
// and the items after it in their line stand at the line's right end, the spare width before
// them.
//
//   auto* row = new WrappingRow(bar, 12, 4);   // 12 between items, 4 between lines
//   row->addWidget(filters);
//   row->addWidget(search);
//   row->setAlignment(search, Qt::AlignRight); // at the right end, or alone on the next line
//
// Its size hint is everything on one line; its minimum width the widest item's; its height
// follows the width (heightForWidth), which the box layouts above it ask for.
//
// Main thread, as every layout.

#include <QLayout>

#include <vector>

namespace lumbra {

class WrappingRow : public QLayout {
public:
    WrappingRow(QWidget* parent, int spacing, int lineSpacing);
    ~WrappingRow() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

    void setSpacings(int spacing, int lineSpacing);
    // The number of lines the items take at a width of the layout (margins included).
    int lineCount(int width) const;

private:
    struct Placed {
        QLayoutItem* item;
        QSize size;
    };
    // The items, broken into lines for the width inside the margins.
    std::vector<std::vector<Placed>> lines(int innerWidth) const;
    // Lays the lines out in `rect` when `apply`; the height they take, margins included.
    int arrange(const QRect& rect, bool apply) const;

    std::vector<QLayoutItem*> items_;
    int spacing_;
    int lineSpacing_;
};

}  // namespace lumbra
