#pragma once

// A filler cell of the grid: an empty square of the tile's size, drawn with the "Filler" colour
// at low opacity, hidden from assistive technologies. Main thread.

#include <QWidget>

namespace lumbra {

class FileTileEmpty : public QWidget {
    Q_OBJECT
public:
    explicit FileTileEmpty(int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int size_;
};

}  // namespace lumbra
