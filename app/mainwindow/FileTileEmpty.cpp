#include "app/mainwindow/FileTileEmpty.h"

#include "app/mainwindow/RRect2.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

namespace lumbra {

namespace {

// What assistive technologies get for a filler: an element marked invisible, with no name.
class HiddenFiller : public QAccessibleWidget {
public:
    explicit HiddenFiller(QWidget* w) : QAccessibleWidget(w, QAccessible::NoRole) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        s.focusable = false;
        return s;
    }
    QString text(QAccessible::Text) const override { return {}; }
};

QAccessibleInterface* fillerFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("lumbra::FileTileEmpty") && object && object->isWidgetType())
        return new HiddenFiller(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

FileTileEmpty::FileTileEmpty(double size, QWidget* parent) : QWidget(parent), size_(size) {
    static const bool installed = (QAccessible::installFactory(fillerFactory), true);
    (void)installed;
    setObjectName(QStringLiteral("FileTileEmpty"));
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setFocusPolicy(Qt::NoFocus);
}

FileTileEmpty::Shapes FileTileEmpty::shapes(double size) {
    // Centred across the thumbnail's width, as the stack centres its layers.
    return {QRectF(0, 0, size, size).adjusted(8, 8, -8, -8), QRectF(15, size + 5, size - 30, 19).adjusted(4, 4, -4, -4),
            QRectF(25, size + 23, size - 50, 21).adjusted(6, 6, -6, -6)};
}

QSize FileTileEmpty::sizeHint() const { return {static_cast<int>(size_), std::max(173, static_cast<int>(size_ + 44))}; }

void FileTileEmpty::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(0.4);
    // The silhouette is three RRect2 shapes in the bundle's "Filler" colour.
    const QColor filler = RRect2::fillColor(this);
    const Shapes s = shapes(size_);
    RRect2::paint(p, s.thumbnail, 7, filler);
    RRect2::paint(p, s.line1, 4, filler);
    RRect2::paint(p, s.line2, 4, filler);
}

}  // namespace lumbra
