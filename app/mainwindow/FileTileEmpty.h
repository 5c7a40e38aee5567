#pragma once

// A filler cell of the grid: the faded silhouette of a tile (a thumbnail square and two text
// lines, in the "Filler" colour at 0.4 opacity), at least 173 high, `size` the side of the
// thumbnail area. It takes no clicks and is invisible to assistive technologies. Main thread.

#include <QRectF>
#include <QWidget>

namespace lumbra {

class FileTileEmpty : public QWidget {
    Q_OBJECT
public:
    explicit FileTileEmpty(double size, QWidget* parent = nullptr);

    // The filled rectangles, in the cell's coordinates: thumbnail, first line, second line.
    struct Shapes {
        QRectF thumbnail, line1, line2;
    };
    static Shapes shapes(double size);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double size_;
};

}  // namespace lumbra
