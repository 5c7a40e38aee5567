#pragma once

// One button of the filter bar: an optional symbol and a title that is never cut, drawn in one of
// the two looks (the platform::LookSwitch it is given; the process's by default). Exactly one button of the bar is selected; a selected
// button is a checked button to assistive technologies. A click runs the bar's action and never
// toggles the button by itself: the model's change sets the selection. Main thread.

#include "app/tiles/ShapedLine.h"
#include "platform/ui/LookSwitch.h"

#include <QAbstractButton>

namespace lumbra {

class FilterButton : public QAbstractButton {
    Q_OBJECT
public:
    FilterButton(const QString& title, const QString& systemImage, QWidget* parent = nullptr,
                 platform::LookSwitch& look = platform::LookSwitch::shared());

    void setTitle(const QString& title);
    void setSelected(bool selected);
    bool isSelected() const { return isChecked(); }
    bool isHovered() const { return hovered_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void nextCheckState() override {}

private:
    platform::LookSwitch& look_;
    QString systemImage_;
    bool hovered_ = false;
    // The title as the last paint shaped it, with what it was shaped from: a click repaints the
    // buttons it changes, and shaping their titles again each time was most of their paint.
    struct ShapedTitle {
        QString text;
        QFont font;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        ShapedLine line;
    };
    ShapedTitle title_;
};

// The rounded group behind a row of filter buttons (material: rounded rectangle with a thin
// stroke; glass: a capsule).
class FilterButtonGroup : public QWidget {
    Q_OBJECT
public:
    explicit FilterButtonGroup(QWidget* parent = nullptr, platform::LookSwitch& look = platform::LookSwitch::shared());
    void addButton(QWidget* button);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyLook();

    platform::LookSwitch& look_;
};

}  // namespace lumbra
