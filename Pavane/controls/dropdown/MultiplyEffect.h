#pragma once

// A graphics effect that multiplies a colour over what a widget draws (colorMultiply): each
// pixel's colour is multiplied by the colour, its alpha kept. Not exported.

#include <QColor>
#include <QGraphicsEffect>

namespace pavane {

class MultiplyEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit MultiplyEffect(QObject* parent = nullptr) : QGraphicsEffect(parent) {}
    void setColor(const QColor& color) {
        color_ = color;
        update();
    }
    const QColor& color() const { return color_; }

protected:
    void draw(QPainter* painter) override;

private:
    QColor color_ = Qt::white;
};

}  // namespace pavane
