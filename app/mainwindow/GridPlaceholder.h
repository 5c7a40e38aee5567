#pragma once

// The grid's place in the recents window until the real grid widget takes it: the displayed items
// as a plain flow of 130 x 173 cells made by the window's cell builder, rebuilt for each new list
// (the list is capped at 2000 items), in a vertical scroll area with the grid's insets (top 8, left
// and right 20, bottom 26) and 22-pt line spacing. It reports its scroll offset for the top
// divider and answers ScrollToTop. Main thread.

#include "platform/core/URL.h"

#include <QScrollArea>

#include <functional>
#include <optional>
#include <vector>

namespace lumbra {

class GridPlaceholder : public QScrollArea {
    Q_OBJECT
public:
    using CellFactory = std::function<QWidget*(const std::optional<platform::URL>& url, int index)>;

    GridPlaceholder(CellFactory factory, QWidget* parent = nullptr);

    void setItems(const std::vector<platform::URL>& items);
    const std::vector<platform::URL>& items() const { return items_; }
    std::vector<QWidget*> cells() const { return cells_; }
    void scrollToTop();

    std::function<void(double offset)> onScrollOffset;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    CellFactory factory_;
    std::vector<platform::URL> items_;
    std::vector<QWidget*> cells_;
    QWidget* canvas_ = nullptr;
};

}  // namespace lumbra
