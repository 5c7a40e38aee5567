#include "app/tiles/RenameTextField.h"

#include "platform/dispatch/Dispatch.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTextBlock>

#include <algorithm>

namespace lumbra {

RenameTextField::RenameTextField(const QString& initialText, bool selectBaseNameOnly,
                                 std::function<void(QString)> onCommit, std::function<void()> onCancel, QWidget* parent)
    : QPlainTextEdit(parent), selectBaseNameOnly_(selectBaseNameOnly), onCommit_(std::move(onCommit)),
      onCancel_(std::move(onCancel)) {
    // Names are plain text: no rich text, no line breaks.
    setPlainText(initialText);
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    document()->setDocumentMargin(2);
    resize(defaultSize);
    attemptFocus(0);
}

int RenameTextField::baseNameLength(const QString& name) {
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot (".bashrc") and a final dot leave no extension.
    if (dot <= 0 || dot == name.size() - 1) return name.size();
    return dot;
}

void RenameTextField::attemptFocus(int attempt) {
    if (attempt >= focusAttempts || didFocus_) return;
    QPointer<RenameTextField> weak(this);
    platform::DispatchQueue::main()->async([weak, attempt] {
        if (!weak || weak->didFocus_) return;
        if (!weak->window() || !weak->isVisible()) {
            weak->attemptFocus(attempt + 1);
            return;
        }
        weak->didFocus_ = true;
        weak->setFocus(Qt::OtherFocusReason);
        QTextCursor cursor(weak->document());
        if (const auto resumed = weak->resumedCursor_) {
            const int end = weak->toPlainText().size();
            cursor.setPosition(std::clamp(resumed->first, 0, end));
            cursor.setPosition(std::clamp(resumed->second, 0, end), QTextCursor::KeepAnchor);
        } else if (weak->selectBaseNameOnly_) {
            const int length = baseNameLength(weak->toPlainText());
            cursor.setPosition(0);
            cursor.setPosition(std::max(0, length), QTextCursor::KeepAnchor);
        } else {
            cursor.select(QTextCursor::Document);
        }
        weak->setTextCursor(cursor);
    });
}

void RenameTextField::resume(const QString& text, int anchor, int position) {
    setPlainText(text);
    resumedCursor_ = std::pair{anchor, position};
}

void RenameTextField::commit() {
    if (finished_) return;
    finished_ = true;
    if (onCommit_) onCommit_(toPlainText());
}

void RenameTextField::cancel() {
    if (finished_) return;
    finished_ = true;
    if (onCancel_) onCancel_();
}

void RenameTextField::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        commit();
        event->accept();
        return;
    case Qt::Key_Escape:
        cancel();
        event->accept();
        return;
    default:
        QPlainTextEdit::keyPressEvent(event);
    }
}

void RenameTextField::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    // A menu opened over the field (its own context menu by the Menu key or a right-click, or any
    // popup) takes the keyboard only while it is up and hands it back: the person is still editing,
    // and Undo, Cut or Paste chosen there act on the field. Only the focus really leaving ends it.
    if (event->reason() == Qt::PopupFocusReason) return;
    if (didFocus_) commit();
}

}  // namespace lumbra
