/*
 * Draws a fixed-size field and lays its list over the whole window while an expanded flag is true.
 * Taps change the flag through the binding, and refresh() then compares it with the existing list
 * and opens or closes to match. Opening builds a dim layer and a list from factories as children
 * of the window, so the field has to place, stack and delete them itself. ZelDropDownBase supplies
 * its own flag and a list of rows; a row tap writes the choice first and closes afterwards.
 */
#include "Pavane/controls/dropdown/ZelDropDown.h"

#include "Pavane/controls/buttons/ButtonPaint.h"
#include "Pavane/controls/theming/SystemColors.h"
#include "platform/ui/SymbolIcons.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace pavane {

namespace {

constexpr const char* counterKey = "drop_down_zindex";

// A layer that closes the list on a click anywhere on it.
class DimLayer : public QWidget {
public:
    DimLayer(QColor colour, std::function<void()> tap, QWidget* parent) : QWidget(parent), colour_(colour), tap_(std::move(tap)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), colour_);
    }
    // Accepting the press keeps it from passing to the window below and makes this layer receive
    // the matching release.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && tap_) {
            // The callback runs from a copy, so it stays valid even if it leads to the destruction
            // of this widget.
            auto tap = tap_;
            tap();
        }
    }

private:
    QColor colour_;
    std::function<void()> tap_;
};

// One row: its text (verbatim, black), moved 7 points right and fully opaque under the pointer,
// 0.9 otherwise; the whole row takes clicks.
class DropDownItem : public QWidget {
public:
    DropDownItem(QString text, std::function<void()> tap, QWidget* parent) : QWidget(parent), text_(std::move(text)), tap_(std::move(tap)) {
        setAttribute(Qt::WA_Hover);
        // The extra 4 are the 2 above and 2 below that paintEvent takes off the text rectangle.
        setMinimumHeight(QFontMetrics(font()).height() + 4);
    }
    // The extra 7 reserve room for the shift under the pointer, so the text is not cut when it
    // moves.
    QSize sizeHint() const override { return {QFontMetrics(font()).horizontalAdvance(text_) + 7, QFontMetrics(font()).height() + 4}; }

protected:
    void enterEvent(QEnterEvent*) override {
        hovering_ = true;
        update();
    }
    void leaveEvent(QEvent*) override {
        hovering_ = false;
        update();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Color::clickableAlpha().ns());
        p.setOpacity(hovering_ ? 1.0 : 0.9);
        p.setPen(Qt::black);
        p.drawText(QRectF(rect()).adjusted(hovering_ ? 7 : 0, 2, 0, -2), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text_);
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A release outside the row does nothing, so a press can be cancelled by dragging away.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && tap_) {
            auto tap = tap_;
            tap();
        }
    }

private:
    QString text_;
    std::function<void()> tap_;
    bool hovering_ = false;
};

}  // namespace

DDConfig::DDConfig(double width, double height, double radius, int itmsThesholdToScroll, Color bgColor, Color dismissBgColor,
                   DropDownPickerState ddType, bool ddDividerShown, double ddDividerPadding, QString chevron, QString emptyDdStr)
    : width(width), height(height), radius(radius), itmsThesholdToScroll(itmsThesholdToScroll), bgColor(std::move(bgColor)),
      dismissBgColor(std::move(dismissBgColor)), ddType(ddType), ddDividerShown(ddDividerShown),
      ddDividerPadding(ddDividerPadding), chevron(std::move(chevron)), emptyDdStr(std::move(emptyDdStr)) {}

// With a threshold of 6 and a height of 28, 5 items give no value and are shown whole, while 6
// items give 6 × 28 = 168.
std::optional<double> scrolifyViewportHeight(double itemsCount, double itemHeight, double thresholdItems) {
    if (thresholdItems > itemsCount) return std::nullopt;  // false for non-numbers: those scroll
    const double h = itemHeight * thresholdItems;
    // The upper bound keeps the result within what scrolify can round to an int; infinite,
    // negative and non-number products become 0.
    return std::isfinite(h) && h > 0 ? std::min(h, 100000.0) : 0.0;
}

QWidget* scrolify(QWidget* content, double itemsCount, double itemHeight, double thresholdItems) {
    const auto height = scrolifyViewportHeight(itemsCount, itemHeight, thresholdItems);
    // The same pointer comes back when no scrolling is needed, which lets a caller tell the two
    // cases apart. Otherwise the area takes ownership of the content.
    if (!height) return content;
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidget(content);
    area->setFixedHeight(int(std::round(*height)));
    return area;
}

// ---- DropDownModifier ----

DropDownModifier::DropDownModifier(DDConfig config, Binding<bool> expanded, Factory dimView, Factory contentView, QWidget* parent)
    : QWidget(parent), config_(std::move(config)), expanded_(std::move(expanded)), dimView_(std::move(dimView)),
      contentView_(std::move(contentView)) {
    setFixedSize(sizeHint());
}

DropDownModifier::~DropDownModifier() {
    // Both widgets are children of the window, not of this field, so they would outlive it. If the
    // window has already deleted them, the guarded pointers are null.
    if (dim_) dim_->deleteLater();
    if (list_) list_->deleteLater();
}

QSize DropDownModifier::sizeHint() const {
    return QSize(int(std::ceil(sanePadding(config_.width))), int(std::ceil(sanePadding(config_.height))));
}

double DropDownModifier::windowIndex(const QWidget* window) {
    const QVariant v = window ? window->property(counterKey) : QVariant();
    // The fallback of 1000 covers a null window as well as one without the property.
    return v.isValid() ? v.toDouble() : 1000.0;
}

void DropDownModifier::tapField() {
    // The counter is the window's; the drop-down tapped last is drawn above the others.
    QWidget* w = window();
    // The first field tapped in a window gets 1001 and the next tap, on whichever field, 1002.
    const double index = windowIndex(w) + 1;
    w->setProperty(counterKey, index);
    zindex_ = index;
    raise();
    // The flag is toggled only if it can be both read and written; refresh() then works from what
    // the binding returns, so a setter that declines the change leaves the list as it was.
    if (expanded_.get && expanded_.set) expanded_.set(!expanded_.get());
    refresh();
}

void DropDownModifier::tapDim() {
    if (expanded_.get && expanded_.set) expanded_.set(!expanded_.get());
    refresh();
}

// Calling this repeatedly is harmless: a list is opened only if none exists and closed only if one
// does, and otherwise the field is just repainted.
void DropDownModifier::refresh() {
    const bool on = expanded_.get && expanded_.get();
    if (on && !list_) open();
    else if (!on && list_) close();
    update();
}

void DropDownModifier::open() {
    QWidget* w = window();
    if (w == this) return;  // a drop-down needs a window to lay its list over
    QWidget* dim = dimView_ ? dimView_() : nullptr;
    // The factory's dim widget serves only as a carrier of its Window palette colour. It is never
    // shown and is deleted right after the colour is read; without a factory the configured colour
    // is used.
    auto* layer = new DimLayer(dim ? dim->palette().color(QPalette::Window) : config_.dismissBgColor.ns(), [this] { tapDim(); }, w);
    delete dim;
    dim_ = layer;
    list_ = contentView_ ? contentView_() : new QWidget;
    // Changing the parent hides a widget, so show() has to follow; the geometry is set before that
    // so the list first appears in its place.
    list_->setParent(w);
    place();
    dim_->show();
    list_->show();
    // The window's children stack in the order of the drop-downs' counters.
    dim_->raise();
    // The list goes up after the dim layer, which would otherwise cover the rows and take their
    // clicks. The field itself stays beneath the layer, so a click there while open arrives at
    // tapDim().
    list_->raise();
}

// Deletion is deferred because this can run inside the mouse handler of a row or of the dim layer.
// The pointers are cleared at once, so refresh() sees the list as closed and may open a new one
// before the old is gone.
void DropDownModifier::close() {
    if (dim_) dim_->deleteLater();
    if (list_) list_->deleteLater();
    dim_ = nullptr;
    list_ = nullptr;
}

void DropDownModifier::place() {
    QWidget* w = window();
    if (!list_ || !dim_) return;
    dim_->setGeometry(w->rect());
    // The list is a child of the window, so the field's origin has to be converted to window
    // coordinates. Opening downwards, a field at y 100 that is 28 high puts the list at 128.
    const QPoint at = mapTo(w, QPoint(0, 0));
    const QSize s = list_->sizeHint();
    const int listH = std::max(0, s.height());
    const int y = config_.ddType == DDConfig::DropDownPickerState::bottom ? at.y() + height() : at.y() - listH;
    list_->setGeometry(at.x(), y, width(), listH);
}

// Lets an open list follow when a layout moves the field; while closed, place() returns without
// doing anything.
void DropDownModifier::moveEvent(QMoveEvent*) { place(); }

void DropDownModifier::mousePressEvent(QMouseEvent* e) {
    pressed_ = e->button() == Qt::LeftButton;
    e->accept();
}

void DropDownModifier::mouseReleaseEvent(QMouseEvent* e) {
    // A tap needs the left button pressed on this field and released inside it. The flag is
    // cleared on every release, so an abandoned press does not count towards a later one.
    if (pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tapField();
    pressed_ = false;
}

void DropDownModifier::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    // Insetting by half the pen width keeps the outline of width 1 inside the widget, where it is
    // not clipped.
    const QPainterPath shape = roundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), config_.radius);
    p.fillPath(shape, config_.bgColor.ns());
    p.strokePath(shape, outlinePen(resolvedIn(systemGray(), colorSchemeOf(this)), 1));
    const bool open = expanded_.get && expanded_.get();
    if (config_.ddDividerShown && open) {
        // The divider between the field and the open list, on the list's side.
        const double y = config_.ddType == DDConfig::DropDownPickerState::bottom ? r.bottom() - 0.5 : r.top() + 0.5;
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(QPointF(config_.ddDividerPadding, y), QPointF(r.width() - config_.ddDividerPadding, y));
    }
    paintFace(p, r.adjusted(15, 0, -15, 0));
}

void DropDownModifier::paintFace(QPainter&, const QRectF&) {}

// ---- ZelDropDownBase ----

ZelDropDownBase::ZelDropDownBase(DDConfig config, std::vector<QString> rows, std::function<std::optional<QString>()> selectedText,
                                 std::function<void(int)> choose, QWidget* parent)
    : DropDownModifier(
          std::move(config), {[this] { return open_; }, [this](bool on) { open_ = on; }},
          [this] {
              auto* dim = new QWidget;
              QPalette pal = dim->palette();
              pal.setColor(QPalette::Window, this->config().dismissBgColor.ns());
              dim->setPalette(pal);
              return dim;
          },
          [this] { return makeList(); }, parent),
      rows_(std::move(rows)), selectedText_(std::move(selectedText)), choose_(std::move(choose)) {}

ZelDropDownBase::~ZelDropDownBase() = default;

void ZelDropDownBase::setRows(std::vector<QString> rows) {
    rows_ = std::move(rows);
    if (open_) {
        // An open list keeps the rows it was built with. Dropping the flag for one refresh()
        // closes that list, and raising it again builds another from the new rows.
        open_ = false;
        refresh();
        open_ = true;
        refresh();
    }
}

// The value is written before closing, so the repaint caused by refresh() already shows the new
// text. An index outside the rows writes nothing but still closes the list.
void ZelDropDownBase::chooseRow(int index) {
    if (index >= 0 && index < int(rows_.size()) && choose_) choose_(index);
    open_ = false;
    refresh();
}

QString ZelDropDownBase::fieldText() const {
    // The text is read anew on each call and not cached, so a changed selection shows at the next
    // repaint.
    const auto text = selectedText_ ? selectedText_() : std::nullopt;
    return text ? *text : config().emptyDdStr;
}

bool ZelDropDownBase::showsPlaceholder() const { return !(selectedText_ && selectedText_()); }

void ZelDropDownBase::paintFace(QPainter& p, const QRectF& r) {
    const QColor grey = resolvedIn(systemGray(), colorSchemeOf(this));
    const double chevron = std::min(r.height(), 14.0);
    p.setPen(showsPlaceholder() ? grey : QColor(Qt::black));
    p.setFont(font());
    // Room is left for the chevron and a gap of 8: a field 160 wide and 28 high has a face of 130,
    // of which the text gets 130 − 14 − 8 = 108.
    p.drawText(r.adjusted(0, 0, -chevron - 8, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, fieldText());
    p.save();
    const QPointF c(r.right() - chevron / 2, r.center().y());
    // Moving the origin to the chevron's centre first makes the rotation turn it in place; the
    // rectangle below is therefore centred on 0, 0.
    p.translate(c);
    p.rotate(chevronAngle());
    platform::SymbolIcons::paint(p, QRectF(-chevron / 2, -chevron / 2, chevron, chevron), config().chevron, grey);
    p.restore();
}

QWidget* ZelDropDownBase::makeList() {
    auto* rowsHost = new QWidget;
    auto* column = new QVBoxLayout(rowsHost);
    column->setContentsMargins(15, 10, 15, 10);
    column->setSpacing(0);
    // Each row captures its own position by value, so rows with equal texts still choose different
    // entries.
    for (int i = 0; i < int(rows_.size()); ++i) column->addWidget(new DropDownItem(rows_[size_t(i)], [this, i] { chooseRow(i); }, rowsHost));
    QWidget* list = scrolify(rowsHost, double(rows_.size()), config().height, double(config().itmsThesholdToScroll));
    // Equal pointers mean the rows are shown without a scroll area. The host then has to fill its
    // own background, since a plain child widget would let the window show through.
    if (list == rowsHost) {
        QPalette pal = rowsHost->palette();
        pal.setColor(QPalette::Window, config().bgColor.ns());
        rowsHost->setPalette(pal);
        rowsHost->setAutoFillBackground(true);
    }
    auto* shadow = new QGraphicsDropShadowEffect(list);
    shadow->setColor(QColor(0, 0, 0, 84));
    shadow->setBlurRadius(7);
    // With no offset the shadow spreads evenly on all sides.
    shadow->setOffset(0, 0);
    list->setGraphicsEffect(shadow);
    return list;
}

}  // namespace pavane
