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
// Selected wins over hovered; unselected and not hovered has no background. Main thread.

#include "app/base/MainWndMode.h"

#include "Pavane/foundation/Binding.h"
#include "platform/ui/LookSwitch.h"

#include <QAbstractButton>
#include <QWidget>

#include <vector>

namespace lumbra {

class WindowModeButton : public QAbstractButton {
public:
    WindowModeButton(MainWndMode mode, bool isSelected, platform::Look look, QWidget* parent = nullptr);

    MainWndMode mode() const { return mode_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isHovered() const { return hovered_; }
    // The background drawn now: 0 none, else the fill's alpha (for tests of the look rules).
    enum class Background { none, hovered, selected };
    Background background() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    MainWndMode mode_;
    bool selected_;
    bool hovered_ = false;
    platform::Look look_;
};

class WindowModePicker : public QWidget {
public:
    explicit WindowModePicker(pavane::Binding<MainWndMode> wndDisplayMode, QWidget* parent = nullptr,
                              platform::LookSwitch& looks = platform::LookSwitch::shared());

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
