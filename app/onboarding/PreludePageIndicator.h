#pragma once

// The onboarding's page dots: one capsule per page, 6 high, spacing 7; the current one 18 wide in
// the accent colour, the others 6 wide in the primary colour at 0.18. A change of page animates
// width and colour over 0.25 s (ease-in-out), at once with reduce motion. For assistive technology
// it is one element reading "prelude_a11y_step" with the page number and the count ("2 of 3").
// Main thread only.

#include <QWidget>

class QVariantAnimation;

namespace lumbra {

class PreludePageIndicator : public QWidget {
    Q_OBJECT
public:
    explicit PreludePageIndicator(QWidget* parent = nullptr);

    void setPages(int pageCount, int currentIndex, bool reduceMotion);
    int pageCount() const { return pageCount_; }
    int currentIndex() const { return currentIndex_; }
    bool isAnimating() const;

    // Width of the capsule at `index`, `progress` of the way from the previous page to the current.
    double capsuleWidth(int index, double progress) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int pageCount_ = 0;
    int currentIndex_ = 0;
    int previousIndex_ = 0;
    double progress_ = 1;
    QVariantAnimation* animation_;
};

}  // namespace lumbra
