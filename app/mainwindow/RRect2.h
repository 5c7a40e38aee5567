#pragma once

// A filled rounded rectangle in the main bundle's named colour "Filler" (its light or dark value
// by the widget's appearance), the piece placeholder tiles are built of. paint() draws one into a
// painter, so a view made of several (FileTileEmpty) draws them without a widget each.

#include <QRectF>
#include <QWidget>

class QPainter;

namespace lumbra {

class RRect2 : public QWidget {
public:
    explicit RRect2(double cornerRadius, QWidget* parent = nullptr);

    double cornerRadius() const { return cornerRadius_; }
    // The "Filler" colour in the appearance of `widget` (the application's when null).
    static QColor fillColor(const QWidget* widget);
    static void paint(QPainter& painter, const QRectF& rect, double cornerRadius, const QColor& fill);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double cornerRadius_;
};

}  // namespace lumbra
