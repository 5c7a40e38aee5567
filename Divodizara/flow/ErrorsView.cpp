/*
 * Builds the error line and its popup, and keeps both in step with the view model. A change in the
 * model queues a refresh on the main queue, which reads the current error again and either hides
 * the whole view or rewrites the label, tooltip and any open detail text. Clicks go the other way:
 * they toggle the popup, copy the detail text, or clear the error in both the pool and the model.
 */
#include "Divodizara/flow/ErrorsView.h"

#include "Divodizara/core/Character.h"
#include "Divodizara/core/Errors.h"
#include "Divodizara/flow/Pool.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Pasteboard.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace divodizara {

namespace {
// The label renders rich text, so a description containing "a<b" has to be escaped or part of it
// would be parsed as markup.
QString htmlEscaped(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped(); }

ErrorsView::TextLookup& installedTexts() {
    static ErrorsView::TextLookup lookup;
    return lookup;
}
}  // namespace

void ErrorsView::installTexts(TextLookup lookup) { installedTexts() = std::move(lookup); }

QString ErrorsView::text(std::string_view key) {
    // An empty std::function tests false, so the key itself is shown until a lookup is installed.
    if (const auto& lookup = installedTexts()) return lookup(key);
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

ErrorsView::ErrorsView(std::shared_ptr<ErrorsViewModel> model, QWidget* parent) : QWidget(parent), model_(std::move(model)) {
    setObjectName("ErrorsView");
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet("#ErrorsView { border: 1px solid red; border-radius: 5px; }");

    auto* row = new QHBoxLayout(this);
    errorButton_ = new QPushButton(this);
    errorButton_->setFlat(true);
    errorLabel_ = new QLabel(errorButton_);
    errorLabel_->setTextFormat(Qt::RichText);
    // The label covers the button; without this it could take the clicks meant for the button
    // beneath it.
    errorLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* labelLayout = new QHBoxLayout(errorButton_);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    labelLayout->addWidget(errorLabel_);
    dismissButton_ = new QPushButton(text("Dismiss"), this);
    row->addWidget(errorButton_);
    row->addWidget(dismissButton_);

    popover_ = new QFrame(this, Qt::Popup);
    auto* popoverLayout = new QVBoxLayout(popover_);
    auto* scroll = new QScrollArea(popover_);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidgetResizable(true);
    scroll->setMaximumSize(900, 500);
    detailButton_ = new QPushButton(scroll);
    detailButton_->setFlat(true);
    detailButton_->setStyleSheet("text-align: left; padding: 8px;");
    scroll->setWidget(detailButton_);
    popoverLayout->addWidget(scroll, 0, Qt::AlignCenter);

    connect(errorButton_, &QPushButton::clicked, this, [this] { setPresented(!isPresented_); });
    connect(detailButton_, &QPushButton::clicked, this, [this] {
        auto& pasteboard = platform::Pasteboard::general();
        pasteboard.clearContents();
        pasteboard.setString(detailText().toStdString());
    });
    connect(dismissButton_, &QPushButton::clicked, this, [this] {
        // Clearing the pool sends nothing, so the model has to be reset as well, and that reset
        // triggers the refresh that hides this view. Clearing only the model would let a view made
        // later start from the dismissed error.
        model_->pool()->clearRecent();
        model_->recentError = nullptr;
    });

    // The model announces before it changes: redraw once the change is made.
    QPointer<ErrorsView> guard(this);
    subscription_ = model_->objectWillChange.sink([guard](const platform::Void&) {
        // The block may run after the view is destroyed; the guard is then null and the refresh is
        // skipped.
        platform::DispatchQueue::main()->async([guard] {
            if (guard) guard->refresh();
        });
    });
    refresh();
}

ErrorsView::~ErrorsView() = default;

QString ErrorsView::detailText() const {
    auto error = model_->recentError.get();
    return error ? QString::fromStdString(detailedDescription_MultiLine(*error)) : QString();
}

void ErrorsView::setPresented(bool presented) {
    // A request to present is dropped when there is no error, so the popup never opens empty.
    isPresented_ = presented && model_->recentError.get();
    if (isPresented_) {
        detailButton_->setText(detailText());
        popover_->adjustSize();
        popover_->move(errorButton_->mapToGlobal(QPoint(0, errorButton_->height())));
        popover_->show();
    } else {
        popover_->hide();
    }
}

void ErrorsView::refresh() {
    auto error = model_->recentError.get();
    if (!error) {
        // The popup is a window of its own, so it is closed explicitly along with the line.
        setPresented(false);
        setToolTip({});
        hide();
        return;
    }
    const std::string description = error->localizedDescription();
    const bool isShort = characterBoundaries(description).size() <= 100;  // one offset per character, plus the end
    const QString shown = isShort ? htmlEscaped(description) : htmlEscaped(model_->shortDescription()) + "...";
    errorLabel_->setText("<span style=\"color:red; font-weight:bold\">" + text("Error: ").toHtmlEscaped() + "</span>" + shown +
                         " <span style=\"font-weight:100\">" + text("^").toHtmlEscaped() + "</span>");
    // The button has no text of its own and its size hint ignores the label inside, so the label's
    // size is imposed as the minimum.
    errorButton_->setMinimumSize(errorLabel_->sizeHint());
    setToolTip(QString::fromStdString(description));
    // A newer error can arrive while the popup is open; its text must follow, since a click copies
    // the current error's details.
    if (isPresented_) detailButton_->setText(detailText());
    show();
}

// With a null parent the caller owns the returned view; otherwise Qt deletes it with the parent.
ErrorsView* Vodu::errorView(const Pool& pool, QWidget* parent) {
    auto* view = new ErrorsView(ErrorsViewModel::make(pool.errorPool()), parent);
    view->setPresented(false);
    return view;
}

}  // namespace divodizara
