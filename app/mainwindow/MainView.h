#pragma once

// The root of the main window: the block (MainWndBlock) under the recents window view, 1210 pt
// wide and 475 (large) or 270 (compact) high by MainViewModel::wndDisplayMode. A change of the
// mode resizes the block and the panel at once, keeping the panel's top edge, so no transparent
// strip is left (without a compositor it would paint black and take clicks).
// On a screen whose available area is smaller (a small screen, a large scale factor) the panel
// is bounded by it (platform::Window) and the view follows: the grid shows the whole columns that
// fit, the top bar goes on in more lines so every control stays whole, and the panel asks for
// those lines' height on top of its mode's.
//
// Ctrl+1 (compact) and Ctrl+2 (large), main-row digits, exactly Ctrl among Shift, Ctrl, Alt and
// Super, and only while the main panel is the active window: the mode changes and the key goes no
// further (not to the grid, not to the search field). Other combinations pass on.
//
// ThemeViewModel's colorTheme gives the whole panel a light or dark palette; none follows the
// desktop.
//
// The view and the recents view under it work on the models they are given (the shell gives the
// delegate's subsystems' ones). Main thread.

#include "app/mainwindow/RecentsWndView.h"

#include "platform/reactive/CancellableBag.h"
#include "platform/ui/KeyEquivalent.h"

#include <QWidget>

#include <cstdint>
#include <optional>

namespace platform {
struct Event;
enum class EventDisposition;
}  // namespace platform

namespace lumbra {

enum class MainWndMode;
class MainViewModel;
class MainWndBlock;
class RecentsWndView;
class ThemeViewModel;

class MainView : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 1210;
    // 475 for large, 270 for compact.
    static int blockHeight(MainWndMode mode);
    // The height the panel asks for in a mode at a width: the mode's, and the top bar's lines past
    // the first.
    int panelHeight(MainWndMode mode, int width) const;

    // `services.model` is the frame's model; the rest goes to the recents view.
    MainView(RecentsWndView::Services services, ThemeViewModel& themeVm, QWidget* parent = nullptr);

    // The mode a key press asks for: Ctrl (exactly) with the main-row 1 or 2 key; else none.
    // `keyCode` is the physical key (KeyCode values: 18 is 1, 19 is 2).
    static std::optional<MainWndMode> modeForKey(std::optional<std::uint16_t> keyCode, platform::KeyModifiers modifiers);
    // The key reaction: swallows the key when it changed the mode (`panelActive`: the main panel
    // is the active window).
    platform::EventDisposition handleKey(const platform::Event& event, bool panelActive);

    MainWndBlock* block() const { return block_; }
    RecentsWndView* recentsView() const { return recents_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyMode(MainWndMode mode);
    void requestPanelSize();

    MainViewModel& model_;
    ThemeViewModel& themeVm_;
    MainWndBlock* block_ = nullptr;
    RecentsWndView* recents_ = nullptr;
    MainWndMode mode_{};
    platform::CancellableBag bag_;
};

}  // namespace lumbra
