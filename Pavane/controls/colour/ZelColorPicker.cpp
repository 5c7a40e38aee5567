/*
 * Shows the bound colour as a round swatch in a button whose popover holds a tab bar above either
 * two palette grids or a hue ring with a pipette. The pickers read and write through a
 * Binding<Color>; those inside the popover get picked_, whose setter passes the colour to the
 * caller's binding and then repaints the swatch. The popover calls makeContent() through a lambda,
 * which leaves content_ and body_ pointing at the widgets just built. setPickerType() relies on
 * these two pointers to exchange the body in place, and on makeBody() reading pickerType_ after it
 * has changed.
 */
#include "Pavane/controls/colour/ZelColorPicker.h"

#include "Pavane/controls/colour/ColorWheel.h"
#include "Pavane/controls/colour/ScreenColorSampler.h"
#include "Pavane/foundation/PopoverButtons.h"
#include "Pavane/foundation/VisualEffectView.h"
#include "platform/ui/SymbolIcons.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace pavane {

namespace {

// A palette drawn once per configuration; a press or drag picks the cell under the pointer.
class PallettePicker : public QWidget {
public:
    PallettePicker(Binding<Color> color, PaletteConfig config, QWidget* parent)
        : QWidget(parent), color_(std::move(color)), config_(std::move(config)) {
        // The widget is exactly as large as the palette, so a pointer position can go to colorAt()
        // without conversion.
        setFixedSize(config_.paletteW(), config_.paletteH());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The image is kept between paints and drawn again when the device pixel ratio changes,
        // for example after a move to a screen with another scale; the old one would look blurred
        // there.
        if (image_.isNull() || image_.devicePixelRatio() != devicePixelRatioF()) image_ = config_.image(devicePixelRatioF());
        QPainter p(this);
        p.drawImage(QPointF(0, 0), image_);
    }
    void mousePressEvent(QMouseEvent* e) override { pick(e->position()); }
    void mouseMoveEvent(QMouseEvent* e) override {
        // During a drag Qt keeps sending moves to the pressed widget even when the pointer has
        // left it, so pick() must cope with positions outside the palette.
        if (e->buttons() & Qt::LeftButton) pick(e->position());
    }

private:
    void pick(QPointF at) {
        const auto c = config_.colorAt(at);
        // No cell under the pointer (outside the palette, or past the end of a short row) or a
        // binding without a setter: the pick is dropped.
        if (!c || !color_.set) return;
        const Color picked = Color::fromQColor(*c);
        // A drag sends many moves within one cell; comparing with the bound colour keeps them to a
        // single write. Without a getter there is nothing to compare and each event writes.
        if (color_.get && color_.get() == picked) return;
        color_.set(picked);
    }

    Binding<Color> color_;
    PaletteConfig config_;
    QImage image_;
};

// The eyedropper, 24 × 24, in the foreground colour: 0.8 at rest, 1 under the pointer.
class ColorPipetteBtn : public QAbstractButton {
public:
    ColorPipetteBtn(Binding<Color> color, QWidget* parent) : QAbstractButton(parent), color_(std::move(color)) {
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, [this] {
            QPointer<ColorPipetteBtn> self(this);
            // The callback holds a copy of the binding, not the button: closing the popover or
            // changing the tab can destroy the button while the sampling still runs.
            auto color = color_;
            ScreenColorSampler::shared().show([color](std::optional<QColor> picked) {
                // A sampling that ends without a pick hands over no value, and the bound colour
                // stays as it is.
                if (picked && color.set) color.set(Color::fromQColor(*picked));
            });
        });
    }

protected:
    void enterEvent(QEnterEvent* e) override {
        hovering_ = true;
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override {
        hovering_ = false;
        update();
        QAbstractButton::leaveEvent(e);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(hovering_ ? 1.0 : 0.8);
        const QColor fg = palette().color(QPalette::WindowText);
        // The icon's 96-pixel square (origin bottom left) drawn into 24 points, y flipped.
        p.translate(0, 24);
        // A quarter scale turns 96 units into 24 points. The body's start (95.99, 82.37) lands at
        // x = 24.0 and y = 24 − 20.6 = 3.4, near the upper right corner.
        p.scale(0.25, -0.25);
        QPolygonF tip({{9, 21}, {34, 21}, {20, 7.48}, {7, 2}, {2, 5.65}});
        p.setPen(Qt::NoPen);
        QColor tipColour = fg;
        // Half of the foreground's own alpha, on top of the painter's opacity: with an opaque
        // foreground the tip shows at 0.4 at rest and 0.5 under the pointer.
        tipColour.setAlphaF(tipColour.alphaF() * 0.5f);
        p.setBrush(tipColour);
        p.drawPolygon(tip);
        // The body: a slanted barrel from the tip to the bulb in the upper right corner.
        QPainterPath body;
        body.moveTo(95.99, 82.37);
        body.cubicTo(95.99, 90.0, 90.0, 95.99, 82.37, 95.99);
        body.cubicTo(78.6, 95.99, 75.2, 94.5, 72.7, 92.0);
        body.lineTo(62.0, 81.3);
        body.lineTo(57.0, 86.3);
        body.lineTo(48.0, 77.3);
        body.lineTo(53.0, 72.3);
        body.lineTo(24.0, 43.3);
        body.lineTo(9.0, 21.0);
        body.lineTo(34.0, 21.0);
        body.lineTo(63.0, 50.0);
        body.lineTo(68.0, 45.0);
        body.lineTo(77.0, 54.0);
        body.lineTo(72.0, 59.0);
        body.lineTo(82.0, 69.3);
        body.cubicTo(89.6, 69.3, 95.99, 75.0, 95.99, 82.37);
        body.closeSubpath();
        p.setBrush(fg);
        p.drawPath(body);
    }

private:
    Binding<Color> color_;
    bool hovering_ = false;
};

// A tab of the popover: its symbol at 20 points with a soft dark shadow; the chosen tab stands on
// the current colour, the other on the selection material and takes clicks.
class PickerTab : public QAbstractButton {
public:
    PickerTab(QString symbol, bool selected, std::function<Color()> color, QWidget* parent)
        : QAbstractButton(parent), symbol_(std::move(symbol)), selected_(selected), color_(std::move(color)) {
        setFixedSize(40, 40);
        // The chosen tab is disabled, so a click can come just from the other one.
        setEnabled(!selected);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (selected_) {
            // The colour is fetched at each paint and not stored, so a repaint is enough to show a
            // new one.
            p.fillRect(rect(), color_ ? color_().ns() : QColor());
        } else {
            QColor material = palette().color(QPalette::Highlight);
            material.setAlphaF(0.35f);
            // The fill starts 10 down and is 30 high, so the chosen tab, filled over its full 40,
            // stands taller than its neighbour.
            p.fillRect(rect().adjusted(0, 10, 0, 0), material);
        }
        const QRectF glyph(10, selected_ ? 8 : 10, 20, 20);
        QColor shadow(0, 0, 0, 90);
        platform::SymbolIcons::paint(p, glyph.translated(0, 1), symbol_, shadow);
        platform::SymbolIcons::paint(p, glyph, symbol_, palette().color(QPalette::WindowText));
    }

private:
    QString symbol_;
    bool selected_;
    std::function<Color()> color_;
};

// The round swatch of the current colour.
class Swatch : public QWidget {
public:
    explicit Swatch(std::function<Color()> color, QWidget* parent) : QWidget(parent), color_(std::move(color)) {
        // Clicks pass through the swatch to the button that holds it; otherwise the swatch would
        // swallow them and the popover would not open.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setMinimumSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_ ? color_().ns() : QColor());
        // The circle takes the shorter side and is centred along the longer: at 40 × 24 it is 24
        // wide and starts at x = 8.
        const int side = std::min(width(), height());
        p.drawEllipse(QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side));
    }

private:
    std::function<Color()> color_;
};

}  // namespace

ZelColorPicker::ZelColorPicker(Binding<Color> color, Edge arrowEdge, std::optional<PaletteConfig> palette, QWidget* parent)
    : QWidget(parent), color_(std::move(color)), palette_(palette.value_or(PaletteConfig::defaultPalette())), arrowEdge_(arrowEdge) {
    // Every pick goes to the caller and repaints the swatch while the popover stays open.
    picked_ = {color_.get, [this](Color c) {
                   if (color_.set) color_.set(std::move(c));
                   // The refresh must follow the write, since the repaint reads the colour back
                   // through the getter.
                   refresh();
               }};
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* swatch = new Swatch(color_.get, nullptr);
    // The button gets presented_ as a binding, so an opening or closing that starts in the popover
    // button also shows in isPresented().
    button_ = new PopoverButt(arrowEdge_, {[this] { return presented_; }, [this](bool on) { presented_ = on; }}, swatch,
                              [this] { return makeContent(); }, this);
    button_->button()->setFlat(true);
    layout->addWidget(button_);
}

ZelColorPicker::~ZelColorPicker() = default;

void ZelColorPicker::setPresented(bool presented) {
    // The flag comes first: presentationChanged() carries no value, and the button can learn the
    // new state just through its binding to presented_.
    presented_ = presented;
    button_->presentationChanged();
}

void ZelColorPicker::setPickerType(PickerType type) {
    if (type == pickerType_) return;
    pickerType_ = type;
    // Both pointers turn null when their widgets are destroyed, so a closed popover leaves nothing
    // to swap.
    if (!content_ || !body_) return;  // the next opening builds the chosen tab
    // The open popover shows the other tab: its body is swapped in place. The old body holds the
    // tab that was clicked, whose click is still being delivered, so it goes later.
    QWidget* old = body_;
    // A hidden widget takes no room in a layout, so the old body no longer counts in the sizes
    // computed below although it still exists.
    old->hide();
    old->deleteLater();
    body_ = makeBody(content_);
    content_->layout()->addWidget(body_);
    // A child added to a parent that is already visible starts hidden, and the layout would leave
    // it out of the size; it has to be shown before the two steps that follow.
    body_->show();
    // The layout is recomputed now instead of at the next event, so adjustSize() sees the new
    // body. The content is sized first, then the window around it, if the content is not itself
    // the window.
    content_->layout()->activate();
    content_->adjustSize();
    if (QWidget* window = content_->window(); window && window != content_) window->adjustSize();
}

void ZelColorPicker::refresh() {
    update();
    button_->update();
    // The swatch lies somewhere inside the button, so each descendant is asked to repaint. The
    // signal then goes out whether or not the colour differs, as nothing is compared here.
    for (QWidget* w : button_->findChildren<QWidget*>()) w->update();
    Q_EMIT colorChanged();
}

QWidget* ZelColorPicker::makePalettePicker(Binding<Color> color, const PaletteConfig& config, QWidget* parent) {
    return new PallettePicker(std::move(color), config, parent);
}

QWidget* ZelColorPicker::makeCirclePicker(Binding<Color> color, QWidget* parent) {
    auto* host = new QWidget(parent);
    auto* grid = new QGridLayout(host);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new ColorPickerRing(color, 20, host), 0, 0);
    // Only the pipette's own square lies over the ring: everywhere else the ring takes the pointer.
    QAbstractButton* pipette = makePipetteButton(color, host);
    grid->addWidget(pipette, 0, 0, Qt::AlignCenter);
    // Ring and pipette share one grid cell; the pipette has to be on top or the ring would take
    // its clicks.
    pipette->raise();
    return host;
}

QAbstractButton* ZelColorPicker::makePipetteButton(Binding<Color> color, QWidget* parent) {
    return new ColorPipetteBtn(std::move(color), parent);
}

QWidget* ZelColorPicker::makeContent() {
    // The content has no parent, so whoever calls this owns it. It stays in place across tab
    // changes while the body inside it is replaced. A second call points content_ and body_ at the
    // newer widgets, and later swaps reach those.
    auto* content = new QWidget;
    auto* host = new QVBoxLayout(content);
    host->setContentsMargins(0, 0, 0, 0);
    host->setSpacing(0);
    body_ = makeBody(content);
    host->addWidget(body_);
    content_ = content;
    return content;
}

QWidget* ZelColorPicker::makeBody(QWidget* parent) {
    auto* content = new QWidget(parent);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The tab bar: the chosen tab sits on the current colour, the other on the selection material.
    auto* bar = new QWidget(content);
    bar->setFixedHeight(40);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch();
    auto tab = [&](const QString& symbol, PickerType type) {
        // The inner lambdas outlive this function, so they capture this and the type by value; the
        // enclosing one may use references because it is called just below and then dropped.
        auto* button = new PickerTab(symbol, type == pickerType_, [this] { return color_.get ? color_.get() : Color(); }, bar);
        QObject::connect(button, &QAbstractButton::clicked, this, [this, type] { setPickerType(type); });
        row->addWidget(button);
    };
    tab("square.grid.3x3", PickerType::palette);
    tab("circle.circle.fill", PickerType::circle);
    row->addStretch();
    column->addWidget(bar);

    auto* area = new VisualEffectView(BlendingMode::withinWindow, GausianMaterial::m1_hudWindow, content);
    auto* inner = new QVBoxLayout(area);
    inner->setContentsMargins(10, 10, 10, 10);
    auto* frame = new QWidget(area);
    // Both tabs get the same frame, so a change of tab keeps the popover's size. The default
    // palette is 216 × 162 and the row of greys 18 high, which together leave 10 of the 190 for
    // the layout's spacing.
    frame->setFixedSize(220, 190);
    auto* stack = new QVBoxLayout(frame);
    stack->setContentsMargins(0, 0, 0, 0);
    if (pickerType_ == PickerType::palette) {
        stack->addWidget(makePalettePicker(picked_, palette_, frame), 0, Qt::AlignHCenter);
        // The greys are copied in reverse order to run from white to black, then wrapped as a
        // palette with a single row.
        std::vector<std::uint32_t> greys(PaletteConfig::greys().rbegin(), PaletteConfig::greys().rend());
        stack->addWidget(makePalettePicker(picked_, PaletteConfig({greys}, std::nullopt), frame), 0, Qt::AlignHCenter);
    } else {
        stack->addWidget(makeCirclePicker(picked_, frame));
    }
    inner->addWidget(frame);
    column->addWidget(area);
    return content;
}

}  // namespace pavane
