#pragma once

// Small layout helpers for widgets.
//
// paddingAlt(view, sides, value)  fixed spacers of `value` on the chosen sides (`all` is every
//     side; order and repeats do not matter): none gives the widget itself, left/right only a
//     horizontal row, top/bottom only a vertical column, otherwise a column around a row
// relativeSize(view, w, h)       offers the widget the given fractions of the space it is given
//     (not clamped), centred
// sidebar(view, shown, content)  while `shown`, a sidebar at the trailing edge over the widget;
//     a click in the free width beside it closes it (sets `shown` false)
// takeAllAvailableSpace / fillParent  lets the widget grow to all the space offered

#include "pavane_export.h"

#include "Pavane/foundation/Binding.h"

#include <QLayout>
#include <QWidget>

#include <functional>
#include <vector>

namespace pavane {

enum class Side { left, right, top, bottom, all };

PAVANE_EXPORT QWidget* paddingAlt(QWidget* view, const std::vector<Side>& sides, double value);

// Lays its one item out at the given fractions of its own rectangle, centred.
class PAVANE_EXPORT RelativeSizeLayout : public QLayout {
    Q_OBJECT
public:
    RelativeSizeLayout(double relativeWidth, double relativeHeight, QWidget* parent = nullptr);
    ~RelativeSizeLayout() override;

    double relativeWidth() const { return relativeWidth_; }
    double relativeHeight() const { return relativeHeight_; }

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect& rect) override;

private:
    double relativeWidth_, relativeHeight_;
    QLayoutItem* item_ = nullptr;
};

PAVANE_EXPORT QWidget* relativeSize(QWidget* view, double width, double height);

// While shown: a click-catching area over the free width and the sidebar at the trailing edge.
class PAVANE_EXPORT SidebarModifier : public QWidget {
    Q_OBJECT
public:
    SidebarModifier(QWidget* content, Binding<bool> shown, std::function<QWidget*()> sidebar);

    // Shows or removes the sidebar to match the binding (call after the bound value changed).
    void refresh();
    QWidget* sidebarWidget() const { return sidebar_; }
    QWidget* catcher() const { return catcher_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QWidget* content_;
    Binding<bool> shown_;
    std::function<QWidget*()> build_;
    QWidget* catcher_;
    QWidget* sidebar_ = nullptr;
};

PAVANE_EXPORT SidebarModifier* sidebar(QWidget* view, Binding<bool> shown, std::function<QWidget*()> content);

PAVANE_EXPORT QWidget* takeAllAvailableSpace(QWidget* view);
PAVANE_EXPORT QWidget* fillParent(QWidget* view);

}  // namespace pavane
