#pragma once

// The main window's display-mode picker: one icon button per MainWndMode (compact, large) in a
// row drawn as one rounded box, the current mode highlighted. It edits the binding it is given
// (the recents window's top bar binds MainViewModel's wndDisplayMode); a click sets the binding to
// the button's mode, also when that mode is already chosen, and nothing else. It shows a changed
// bound value after refresh() (the host calls it when the model publishes).
//
// Two looks, from the platform::LookSwitch it is given (the process's) when the picker is built:
//   material: 1 pt between buttons, 2 pt around; the box a translucent rounded rectangle
//             (radius 8) with a 0.5 pt stroke; buttons 32 × 22, radius 6; selected: the window
//             colour with a soft shadow; hovered: the text colour at 6 %; icon 11 pt.
//   glass:    2 pt between, 3 pt around, a capsule; buttons capsules of 28 × 16 plus 8/5 pt
//             padding; selected: the text colour at 18 %, hovered 8 %; icon 13 pt.
// Selected wins over hovered; unselected and not hovered has no background. A change of the
// selected mode eases in and out over 0.15 s (glass) or 0.12 s (material), at once when the
// appearance reduces motion.
//
// For assistive technologies each button is a checkable push button named "Compact view" or "Large
// view" whose checked and selected states say whether it is the chosen mode (a flip is announced);
// its press action is a click. Main thread.

#include "app/base/MainWndMode.h"

#include "Pavane/foundation/Binding.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/LookSwitch.h"

#include <QAbstractButton>
#include <QWidget>

class QVariantAnimation;

#include <vector>

namespace lumbra {

class WindowModeButton : public QAbstractButton {
public:
    static constexpr int glassEaseMs = 150;
    static constexpr int materialEaseMs = 120;

    WindowModeButton(MainWndMode mode, bool isSelected, platform::Look look, QWidget* parent = nullptr,
                     platform::Appearance& appearance = platform::Appearance::shared());

    MainWndMode mode() const { return mode_; }
    // The button's checked state: only the picker sets it (a click leaves it to the binding).
    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected);
    // How far the selected look is shown, 0 to 1: eased towards isSelected() after a change.
    double selectionLevel() const { return level_; }
    // The running ease (for tests, which step it by hand).
    QVariantAnimation* selectionEase() const { return ease_; }
    bool isHovered() const { return hovered_; }
    // The background drawn now: 0 none, else the fill's alpha (for tests of the look rules).
    enum class Background { none, hovered, selected };
    Background background() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void nextCheckState() override {}

private:
    MainWndMode mode_;
    bool hovered_ = false;
    platform::Look look_;
    platform::Appearance& appearance_;
    double level_;
    QVariantAnimation* ease_;
};

class WindowModePicker : public QWidget {
public:
    explicit WindowModePicker(pavane::Binding<MainWndMode> wndDisplayMode, QWidget* parent = nullptr,
                              platform::LookSwitch& looks = platform::LookSwitch::shared(),
                              platform::Appearance& appearance = platform::Appearance::shared());

    // Shows the bound value again.
    void refresh();
    const std::vector<WindowModeButton*>& buttons() const { return buttons_; }
    platform::Look look() const { return look_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    pavane::Binding<MainWndMode> binding_;
    platform::Look look_;
    std::vector<WindowModeButton*> buttons_;
};

}  // namespace lumbra
