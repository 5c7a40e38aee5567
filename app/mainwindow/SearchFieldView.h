#pragma once

// The search field of the top bar. It edits RecentsModel::filterStr (every edit is written at
// once; the model searches) and moves the keyboard focus between itself and the grid:
// - Down, Escape and Return hand the focus to the grid on the next main-queue turn (focusGrid):
//   the grid scrolls to the top and selects its first item. Escape first empties the text;
//   Return writes the text again and ends editing.
// - A key typed elsewhere in the window that the model appended to filterStr flips
//   focusStateHack: the field takes the focus with the caret after the whole text.
// - Pasted line breaks become spaces, so the text stays one line.
//
// CustomSearchField is the line edit; it handles Ctrl+A/C/V/X/Z and Ctrl+Shift+Z itself (before
// any application shortcut) and reports focus changes. The view draws the look (material: a
// rounded field with a focus ring; glass: a capsule with a magnifier and a clear button), following
// the look switch and the appearance it is given (the process's by default). Main thread.

#include "platform/reactive/CancellableBag.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/LookSwitch.h"

#include <QLineEdit>
#include <QWidget>

#include <functional>

class QToolButton;

namespace lumbra {

class MainViewModel;
class RecentsModel;
class SelectionHolder;

class CustomSearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit CustomSearchField(QWidget* parent = nullptr);

    std::function<void(bool)> onFocusChange;
    bool isEditing = false;
    // Run for Down, Escape, Return (after the field's own handling).
    std::function<void()> onDown, onEscape, onReturn;

    // Whether the editing shortcut of `event` is one the field handles itself.
    static bool isEditingShortcut(const QKeyEvent& event);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

class SearchFieldView : public QWidget {
    Q_OBJECT
public:
    SearchFieldView(RecentsModel& model, MainViewModel& mainModel, SelectionHolder& selection,
                    QWidget* parent = nullptr, platform::LookSwitch& look = platform::LookSwitch::shared(),
                    platform::Appearance& appearance = platform::Appearance::shared());

    CustomSearchField* field() const { return field_; }
    QToolButton* clearButton() const { return clear_; }
    bool isSearchFieldFocused() const { return focused_; }

    // Empties the text and keeps (or takes) the focus.
    void clearSearch();
    // The grid's turn: scroll to the top, select the first item unless it alone is selected
    // already, focus the grid (or ask the grid to take the focus when none is found).
    void focusGrid();
    // The first grid widget inside `root`, depth first; none without one.
    static QWidget* findCollectionView(QWidget* root);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void scheduleGridFocus();
    void focusFromTyping();
    void setFocused(bool focused);
    void applyLook();
    void applyPlaceholder();
    void textEdited(const QString& text);

    RecentsModel& model_;
    MainViewModel& mainModel_;
    SelectionHolder& selection_;
    platform::LookSwitch& look_;
    CustomSearchField* field_ = nullptr;
    QToolButton* clear_ = nullptr;
    QWidget* magnifier_ = nullptr;
    bool focused_ = false;
    platform::CancellableBag bag_;
};

}  // namespace lumbra
