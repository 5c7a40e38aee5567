#pragma once

// The recorder of the global shortcut that shows and hides the main window. At rest it shows the
// stored shortcut as key caps; clicked, it records: it shows the modifier keys being held and takes
// the next valid key press as the new shortcut, stores it and registers it at once. Escape, the
// clear button or the context menu's cancel leave recording without a change; the context menu
// also resets to the default (Super-Shift-F).
//
// A valid shortcut is a shortcut key held with Ctrl, Alt or Super (Shift may come too): a bare key
// or one with Shift alone would take that typing away from every other application, so such
// presses are not taken and the field keeps recording. When the system refuses the new shortcut
// (another application holds it, or there are no global shortcuts on this display server), the
// previous one stays registered and stored, the field shows it again and tells the user why.

#include "app/base/Config.h"
#include "app/base/KeyCombo.h"

#include "Pavane/foundation/CoalescedRefresh.h"

#include "platform/core/Result.h"
#include "platform/reactive/Cancellable.h"
#include "platform/reactive/ObservableObject.h"
#include "platform/reactive/Published.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QHBoxLayout;
class QVariantAnimation;

namespace lumbra {

class HotKeyFieldViewModel : public platform::ObservableObject {
public:
    // One keyboard event as the recorder sees it.
    struct KeyInput {
        std::optional<uint16_t> keyCode;  // the physical key's (macOS) code; none for unknown keys
        int qtModifiers = 0;              // Qt::KeyboardModifiers as an int
        bool flagsChanged = false;        // a modifier key alone went down or up
    };

    static constexpr uint16_t escapeKeyCode = 53;
    static constexpr uint16_t spaceKeyCode = 49;

    // Registers the stored shortcut with the system.
    using Registrar = std::function<platform::Result<void>()>;

    // Shows the shortcut stored in `config`, or the default when it does not decode, and stores a
    // new one there. `registrar` registers what is stored; none: GlobalHotkeys::registerFromConfig().
    explicit HotKeyFieldViewModel(Config& config = Config::shared(), Registrar registrar = {});

    platform::Published<bool> shiftPressed{this, false};
    platform::Published<bool> ctrlPressed{this, false};
    platform::Published<bool> optPressed{this, false};
    platform::Published<bool> cmdPressed{this, false};
    platform::Published<KeyCombo> keyCombo{this, KeyCombo::defaultCombo()};
    platform::Published<bool> editModeEnabled{this, false};
    // Why the last recorded shortcut could not be registered; empty after a success.
    platform::Published<std::string> registrationFailure{this, std::string()};

    // True when the event was consumed (a valid shortcut or Escape while recording).
    bool handle(const KeyInput& event);
    // Stores and registers Super-Shift-F and leaves recording.
    void resetToDefault();

    // The key code of a press (given as code and Qt modifiers, or as the key event) that may become
    // the shortcut: a shortcut key with Ctrl, Alt or Super held; else nothing.
    static std::optional<uint16_t> acceptedKeyCode(uint16_t keyCode, int qtModifiers);
    static std::optional<uint16_t> acceptedKeyCode(const QKeyEvent& event);
    // The words a screen reader says for the shortcut ("Shift Super F"; KeyCombo::spokenText).
    static std::string spokenDescription(const KeyCombo& combo);

private:
    void storeAndRegister(const KeyCombo& combo);
    Config& config_;
    Registrar registrar_;
};

// The field shows the shortcut's text in one label ("Shift+Super+F", the held keys while recording),
// made once and rebound in one refresh per burst of model changes.
class HotkeyField : public QWidget {
public:
    // The model is the host's and must outlive the field.
    explicit HotkeyField(HotKeyFieldViewModel& model, QWidget* parent = nullptr);
    ~HotkeyField() override;

    HotKeyFieldViewModel& model;

    // The shortcut's text shown now ("Shift+Super+F"; the held keys while recording), or the
    // recording hint, for tests and accessibility.
    QString shownText() const;
    QString message() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void refresh();
    bool feed(QKeyEvent* event, bool release);

    QHBoxLayout* caps_ = nullptr;
    QLabel* keyCap_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* message_ = nullptr;
    QWidget* clear_ = nullptr;
    QWidget* row_ = nullptr;
    std::vector<platform::AnyCancellable> watch_;
    double pulse_ = 1.0;
    QVariantAnimation* pulseAnim_ = nullptr;
    pavane::CoalescedRefresh refresh_{this, [this] { refresh(); }};
};

}  // namespace lumbra
