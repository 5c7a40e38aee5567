#pragma once

// Empty room in a layout, in one of three ways:
//   Space(exact, dir)       a fixed gap: exact × 0 for h, 0 × exact for v, exact × exact for both
//   Space() / Space(dir)    a flexible gap that grows along its box layout's axis (along both
//                           outside a box layout), never shorter than `min` (0 when unset)
//   Space::flexible(min, max, dir)
//                           the same, capped at `max` along the direction (both: in width and
//                           height); min and max are not clamped against each other
// An exact length of nothing behaves as Space(dir).

#include "pavane_export.h"

#include <QWidget>

#include <optional>

namespace pavane {

enum class SpaceDirection { h, v, both };

class PAVANE_EXPORT Space : public QWidget {
    Q_OBJECT
public:
    explicit Space(QWidget* parent = nullptr);
    explicit Space(SpaceDirection direction, QWidget* parent = nullptr);
    Space(std::optional<double> exact, SpaceDirection direction, QWidget* parent = nullptr);
    // Space(min:max:_:)
    static Space* flexible(std::optional<double> min, std::optional<double> max, SpaceDirection direction,
                           QWidget* parent = nullptr);

    std::optional<double> exact() const { return exact_; }
    std::optional<double> min() const { return min_; }
    std::optional<double> max() const { return max_; }
    SpaceDirection direction() const { return direction_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;

private:
    void apply();
    // The axis of the box layout holding this spacer, if any.
    std::optional<Qt::Orientation> stackAxis() const;

    std::optional<double> exact_, min_, max_;
    SpaceDirection direction_ = SpaceDirection::both;
};

}  // namespace pavane
