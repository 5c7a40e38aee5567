/*
 * Lets the user resize the left of two widgets by dragging the strip between them. The strip's
 * mouse events drive beginDrag, dragTo and endDrag; dragTo stores a new width, and the value's
 * change callback applies it to the left widget. The right widget takes the remaining space
 * through its stretch factor. Without a beginDrag first, dragTo does nothing.
 */
#include "Divodizara/flow/HSplit.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace divodizara::FlowUI {

namespace {
constexpr int dividerWidth = 5;
constexpr double minimumDragDistance = 10;
}  // namespace

// The 5-point strip: a one-point line fading out at both ends, the whole strip taking the mouse.
class HSplit::Divider final : public QWidget {
public:
    explicit Divider(HSplit* split) : QWidget(split), split_(split) {
        setFixedWidth(dividerWidth);
        setCursor(Qt::SplitHCursor);
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient fade(0, 0, 0, height());
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.5);
        QColor clear = line;
        clear.setAlphaF(0);
        fade.setColorAt(0, clear);
        fade.setColorAt(1.0 / 3, line);
        fade.setColorAt(2.0 / 3, line);
        fade.setColorAt(1, clear);
        // Integer division makes 5 / 2 = 2, so the line covers x 2 to 3, the middle of the strip.
        painter.fillRect(QRectF(width() / 2, 0, 1, height()), fade);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) split_->beginDrag(xInSplit(event));
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() & Qt::LeftButton) split_->dragTo(xInSplit(event));
    }
    void mouseReleaseEvent(QMouseEvent*) override { split_->endDrag(); }

private:
    // Goes through global coordinates because the strip itself moves during a drag, which would
    // shift its local x.
    double xInSplit(QMouseEvent* event) const { return split_->mapFromGlobal(event->globalPosition()).x(); }

    HSplit* split_;
};

HSplit::HSplit(const std::string& id, double defaultWidth, double min, QWidget* left, QWidget* right,
               std::shared_ptr<platform::UserDefaults> userDefaults, QWidget* parent)
    : QWidget(parent),
      value_(defaultWidth, "FlowUI.HSplit." + id, std::move(userDefaults)),
      min_(min),
      left_(left),
      right_(right),
      divider_(new Divider(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(left_, 0, Qt::AlignVCenter);
    row->addWidget(divider_);
    row->addWidget(right_, 1);
    left_->setParent(this);
    right_->setParent(this);
    left_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    value_.setOnChange([this] { applyWidth(); });
    applyWidth();
}

HSplit::~HSplit() = default;

void HSplit::beginDrag(double x) { drag_ = Drag{x, value_.get()}; }

void HSplit::dragTo(double x) {
    if (!drag_) return;
    const double translation = x - drag_->startX;
    // The threshold counts only until the drag starts: 9 points of travel do nothing, but after
    // reaching 10 the pointer may return to 3 and still set the width.
    if (!drag_->moving && std::abs(translation) < minimumDragDistance) return;
    drag_->moving = true;
    // std::clamp needs upper >= min_: with width 300 and minimum 200, 300 - 200 = 100 is raised to
    // 200.
    const double upper = std::max(min_, width() - min_);
    (void)value_.set(std::clamp(drag_->startWidth + translation, min_, upper));
}

void HSplit::endDrag() { drag_.reset(); }

void HSplit::applyWidth() { left_->setFixedWidth(static_cast<int>(std::lround(value_.get()))); }

}  // namespace divodizara::FlowUI
