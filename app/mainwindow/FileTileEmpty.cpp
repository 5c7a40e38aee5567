#include "app/mainwindow/FileTileEmpty.h"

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
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setOpacity(0.4);
    // The "Filler" colour: the text colour, faint.
    QColor filler = palette().color(QPalette::WindowText);
    filler.setAlphaF(0.08f);
    p.setPen(Qt::NoPen);
    p.setBrush(filler);
    const Shapes s = shapes(size_);
    p.drawRoundedRect(s.thumbnail, 7, 7);
    p.drawRoundedRect(s.line1, 4, 4);
    p.drawRoundedRect(s.line2, 4, 4);
}

}  // namespace lumbra
