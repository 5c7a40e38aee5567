#pragma once

// A horizontal progress bar filling its whole rectangle: a gray track at opacity 0.3 and a fill
// in `fillColor` from the leading edge whose width is the ratio of the width, both clipped to a
// capsule (rounded ends). The ratio is clamped to 0...1, so an overfull or negative ratio never
// paints outside the track. Ratio changes move the fill linearly (0.35 s) while the line is
// visible; the track never moves.

#include "pavane_export.h"

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace pavane {

class PAVANE_EXPORT ProgressLine : public QWidget {
    Q_OBJECT
public:
    explicit ProgressLine(double progressRatio = 0, QColor fillColor = QColor(0, 122, 255), QWidget* parent = nullptr);

    double progressRatio() const { return ratio_; }
    void setProgressRatio(double ratio);
    QColor fillColor() const { return fillColor_; }
    void setFillColor(const QColor& color);

    // The width the fill reaches for a ratio in a given width: width × ratio, clamped to 0...width.
    static double fillWidthFor(double width, double ratio);
    // The width the fill is painted with now (moves during the animation).
    double paintedFillWidth() const;

    QSize sizeHint() const override { return {200, 6}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double ratio_ = 0;
    double shownRatio_ = 0;  // the clamped ratio currently painted
    QColor fillColor_;
    QVariantAnimation* animation_;
};

}  // namespace pavane
