/*
 * Decorates widgets in two ways: by moving them into a wrapper that paints or lays out around
 * them, or by attaching an event filter or property and handing back the same widget. Wrapping
 * reparents the content, so the old parent is read first and given to the wrapper; putting the
 * wrapper into a layout is left to the caller. Filter objects are children of the widget they
 * serve and end with it. The animation mark is a property looked up through the parent chain, so
 * it also covers everything below the marked widget.
 */
#include "Pavane/foundation/ViewModifiers.h"

#include "Pavane/foundation/ImageBlur.h"

#include <QApplication>
#include <QDrag>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <QStyle>
#include <QVariantAnimation>

#include <cmath>
#include <random>

namespace pavane {

namespace {

// Paints a shape's shadow: the filled shape, blurred, offset, in a colour.
void paintShadow(QPainter& p, const QPainterPath& shape, const QSize& size, QColor color, double radius, QPointF offset) {
    // The image has the widget's size and the shape is in widget coordinates, so both share one
    // origin. Premultiplied alpha keeps the colour of transparent pixels from bleeding into the
    // blur.
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter ip(&img);
        ip.setRenderHint(QPainter::Antialiasing);
        ip.fillPath(shape, color);
    }
    QPoint origin;
    const QImage blurred = blurredWithMargin(img, radius, &origin);
    // The blurred image is drawn at the origin reported by the blur, plus the shadow's offset.
    p.drawImage(QPointF(origin) + offset, blurred);
}

// Card behind a content widget. The wrapper paints shadows, fill, inner shadow and outline in
// paintEvent; the content, being a child, is drawn on top and is cut to the same rounded corners
// by a mask. One opacity effect on the wrapper fades the card and the content together.
class VisionOSStyleView : public QWidget {
public:
    VisionOSStyleView(QWidget* content, double cornerRadius) : cornerRadius_(cornerRadius), content_(content) {
        auto* layout = new QGridLayout(this);
        // Leaves room for the shadows, which are painted inside the wrapper and would be cut at
        // its edge.
        layout->setContentsMargins(25, 25, 25, 25);
        layout->addWidget(content, 0, 0);
        opacity_ = new QGraphicsOpacityEffect(this);
        opacity_->setOpacity(0);
        setGraphicsEffect(opacity_);
        fade_ = new QPropertyAnimation(opacity_, "opacity", this);
        fade_->setDuration(300);
        fade_->setEasingCurve(QEasingCurve::InOutQuad);
        // The mask depends on the content's size, which the layout can change later, so the
        // content's own events are watched.
        content_->installEventFilter(this);
    }

protected:
    void showEvent(QShowEvent* e) override {
        QWidget::showEvent(e);
        fade_->stop();
        // Starting from the present opacity keeps a repeated show event from flashing back to
        // transparent.
        fade_->setStartValue(opacity_->opacity());
        fade_->setEndValue(1.0);
        fade_->start();
    }
    void hideEvent(QHideEvent* e) override {
        QWidget::hideEvent(e);
        // The fade is stopped first, or its next step would overwrite the zero that the next show
        // starts from.
        fade_->stop();
        opacity_->setOpacity(0);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == content_ && (e->type() == QEvent::Resize || e->type() == QEvent::Show)) clipContent();
        return QWidget::eventFilter(o, e);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The content's geometry is in wrapper coordinates, so the card follows wherever the
        // layout puts it.
        const QRectF card = QRectF(content_->geometry());
        QPainterPath shape;
        shape.addRoundedRect(card, cornerRadius_, cornerRadius_);
        // Two stacked shadows, painted rather than chained effects.
        paintShadow(p, shape, size(), QColor(0, 0, 0, 89), 8, QPointF(8, 8));
        paintShadow(p, shape, size(), QColor(0, 0, 0, 51), 5, QPointF(-5, -5));
        const bool dark = Appearance::of(this).isDarkMode();
        // Ultra-thin material fill with an inner shadow of black 0.2, radius 10.
        QColor fill = materialFill(Material::hudWindow, dark, true, reduceTransparency());
        // Light hudWindow has alpha 0.82, so the card's fill gets 0.82 * 0.6 = 0.492. The fill is
        // asked for as active, so the card looks the same in an inactive window.
        fill.setAlphaF(reduceTransparency() ? 1.0f : fill.alphaF() * 0.6f);
        p.fillPath(shape, fill);
        {
            QImage inner(size(), QImage::Format_ARGB32_Premultiplied);
            inner.fill(Qt::transparent);
            {
                QPainter ip(&inner);
                ip.setRenderHint(QPainter::Antialiasing);
                QPainterPath ring;
                ring.addRect(QRectF(rect()).adjusted(-20, -20, 20, 20));
                // The inner shadow comes from the area outside the card: once blurred, its dark
                // edge spreads inward over the rim.
                ring = ring.subtracted(shape);
                ip.fillPath(ring, QColor(0, 0, 0, 51));
            }
            blurImage(inner, 10);
            p.save();
            // Keeps just the part that spread inside; without the clip the blurred ring would
            // darken the margins as well.
            p.setClipPath(shape);
            p.drawImage(0, 0, inner);
            p.restore();
        }
        // Thin-material outline, 3 px, round caps and joins.
        QColor stroke = materialFill(Material::menu, dark, true, reduceTransparency());
        // The stroke is centred on the edge, so 1.5 px lies outside the card and the inner half
        // lies beneath the content.
        QPen pen(stroke, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        p.strokePath(shape, pen);
    }

private:
    void clipContent() {
        QPainterPath path;
        path.addRoundedRect(QRectF(content_->rect()), cornerRadius_, cornerRadius_);
        // In the content's own coordinates, unlike the card path in paintEvent. A widget mask also
        // removes the corners from mouse hits, and its edge is not antialiased.
        content_->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

    double cornerRadius_;
    QWidget* content_;
    QGraphicsOpacityEffect* opacity_;
    QPropertyAnimation* fade_;
};

// Flat colour layer. The colour is resolved at each paint, so it follows the appearance in force
// then, and mouse events pass through it.
class ColourFill : public QWidget {
public:
    ColourFill(Color color, QWidget* parent) : QWidget(parent), color_(std::move(color)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), color_.resolved(Appearance::of(this)));
    }

private:
    Color color_;
};

// Turns a left press followed by enough movement into a text drag. Presses, short moves and
// releases return false, so the widget still handles ordinary clicks.
class DragAsText : public QObject {
public:
    DragAsText(QWidget* view, QString text) : QObject(view), text_(std::move(text)) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // The cast holds because the filter is installed on widgets alone, by dragAs.
        auto* view = static_cast<QWidget*>(o);
        if (e->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() == Qt::LeftButton) pressAt_ = me->position().toPoint();
        } else if (e->type() == QEvent::MouseMove && pressAt_) {
            auto* me = static_cast<QMouseEvent*>(e);
            // The distance is the sum of both axes: with a start distance of 10, a move of 6
            // across and 4 down starts the drag.
            if ((me->position().toPoint() - *pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
                // Cleared before exec, which runs its own event loop; a move delivered meanwhile
                // must not start a second drag.
                pressAt_.reset();
                auto* drag = new QDrag(view);
                auto* mime = new QMimeData;
                mime->setText(text_);
                // The drag takes ownership of the mime data.
                drag->setMimeData(mime);
                drag->exec(Qt::CopyAction);
                return true;
            }
        } else if (e->type() == QEvent::MouseButtonRelease) {
            pressAt_.reset();
        }
        return false;
    }

private:
    QString text_;
    std::optional<QPoint> pressAt_;
};

// Reports a widget's frame when it differs from the last one reported. A child gets no move event
// when an ancestor moves, so the filter sits on the widget and on every ancestor up to the window.
class FrameReporter : public QObject {
public:
    FrameReporter(QWidget* view, QWidget* space, std::function<void(QRect)> report)
        : QObject(view), view_(view), space_(space), report_(std::move(report)) {
        watch();
        check();
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
            check();
            break;
        // A new parent means a new chain of ancestors, so the filters are rebuilt before the frame
        // is compared.
        case QEvent::ParentChange:
            watch();
            check();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void watch() {
        for (const auto& w : watched_)
            if (w) w->removeEventFilter(this);
        watched_.clear();
        // The links are weak pointers because an old ancestor may be destroyed before the next
        // rebuild.
        for (QWidget* w = view_; w; w = w->parentWidget()) {
            w->installEventFilter(this);
            watched_.append(w);
        }
    }
    void check() {
        QRect frame;
        // mapTo needs space to be an ancestor of the view; without a space the frame is in global
        // coordinates.
        if (space_)
            frame = QRect(view_->mapTo(space_, QPoint(0, 0)), view_->size());
        else
            frame = QRect(view_->mapToGlobal(QPoint(0, 0)), view_->size());
        // Events that leave the frame as it was are dropped, such as a window move when space lies
        // inside that window. The empty optional lets the first frame through, whatever its value.
        if (last_ && *last_ == frame) return;
        // Stored before the call, so a callback that triggers another event with the same frame
        // does not recurse.
        last_ = frame;
        report_(frame);
    }

    QWidget* view_;
    QPointer<QWidget> space_;
    std::function<void(QRect)> report_;
    std::optional<QRect> last_;
    QList<QPointer<QWidget>> watched_;
};

// Paints a blurred copy of the content behind it. The animation runs linearly from 0 to 1, and its
// handler folds that into a rise and fall, applies the easing curve and repaints; strength_ then
// scales both blur radius and opacity.
class GlowModifier : public QWidget {
public:
    GlowModifier(QWidget* content, double radius, double duration) : radius_(radius), content_(content) {
        auto* layout = new QGridLayout(this);
        // The margin holds the glow, rounded up so that a fractional radius such as 7.5 gets 8 px.
        const int reach = static_cast<int>(std::ceil(radius));
        layout->setContentsMargins(reach, reach, reach, reach);
        layout->addWidget(content, 0, 0);
        pulse_ = new QVariantAnimation(this);
        pulse_->setStartValue(0.0);
        pulse_->setEndValue(1.0);
        // There and back again: one duration each way.
        pulse_->setDuration(static_cast<int>(std::max(1.0, duration * 2000)));
        pulse_->setLoopCount(-1);
        static const QEasingCurve::Type curves[] = {QEasingCurve::InQuad, QEasingCurve::InOutQuad, QEasingCurve::OutQuad,
                                                    QEasingCurve::Linear};
        static thread_local std::mt19937 engine{std::random_device{}()};
        // Each glow draws its curve once, at construction, so several on screen need not pulse
        // alike.
        curve_ = QEasingCurve(curves[std::uniform_int_distribution<int>(0, 3)(engine)]);
        connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            const double p = v.toDouble();
            // At p = 0.25 and at p = 0.75 the phase is 0.5, so the way back mirrors the way there.
            // With the linear curve the strength is then 1 - 0.3 * 0.5 = 0.85; at p = 0.5 it
            // reaches its low of 0.7.
            const double phase = p < 0.5 ? 2 * p : 2 - 2 * p;
            strength_ = 1.0 - 0.3 * curve_.valueForProgress(phase);
            update();
        });
    }

    double strength() const { return strength_; }

protected:
    void showEvent(QShowEvent* e) override {
        QWidget::showEvent(e);
        pulse_->start();
    }
    void hideEvent(QHideEvent* e) override {
        QWidget::hideEvent(e);
        // No grabbing and blurring for a hidden widget; the next show starts the pulse from the
        // beginning.
        pulse_->stop();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Grabbed anew at each paint, so the glow follows the content's current look, at the cost
        // of a render and a blur per step.
        QImage copy = content_->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPoint origin;
        // With radius 10 the blur moves between 10 and 7.
        const QImage blurred = blurredWithMargin(copy, radius_ * strength_, &origin);
        p.setOpacity(strength_);
        p.drawImage(content_->pos() + origin, blurred);
    }

private:
    double radius_;
    double strength_ = 1.0;
    QWidget* content_;
    QVariantAnimation* pulse_;
    QEasingCurve curve_;
};

}  // namespace

namespace {
// Name of the dynamic property that animationDisable writes and animationsDisabled reads.
constexpr const char* noAnimationKey = "pavaneNoAnimation";
}  // namespace

// Null is accepted and returned unchanged.
QWidget* animationDisable(QWidget* view) {
    if (view) view->setProperty(noAnimationKey, true);
    return view;
}

QWidget* animationMovementDisable(QWidget* view) { return animationDisable(view); }

bool animationsDisabled(const QWidget* widget) {
    // Starts with the widget itself. An unset property reads as false, and a null widget gives
    // false.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->property(noAnimationKey).toBool()) return true;
    return false;
}

QWidget* applyVisionStyle(QWidget* content) {
    animationMovementDisable(content);
    // Read before the card is built, because its constructor adds the content to a layout and so
    // reparents it.
    QWidget* parent = content->parentWidget();
    auto* card = new VisionOSStyleView(content, 30);
    if (parent) card->setParent(parent);
    return card;
}

QWidget* backgroundGaussianBlur(QWidget* view, BlendingMode type, GausianMaterial material, std::optional<Color> color) {
    QWidget* parent = view->parentWidget();
    auto* wrapper = new QWidget(parent);
    auto* layout = new QGridLayout(wrapper);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // All layers share one grid cell and so have the same size; stacking follows creation order:
    // material, optional colour, then the view.
    layout->addWidget(new VisualEffectView(type, material, wrapper), 0, 0);
    if (color) layout->addWidget(new ColourFill(*color, wrapper), 0, 0);
    layout->addWidget(view, 0, 0);
    // Puts the view above both layers, whatever its place among the children.
    view->raise();
    return wrapper;
}

QWidget* centredHoriz(QWidget* view) {
    auto* wrapper = new QWidget(view->parentWidget());
    auto* layout = new QHBoxLayout(wrapper);
    layout->setContentsMargins(0, 0, 0, 0);
    // Equal stretch on both sides halves the spare width: a 100 px view in a 300 px wrapper gets
    // 100 px left and right.
    layout->addStretch(1);
    layout->addWidget(view, 0, Qt::AlignCenter);
    layout->addStretch(1);
    return wrapper;
}

QWidget* centredVert(QWidget* view) {
    auto* wrapper = new QWidget(view->parentWidget());
    auto* layout = new QVBoxLayout(wrapper);
    layout->setContentsMargins(0, 0, 0, 0);
    // The same split along the height, with the view centred across the width too.
    layout->addStretch(1);
    layout->addWidget(view, 0, Qt::AlignCenter);
    layout->addStretch(1);
    return wrapper;
}

QString dragText(const QString& string, bool addSpaceBeginEnd) {
    return addSpaceBeginEnd ? QStringLiteral(" ") + string + QStringLiteral(" ") : string;
}

QWidget* dragAs(QWidget* view, const QString& string, bool addSpaceBeginEnd) {
    // The text is fixed at this call; the filter keeps its own copy and belongs to the view.
    view->installEventFilter(new DragAsText(view, dragText(string, addSpaceBeginEnd)));
    view->setCursor(Qt::OpenHandCursor);
    return view;
}

QWidget* getFrameInfo(QWidget* view, QWidget* space, std::function<void(QRect)> report) {
    // Not leaked: the reporter is the view's child. Its constructor already calls report, so the
    // callback must be ready before this returns.
    new FrameReporter(view, space, std::move(report));
    return view;
}

QWidget* glowVibro(QWidget* view, double radius, double duration) {
    // Taken before the glow's constructor moves the view into its own layout.
    QWidget* parent = view->parentWidget();
    auto* glow = new GlowModifier(view, radius, duration);
    if (parent) glow->setParent(parent);
    return glow;
}

void letterSpacing(QWidget* text, double amount) {
    QFont f = text->font();
    // Absolute spacing is in pixels added to each letter's normal advance, and replaces any
    // spacing set before.
    f.setLetterSpacing(QFont::AbsoluteSpacing, amount);
    text->setFont(f);
}

QImage maskReverse(const QImage& content, const QImage& mask, Qt::Alignment alignment) {
    // The result needs an alpha channel for punching holes, even if the content came without one.
    QImage out = content.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (mask.isNull()) return out;
    // A 40 x 40 mask centred on a 100 x 100 content lands at (30, 30).
    const QRect area = QStyle::alignedRect(Qt::LeftToRight, alignment, mask.size(), out.rect());
    QPainter p(&out);
    // Keeps content in proportion to what the mask lacks: mask alpha 1 clears a pixel, 0.25 leaves
    // 75 % of it, and the mask's colour has no effect.
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    p.drawImage(area.topLeft(), mask);
    return out;
}

}  // namespace pavane
