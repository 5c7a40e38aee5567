#pragma once

// A vertical wheel picker: a column seven rows tall whose middle row is the selection.
//
//   auto wheel = new WheelPicker<int>({[&] { return minutes; }, [&](std::optional<int> m) { minutes = m; }},
//                                     items, ZelWheelConfig(28, true, std::nullopt, false));
//
// The row in the middle is written to the selection while the user scrolls; a scroll comes to rest
// with a row exactly in the middle (the nearer one, halves away from the first item) when the
// touchpad reports its end, or 150 ms after the last wheel event; a tap on a row brings it to the
// middle. Rows fade out towards the top and bottom (the outer 1.4 rows are invisible). A rounded
// highlight 3 points taller than a row can mark the middle row, behind or over the rows. Each
// change of the selection plays the generic haptic pattern on a queue of its own (inert here).
// On appearance the selected row is brought to the middle 0.1 s later.
//
// Only the rows in view are drawn, so scrolling costs the same over 100 or 10,000 items.
// WheelPickerBase works on row indices; WheelPicker<T> maps them to the caller's items.
// Main thread only.

#include "pavane_export.h"

#include "Pavane/foundation/Binding.h"
#include "Pavane/foundation/Color.h"

#include <QWidget>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace pavane {

struct PAVANE_EXPORT ZelWheelConfig {
    ZelWheelConfig(double itemHeight, bool selectionEnabled, std::optional<Color> selectionColor, bool selectionIsOverlay);
    double itemHeight;
    bool selectionEnabled;
    std::optional<Color> selectionColor;
    bool selectionIsOverlay;
};

// The highlight of the middle row: `color`, else the desktop's inactive selection colour at 0.8,
// in a rounded rectangle (radius 4) `height` tall and as wide as it is given.
class PAVANE_EXPORT ZelWheelPickerSelectBg {
public:
    ZelWheelPickerSelectBg(double height, std::optional<Color> color);
    void paint(QPainter& painter, const QRectF& bounds, const QPalette& palette) const;
    QColor colour(const QPalette& palette) const;

private:
    std::optional<Color> custColor_;
    double height_;
};

// Where a scroll comes to rest: the target offset moved so that a whole row lies in the middle.
struct PAVANE_EXPORT StickyMiddlePosition {
    double itemHeight;
    double spacing;
    double verticalPadding;
    // `y`: the target's top; `containerHeight`: the visible height; `topAnchored`: the target has
    // no anchor or a top one (the middle offset is then measured from the top).
    double updateTarget(double y, double containerHeight, bool topAnchored) const;
};

class PAVANE_EXPORT WheelPickerBase : public QWidget {
    Q_OBJECT
public:
    using RowPainter = std::function<void(QPainter&, int index, const QRectF& rect)>;

    // `selected` reads the selected row (none: −1); `select` writes a row.
    WheelPickerBase(std::function<int()> selected, std::function<void(int)> select, int count, ZelWheelConfig config,
                    RowPainter paintRow, QWidget* parent = nullptr);
    ~WheelPickerBase() override;

    int count() const { return count_; }
    void setCount(int count);
    const ZelWheelConfig& config() const { return config_; }
    double rowHeight() const { return h_; }
    // The scroll offset: row i is in the middle at offset i × h.
    double offset() const { return offset_; }
    // The row in the middle now.
    int middleRow() const;
    // Scrolls a row to the middle (animated with the default animation when shown).
    void scrollToRow(int row, bool animated);
    // Reads the selection again and brings its row to the middle.
    void refresh();
    // What a tap at a point does.
    void tapAt(QPointF point);
    // Ends a scroll gesture: settles on the nearest row.
    void endScroll();

    QVariantAnimation* scrollAnimation() const { return scrollAnim_; }
    // Haptic patterns played (one per change of the selection).
    int hapticCount() const { return haptics_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setOffset(double offset);
    void writeMiddle();
    void selectionChanged();

    std::function<int()> selected_;
    std::function<void(int)> select_;
    int count_;
    ZelWheelConfig config_;
    RowPainter paintRow_;
    double h_;
    double offset_ = 0;
    int lastWritten_ = -2;
    int haptics_ = 0;
    unsigned scrollGeneration_ = 0;
    bool pressed_ = false;
    QVariantAnimation* scrollAnim_;
};

template <class T>
class WheelPicker : public WheelPickerBase {
public:
    using ItemPainter = std::function<void(QPainter&, const T&, const QRectF&)>;

    WheelPicker(Binding<std::optional<T>> selection, std::vector<T> items, ZelWheelConfig config, ItemPainter view,
                QWidget* parent = nullptr)
        : WheelPickerBase(
              [this]() -> int {
                  if (!selection_.get) return -1;
                  const std::optional<T> s = selection_.get();
                  if (!s) return -1;
                  const auto it = std::find(items_.begin(), items_.end(), *s);
                  return it == items_.end() ? -1 : int(it - items_.begin());
              },
              [this](int i) {
                  if (i >= 0 && i < int(items_.size()) && selection_.set) selection_.set(items_[size_t(i)]);
              },
              int(items.size()), std::move(config),
              [this](QPainter& p, int i, const QRectF& r) {
                  if (i >= 0 && i < int(items_.size()) && itemView_) itemView_(p, items_[size_t(i)], r);
              },
              parent),
          selection_(std::move(selection)), items_(std::move(items)), itemView_(std::move(view)) {}

    const std::vector<T>& items() const { return items_; }
    void setItems(std::vector<T> items) {
        items_ = std::move(items);
        setCount(int(items_.size()));
    }

private:
    Binding<std::optional<T>> selection_;
    std::vector<T> items_;
    ItemPainter itemView_;
};

}  // namespace pavane
