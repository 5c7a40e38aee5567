/*
 * Carries the search text between the field and the model's filter, and moves the keyboard focus
 * between the field and the grid. Edits are written to filterStr, whose publisher writes back only
 * when the field's text differs, so the round trip ends there. The line edit turns Down, Escape
 * and Return into callbacks, and the view answers them by selecting the first item and focusing
 * the grid a turn later. The focused_ flag is kept apart from Qt's own focus and serves the
 * drawing of the ring.
 */
#include "app/mainwindow/SearchFieldView.h"

#include "app/gridstate/SelectionHolder.h"
#include "app/mainwindow/Oru.h"
#include "app/uicommon/AppLanguage.h"
#include "app/viewmodel/MainViewModel.h"
#include "app/viewmodel/RecentsModel.h"

#include "Pavane/foundation/Localization.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/ui/LookSwitch.h"
#include "platform/ui/SymbolIcons.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

namespace lumbra {

namespace {
bool glass(const platform::LookSwitch& look) { return look.look() == platform::Look::glass; }

// Text as one line: every line break (CR, LF, and the Unicode separators) becomes a space.
QString oneLine(QString text) {
    // One character is replaced by one, so the length stays the same and a cursor position stays
    // valid: a, CR, LF, b becomes a, two spaces, b.
    for (QChar& c : text)
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = u' ';
    return text;
}

// The work is dropped if the guard has been destroyed by the time it would run, so closures may
// hold a bare pointer to the guard.
void onNextTurn(QObject* guard, std::function<void()> work) {
    platform::DispatchQueue::main()->async([g = QPointer<QObject>(guard), work = std::move(work)] {
        if (g) work();
    });
}
}  // namespace

// ---- CustomSearchField

CustomSearchField::CustomSearchField(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("CustomSearchField"));
    // The frame and the platform's focus ring are turned off because SearchFieldView paints its
    // own outline and ring around the field.
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

// Only these four modifiers are compared, so a keypad flag does not matter, and they must match
// exactly: Ctrl+A counts, Ctrl+Alt+A does not. Shift is allowed for Z alone, where it means redo.
bool CustomSearchField::isEditingShortcut(const QKeyEvent& event) {
    const auto mods = event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    switch (event.key()) {
    case Qt::Key_A:
    case Qt::Key_C:
    case Qt::Key_V:
    case Qt::Key_X: return mods == Qt::ControlModifier;
    case Qt::Key_Z: return mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier);
    default: return false;
    }
}

bool CustomSearchField::event(QEvent* e) {
    // The editing shortcuts belong to the field even where the application binds the same keys.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (isEditingShortcut(*key) || key->key() == Qt::Key_Escape || key->key() == Qt::Key_Down ||
            key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Accepting the override makes Qt deliver the key as an ordinary press instead of
            // firing a shortcut. The keys named here must therefore be the ones keyPressEvent()
            // handles.
            e->accept();
            return true;
        }
    }
    return QLineEdit::event(e);
}

void CustomSearchField::keyPressEvent(QKeyEvent* event) {
    if (isEditingShortcut(*event)) {
        const bool shift = event->modifiers() & Qt::ShiftModifier;
        switch (event->key()) {
        case Qt::Key_A: selectAll(); break;
        case Qt::Key_C: copy(); break;
        case Qt::Key_V: paste(); break;
        case Qt::Key_X: cut(); break;
        case Qt::Key_Z:
            if (shift)
                redo();
            else
                undo();
            break;
        default: break;
        }
        event->accept();
        return;
    }
    // These keys are consumed even when no callback is set, and with whatever modifiers. Return
    // does not reach QLineEdit, so its returnPressed signal is not sent; onReturn takes its place.
    switch (event->key()) {
    case Qt::Key_Down:
        event->accept();
        if (onDown) onDown();
        return;
    case Qt::Key_Escape:
        event->accept();
        if (onEscape) onEscape();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        if (onReturn) onReturn();
        return;
    default: QLineEdit::keyPressEvent(event);
    }
}

// The flag makes the callback report changes only: a second focus-in without a focus-out between
// them is not passed on. focusOutEvent() mirrors this.
void CustomSearchField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (!isEditing) {
        isEditing = true;
        if (onFocusChange) onFocusChange(true);
    }
}

void CustomSearchField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (isEditing) {
        isEditing = false;
        if (onFocusChange) onFocusChange(false);
    }
}

// ---- SearchFieldView

SearchFieldView::SearchFieldView(RecentsModel& model, MainViewModel& mainModel, SelectionHolder& selection,
                                 QWidget* parent, platform::LookSwitch& look, platform::Appearance& appearance)
    : QWidget(parent), model_(model), mainModel_(mainModel), selection_(selection), look_(look) {
    setObjectName(QStringLiteral("SearchFieldView"));
    auto* row = new QHBoxLayout(this);
    row->setSpacing(6);
    auto* magnifier = new QLabel(this);
    magnifier->setObjectName(QStringLiteral("searchMagnifier"));
    magnifier_ = magnifier;
    row->addWidget(magnifier);
    field_ = new CustomSearchField(this);
    field_->setText(QString::fromStdString(model_.filterStr.get()));
    row->addWidget(field_);
    clear_ = new QToolButton(this);
    clear_->setObjectName(QStringLiteral("clearSearch"));
    clear_->setAutoRaise(true);
    // A click on the button leaves the keyboard focus where it is.
    clear_->setFocusPolicy(Qt::NoFocus);
    clear_->setFixedWidth(14);
    clear_->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"));
    row->addWidget(clear_);
    connect(clear_, &QToolButton::clicked, this, [this] { clearSearch(); });

    // textEdited is sent for the user's edits and not for setText(), so the texts set from code do
    // not come back through here.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& t) { textEdited(t); });
    // The value travels with the closure, so a quick loss and return of focus are applied in order
    // and the later one stands.
    field_->onFocusChange = [this](bool focused) {
        onNextTurn(this, [this, focused] { setFocused(focused); });
    };
    field_->onDown = [this] { scheduleGridFocus(); };
    // The field is emptied first, so the model's announcement finds equal texts and only has the
    // clear button to hide.
    field_->onEscape = [this] {
        field_->setText(QString());
        model_.filterStr.set(std::string());
        scheduleGridFocus();
    };
    field_->onReturn = [this] {
        model_.filterStr.set(field_->text().toStdString());
        field_->clearFocus();
        // clearFocus() also reports the loss, but a turn later; setting it here removes the ring
        // at once, and the late report then changes nothing.
        setFocused(false);
        scheduleGridFocus();
    };

    // The model's text (set elsewhere: the typed-key path, a clear) and the focus requests.
    bag_.insert(model_.filterStr.publisher().sink([this](const std::string& text) {
        const QString q = QString::fromStdString(text);
        if (field_->text() != q) {
            field_->setText(q);
            if (field_->hasFocus()) field_->setCursorPosition(static_cast<int>(field_->text().size()));
        }
        clear_->setVisible(!text.empty());
        clear_->setEnabled(!text.empty());
    }));
    bool first = true;
    // The value itself carries no meaning here: each announcement after the first is a request for
    // focus.
    bag_.insert(model_.focusStateHack.publisher().sink([this, first](const bool&) mutable {
        if (std::exchange(first, false)) return;
        focusFromTyping();
    }));

    applyLook();
    connect(&look_, &platform::LookSwitch::lookChanged, this, [this] { applyLook(); });
    // The placeholder's colour and the localized texts are copied into the widgets, so each source
    // that can change them has to run applyPlaceholder() again.
    connect(&oruColors(), &Oru::changed, this, [this] { applyPlaceholder(); });
    connect(&appearance, &platform::Appearance::colorSchemeChanged, this,
            [this] { applyPlaceholder(); });
    observesAppLanguage(this, [this] { applyPlaceholder(); });
}

// Sets the sizes and tints the icons for the current look; the icons are finished pictures, so a
// colour change means making them again. The field with its margins asks for 4 + 24 + 4 = 32
// pixels of height in the glass look and 30 otherwise. The casts rely on the layout and label
// types made in the constructor.
void SearchFieldView::applyLook() {
    auto* row = static_cast<QHBoxLayout*>(layout());
    const QColor secondary = Oru::secondaryTextColor();
    if (glass(look_)) {
        row->setContentsMargins(12, 4, 10, 4);
        magnifier_->setVisible(true);
        static_cast<QLabel*>(magnifier_)->setPixmap(platform::SymbolIcons::image(QStringLiteral("magnifyingglass"), 13, secondary));
        field_->setFixedSize(130, 24);
    } else {
        row->setContentsMargins(10, 4, 8, 4);
        magnifier_->setVisible(true);
        static_cast<QLabel*>(magnifier_)->setPixmap(platform::SymbolIcons::image(QStringLiteral("magnifyingglass"), 12, secondary));
        field_->setFixedSize(130, 22);
    }
    clear_->setIcon(platform::SymbolIcons::icon(QStringLiteral("xmark.circle.fill"), secondary, 13));
    clear_->setVisible(!model_.filterStr.get().empty());
    applyPlaceholder();
    update();
}

void SearchFieldView::applyPlaceholder() {
    field_->setPlaceholderText(pavane::localizedQString("main_window_search"));
    field_->setAccessibleName(pavane::localizedQString("main_window_search"));
    clear_->setAccessibleName(pavane::localizedQString("main_window_clear_search"));
    clear_->setToolTip(pavane::localizedQString("main_window_clear_search"));
    QPalette p = field_->palette();
    // The other branch takes the colour from this view and not from the field, whose palette may
    // still hold the fixed light colour of an earlier call.
    if (Oru::isLightAppearance())
        p.setColor(QPalette::PlaceholderText, QColor(110, 110, 103));
    else
        p.setColor(QPalette::PlaceholderText, palette().color(QPalette::PlaceholderText));
    // A transparent base lets the rounded fill painted by the view show through the field.
    p.setColor(QPalette::Base, Qt::transparent);
    field_->setPalette(p);
}

void SearchFieldView::textEdited(const QString& text) {
    const QString line = oneLine(text);
    if (line != text) {
        // setText() would leave the cursor at the end; the replaced text has the same length, so
        // the old position still fits.
        const int cursor = field_->cursorPosition();
        field_->setText(line);
        field_->setCursorPosition(cursor);
    }
    model_.filterStr.set(line.toStdString());
}

void SearchFieldView::clearSearch() {
    model_.filterStr.set(std::string());
    field_->setText(QString());
    // Shows the ring at once; the field's own report comes a turn later and finds nothing to
    // change.
    setFocused(true);
    field_->setFocus(Qt::OtherFocusReason);
}

void SearchFieldView::focusFromTyping() {
    setFocused(true);
    field_->setFocus(Qt::OtherFocusReason);
    // Text still selected would be replaced by the next key. With the selection dropped and the
    // cursor at the end, "ab" followed by c gives "abc" and not "c".
    onNextTurn(this, [this] {
        field_->deselect();
        field_->setCursorPosition(static_cast<int>(field_->text().size()));
    });
}

void SearchFieldView::setFocused(bool focused) {
    if (focused_ == focused) return;
    focused_ = focused;
    update();
}

// Waiting a turn lets the field finish its key event before the focus leaves it.
void SearchFieldView::scheduleGridFocus() {
    onNextTurn(this, [this] { focusGrid(); });
}

// Searches depth first and returns the first match in child order, or null. The class is matched
// by its name as text, so renaming it would make the search fail silently and leave focusGrid() to
// its fallback.
QWidget* SearchFieldView::findCollectionView(QWidget* root) {
    if (!root) return nullptr;
    if (root->inherits("platform::CollectionView")) return root;
    for (QObject* child : root->children())
        if (auto* w = qobject_cast<QWidget*>(child))
            if (QWidget* found = findCollectionView(w)) return found;
    return nullptr;
}

// An empty list skips the scroll and the selection, but the focus still moves.
void SearchFieldView::focusGrid() {
    const auto& displayed = model_.recentsDisplayed();
    if (!displayed.empty()) {
        mainModel_.lbAction.send(LBCAction::ScrollToTop());
        // Read again because the subscribers of the action just sent could have changed the list.
        const auto& list = model_.recentsDisplayed();
        if (!list.empty()) {
            const std::set<platform::URL> first{list.front()};
            // When the first item is already the whole selection, it is not set again.
            if (selection_.selection.get() != first) selection_.setSelection(first);
        }
    }
    // Null while the application is inactive; the view's own window is searched then.
    QWidget* window = QApplication::activeWindow();
    if (!window) window = this->window();
    if (QWidget* grid = findCollectionView(window)) {
        grid->setFocus(Qt::OtherFocusReason);
        return;
    }
    // With no grid widget found, the request goes out as an action instead.
    mainModel_.lbAction.send(LBCAction::MakeFirstResponder());
}

void SearchFieldView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The inset of 2 leaves room for the ring. Its path lies 1 further in, so a pen 4 wide reaches
    // to 3 - 2 = 1 pixel from the edge, and one 3 wide to 1.5. A radius of half the height gives
    // round ends.
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    const double radius = r.height() / 2;
    QColor fill = palette().color(QPalette::Base);
    fill.setAlphaF(glass(look_) ? 0.45f : 0.85f);
    QColor stroke = palette().color(QPalette::WindowText);
    stroke.setAlphaF(0.12f);
    p.setPen(QPen(stroke, 0.5));
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
    if (focused_) {
        QColor ring = Oru::accentColor();
        if (!glass(look_)) ring.setAlphaF(0.5f);
        p.setPen(QPen(ring, glass(look_) ? 3 : 4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius, radius);
    }
}

// applyLook() sets the palette of the field and not of this view, so it does not bring this event
// back.
void SearchFieldView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A theme set on the panel reaches this view as a palette change: the glyphs follow it.
    if (event->type() == QEvent::PaletteChange) applyLook();
}

}  // namespace lumbra
