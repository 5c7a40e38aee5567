#pragma once

// The settings window's Shortcuts page: the global shortcut that shows and hides the main window as
// a row of key caps, its recorder, a reset to the default behind a confirmation, and the in-app keys
// of the main window for reference.
//
// - The page records nothing itself: a click on the caps toggles the view model's edit mode, and
//   its key monitor takes the next valid press (PreferenceViewModel). A click on the heading or the
//   page's background, the reset button, the page going away and the window hiding or losing the
//   focus end edit mode.
// - Under the caps: why the last shortcut could not be registered (the previous one stays in
//   effect and is what the caps show).
// - Reset asks first (the list pages' confirmation), leaves edit mode at once, and on the first
//   button stores, writes and registers Super-Shift-F.
// The confirmation is the SettingsServices' it is given (none: a sheet of the key window).
// Main thread; built anew each time the tab is shown.

#include "app/settings/SettingsServices.h"

#include "platform/reactive/Cancellable.h"

#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;

namespace lumbra {

class ButtnCustom;
class ButtnToggle;
class PreferenceViewModel;

class ShortcutsTab : public QWidget {
public:
    explicit ShortcutsTab(PreferenceViewModel& model, QWidget* parent = nullptr, SettingsServices services = {});
    ~ShortcutsTab() override;

    const std::vector<ButtnToggle*>& modifierCaps() const { return modifiers_; }
    ButtnCustom* keyCap() const { return key_; }
    QWidget* capsArea() const { return caps_; }
    QLabel* failureLabel() const { return failure_; }
    QPushButton* resetButton() const { return reset_; }
    void resetToDefault();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCombo();

    PreferenceViewModel& model_;
    SettingsServices services_;
    std::vector<ButtnToggle*> modifiers_;
    ButtnCustom* key_ = nullptr;
    QWidget* caps_ = nullptr;
    QWidget* heading_ = nullptr;
    QLabel* failure_ = nullptr;
    QPushButton* reset_ = nullptr;
    std::vector<platform::AnyCancellable> watch_;
};

}  // namespace lumbra
