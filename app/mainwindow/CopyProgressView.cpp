/*
 * Shows a running copy as a verb, a small bar, a percentage and a cancel button, and provides a
 * container that keeps mouse events from what lies beneath it. Every update goes through
 * setProgress(), which stores the progress and refreshes all the parts; a palette change replays
 * the stored value through the same path. Cancelling only calls the callback given at
 * construction, and the view does not change itself in response.
 */
#include "app/mainwindow/CopyProgressView.h"

#include "app/mainwindow/Oru.h"

#include "Pavane/foundation/Localization.h"

#include "platform/ui/SymbolIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QToolButton>

#include <cmath>

namespace lumbra {

// NaN, infinities and negative values mean an unknown amount; 0 is a known one and shows an empty
// bar.
bool CopyProgressView::isIndeterminate(double fraction) { return !std::isfinite(fraction) || fraction < 0; }

QString CopyProgressView::percentText(double fraction) {
    if (isIndeterminate(fraction)) return {};
    // For example 0.125 becomes 12.5 and is rounded to 13.
    const double percent = std::round(fraction * 100.0);  // halves away from zero
    // Keeps the cast below within range. A huge finite fraction may overflow to infinity when
    // multiplied, which the negated comparison also rejects.
    if (!(std::fabs(percent) < 1e15)) return {};
    return pavane::localizedQString("main_window_copy_percent", std::nullopt, {static_cast<long long>(percent)});
}

CopyProgressView::CopyProgressView(CopyProgress progress, std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent), onCancel_(std::move(onCancel)) {
    setObjectName(QStringLiteral("CopyProgressView"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    QFont f = font();
    f.setPixelSize(11);
    verb_ = new QLabel(this);
    verb_->setTextFormat(Qt::PlainText);
    verb_->setFont(f);
    row->addWidget(verb_);
    bar_ = new QProgressBar(this);
    bar_->setTextVisible(false);
    bar_->setFixedSize(64, 6);
    row->addWidget(bar_);
    percent_ = new QLabel(this);
    QFont mono = f;
    percent_->setFont(mono);
    row->addWidget(percent_);
    cancel_ = new QToolButton(this);
    cancel_->setObjectName(QStringLiteral("copyCancel"));
    cancel_->setAutoRaise(true);
    cancel_->setFocusPolicy(Qt::NoFocus);
    cancel_->setAttribute(Qt::WA_Hover, true);
    cancel_->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"));
    // The button's enter and leave events go to the button, not to this view; the filter lets
    // eventFilter() see them and recolour the glyph.
    cancel_->installEventFilter(this);
    row->addWidget(cancel_);
    connect(cancel_, &QToolButton::clicked, this, [this] {
        if (onCancel_) onCancel_();
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Comes last because it writes to the labels, the bar and the cancel button created above.
    setProgress(progress);
}

void CopyProgressView::setProgress(const CopyProgress& progress) {
    // Kept for changeEvent(), which passes this same member back in; the assignment is then to
    // itself.
    progress_ = progress;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Oru::secondaryTextColor());
    verb_->setPalette(p);
    percent_->setPalette(p);
    verb_->setText(QString::fromUtf8(progress.verb.data(), static_cast<qsizetype>(progress.verb.size())));
    if (isIndeterminate(progress.fraction)) {
        // Equal minimum and maximum put a QProgressBar into its busy look, without a value.
        bar_->setRange(0, 0);
        percent_->clear();
        percent_->setVisible(false);
    } else {
        bar_->setRange(0, 1000);
        // The 0 to 1000 range gives steps of a tenth of a percent: 0.4567 becomes 457. Fractions
        // above 1 are capped, so the bar stays full.
        bar_->setValue(static_cast<int>(std::round(std::min(progress.fraction, 1.0) * 1000)));
        percent_->setText(percentText(progress.fraction));
        percent_->setVisible(true);
    }
    setToolTip(QString::fromUtf8(progress.label.data(), static_cast<qsizetype>(progress.label.size())));
    cancel_->setToolTip(pavane::localizedQString("drop_cancel"));
    cancel_->setAccessibleName(pavane::localizedQString("drop_cancel"));
    paintCancel();
}

void CopyProgressView::paintCancel() {
    QColor c = palette().color(QPalette::WindowText);
    // The glyph is drawn at full strength under the pointer and at 0.55 otherwise. The colour is
    // baked into the icon, so each hover or palette change needs a new one.
    if (!hoverCancel_) c.setAlphaF(0.55f);
    cancel_->setIcon(platform::SymbolIcons::icon(QStringLiteral("xmark.circle.fill"), c, 12));
}

bool CopyProgressView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cancel_ && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        hoverCancel_ = event->type() == QEvent::Enter;
        paintCancel();
    }
    // The event is observed, not consumed, so the button still handles its own enter and leave.
    return QWidget::eventFilter(watched, event);
}

// Takes the content as its child, so the content is destroyed with the container; it must not be
// null.
EventBlockingContainer::EventBlockingContainer(QWidget* content, QWidget* parent) : QWidget(parent), content_(content) {
    setObjectName(QStringLiteral("EventBlockingContainer"));
    content_->setParent(this);
    // The first click on an inactive window acts at once: the panel takes clicks without
    // activation anyway; nothing below is transparent for mouse events.
    setAttribute(Qt::WA_NoMousePropagation, true);
}

void EventBlockingContainer::mousePressEvent(QMouseEvent* event) {
    // Counts the presses that reach the container itself, such as those its content ignored. The
    // second press of a double click arrives as a double-click event and is not counted.
    ++absorbedPresses;
    event->accept();
}
void EventBlockingContainer::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void EventBlockingContainer::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void EventBlockingContainer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout is used: the content is stretched over the whole container at each resize.
    content_->setGeometry(rect());
}

void CopyProgressView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A theme set on the panel reaches this view as a palette change: the glyphs follow it.
    if (event->type() == QEvent::PaletteChange) setProgress(progress_);
}

}  // namespace lumbra
