/*
 * Lays out one row of warning glyph, message label, paw glyph, report button and close button, and
 * hands clicks to the two callbacks it was given. The constructor builds the widgets once;
 * retitle() then fills in whatever depends on language or colour, and runs again on a language or
 * palette change. It ends by storing the whole line in fullText_, from which elide() derives the
 * visible text for the present width, also on each resize.
 */
#include "app/mainwindow/ErrorBanner.h"

#include "app/mainwindow/Oru.h"
#include "app/uicommon/AppLanguage.h"

#include "Pavane/foundation/Localization.h"

#include "platform/ui/Pasteboard.h"
#include "platform/ui/SymbolIcons.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace lumbra {

ErrorBanner::ErrorBanner(LBErrorBanner banner, std::function<void()> onReport, std::function<void()> onDismiss,
                         QWidget* parent)
    : QWidget(parent), banner_(std::move(banner)), onReport_(std::move(onReport)), onDismiss_(std::move(onDismiss)) {
    setObjectName(QStringLiteral("ErrorBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    glyph_ = new QLabel(this);
    row->addWidget(glyph_);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("errorBannerText"));
    text_->setTextFormat(Qt::PlainText);
    // With wrapping off, a QLabel's minimum size hint is the width of its text. The explicit
    // minimum of 40 replaces that hint, so a long message can shrink and be cut instead of forcing
    // the banner wider.
    text_->setWordWrap(false);
    text_->setMinimumWidth(40);
    text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QFont f = text_->font();
    f.setPixelSize(12);
    text_->setFont(f);
    row->addWidget(text_, 1);
    paw_ = new QLabel(this);
    paw_->setAccessibleName(QString());
    row->addWidget(paw_);
    report_ = new QPushButton(this);
    report_->setObjectName(QStringLiteral("errorReport"));
    report_->setFocusPolicy(Qt::NoFocus);
    QFont small = report_->font();
    small.setPixelSize(11);
    report_->setFont(small);
    row->addWidget(report_);
    dismiss_ = new QToolButton(this);
    dismiss_->setObjectName(QStringLiteral("errorDismiss"));
    dismiss_->setAutoRaise(true);
    dismiss_->setFocusPolicy(Qt::NoFocus);
    dismiss_->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"));
    row->addWidget(dismiss_);
    connect(report_, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so without a callback the click has no effect.
        if (onReport_) onReport_();
    });
    connect(dismiss_, &QToolButton::clicked, this, [this] {
        if (onDismiss_) onDismiss_();
    });
    // Comes after the children are created, since retitle() uses them without null checks.
    retitle();
    observesAppLanguage(this, [this] { retitle(); });
}

// Replaces characters one for one, so the length stays the same: a carriage return followed by a
// line feed becomes two spaces.
QString ErrorBanner::displayMessage(const std::string& message) {
    QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
    for (QChar& c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    return text;
}

QColor ErrorBanner::glyphColor(bool dark) {
    return dark ? QColor::fromRgbF(1.0f, 0.84f, 0.04f) : QColor::fromRgbF(0.627f, 0.376f, 0.0f);
}

void ErrorBanner::retitle() {
    const bool dark = !Oru::isLightAppearance();
    // The colours are drawn into the images, so a new palette needs new images, not just a
    // repaint.
    glyph_->setPixmap(platform::SymbolIcons::image(QStringLiteral("exclamationmark.triangle.fill"), 12, glyphColor(dark)));
    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.55f);
    paw_->setPixmap(platform::SymbolIcons::image(QStringLiteral("pawprint.fill"), 12, secondary));
    dismiss_->setIcon(platform::SymbolIcons::icon(QStringLiteral("xmark"), secondary, 10));
    report_->setText(pavane::localizedQString("error_report_bug"));
    dismiss_->setToolTip(pavane::localizedQString("other_hide"));
    dismiss_->setAccessibleName(pavane::localizedQString("other_hide"));
    fullText_ = pavane::localizedQString("error_banner_label") + QStringLiteral(" · ") + displayMessage(banner_.message);
    text_->setToolTip(QString::fromUtf8(banner_.message.data(), static_cast<qsizetype>(banner_.message.size())));
    text_->setAccessibleName(fullText_);
    elide();
}

// Cuts from fullText_, not from the label's present text: a banner that was narrowed and then
// widened gets its lost characters back.
void ErrorBanner::elide() {
    const int w = std::max(0, text_->width());
    text_->setText(text_->fontMetrics().elidedText(fullText_, Qt::ElideRight, w));
}

void ErrorBanner::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elide();
}

void ErrorBanner::copyMessage() const {
    // Takes the stored message, not fullText_, so neither the leading label, an ellipsis nor
    // replaced line breaks are copied.
    platform::Pasteboard::general().clearContents();
    platform::Pasteboard::general().setString(banner_.message);
}

void ErrorBanner::contextMenuEvent(QContextMenuEvent* event) {
    // On the heap, watched: an error arriving while the menu is open replaces this banner, whose
    // deletion inside the menu's loop takes its child menu with it.
    QPointer<QMenu> menu = new QMenu(this);
    menu->addAction(pavane::localizedQString("main_window_context_copy"), this, [this] { copyMessage(); });
    menu->addAction(pavane::localizedQString("other_hide"), this, [this] {
        if (onDismiss_) onDismiss_();
    });
    // exec() runs a nested event loop, after which this banner may be gone, so only the local
    // pointer is used from here on. If the menu went with the banner the pointer is null, and
    // deleting null does nothing.
    menu->exec(event->globalPos());
    delete menu.data();
}

void ErrorBanner::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A theme set on the panel reaches this view as a palette change: the glyphs follow it.
    if (event->type() == QEvent::PaletteChange) retitle();
}

}  // namespace lumbra
