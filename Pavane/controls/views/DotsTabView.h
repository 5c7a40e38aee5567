#pragma once

// A paged container: one page at a time, chosen by the caller's selection, over a navigation row
// of a back arrow, one dot per page and a forward arrow, with a white highlight that slides to the
// current page's dot (ease in and out, 0.1 s).
//
//   enum class Step { intro, setup, done };
//   auto view = new DotsTabView<Step>(binding, {Step::intro, Step::setup, Step::done}, finish,
//                                     {introPage, setupPage, donePage});
//   // the caller changed its value: view->refresh();
//
// Pages are the first min(pages, values) widgets; page i belongs to the i-th value. The current
// position is the selection's position among the values (0 when it is not among them). Arrows and
// horizontal swipes over the page step one page (a swipe to the right goes forward) and never
// wrap; forward on the last page runs `customFinish` when there is one. A dot click jumps
// straight to its page. A selection whose position has no page (fewer pages than values, or no
// pages at all) shows an empty page area; the row still shows the position. Keys do nothing.
//
// The widget works on positions (DotsTabViewBase); the template front maps them to values.
// Main thread only. Pages are owned by the view.

#include "pavane_export.h"

#include "Pavane/foundation/Binding.h"

#include <QWidget>

#include <algorithm>
#include <functional>
#include <vector>

class QVariantAnimation;

namespace pavane {

class SwipeEvent;

class PAVANE_EXPORT DotsTabViewBase : public QWidget {
    Q_OBJECT
public:
    // `position` reads the caller's current position among `valueCount` values (−1 or anything
    // out of range counts as 0); `setPosition` writes one.
    DotsTabViewBase(std::function<int()> position, std::function<void(int)> setPosition, int valueCount,
                    std::function<void()> customFinish, std::vector<QWidget*> views, QWidget* parent = nullptr);
    ~DotsTabViewBase() override;

    int pageCount() const;
    int currentPosition() const;
    // The page widget shown (null: the empty page area).
    QWidget* currentPage() const;
    // True when the last step went forward (the next page enters from the trailing edge).
    bool animationRight() const { return animationRight_; }

    void backStep();
    void forwardStep();
    void dotClicked(int index);
    // Reacts to a swipe as the page area does.
    void swipe(const SwipeEvent& event);
    // Reads the selection again and shows its page.
    void refresh();

    // The geometry of the navigation row's parts (in this widget's coordinates).
    QRectF backArrowRect() const;
    QRectF forwardArrowRect() const;
    QRectF dotRect(int index) const;
    double backArrowOpacity() const;
    double forwardArrowOpacity() const;
    // The highlight's centre now (it slides towards the current dot).
    QPointF highlightCentre() const;
    QVariantAnimation* highlightAnimation() const { return highlightAnim_; }
    // The page push (exposed so it can be driven by hand).
    QVariantAnimation* pushAnimation() const { return pushAnim_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void showPosition(bool animated);
    void layoutPages();
    QRectF pageArea() const;
    double rowHeight() const;
    QRectF rowRect() const;

    std::function<int()> position_;
    std::function<void(int)> setPosition_;
    int valueCount_;
    std::function<void()> customFinish_;
    std::vector<QWidget*> views_;
    QWidget* pageHost_;
    bool animationRight_ = true;
    int shown_ = -1;
    QWidget* leaving_ = nullptr;
    double push_ = 1.0;
    QPointF highlightFrom_, highlightTo_;
    double highlightT_ = 1.0;
    QVariantAnimation* highlightAnim_;
    QVariantAnimation* pushAnim_;
};

template <class T>
class DotsTabView : public DotsTabViewBase {
public:
    DotsTabView(Binding<T> tab, std::vector<T> allCases, std::function<void()> customFinish, std::vector<QWidget*> views,
                QWidget* parent = nullptr)
        : DotsTabViewBase(
              [tab, allCases] {
                  const T value = tab.get();
                  const auto it = std::find(allCases.begin(), allCases.end(), value);
                  return it == allCases.end() ? 0 : int(it - allCases.begin());
              },
              [tab, allCases](int i) {
                  if (i >= 0 && i < int(allCases.size())) tab.set(allCases[size_t(i)]);
              },
              int(allCases.size()), std::move(customFinish), std::move(views), parent) {}
};

}  // namespace pavane
