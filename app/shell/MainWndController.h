#pragma once

// Decides when the main window, the floating panel, is shown and hidden. Every request carries the
// caller's reason, which is logged on the lifecycle logger.
//
// Showing brings the application forward, ends a pending grid burst, and installs two monitors
// while the window is up: a click outside the application hides it (X11; elsewhere the panel hides
// on deactivation instead), and Ctrl+R anywhere in the application runs the rebuild-index command.
// Resigning active or switching desktops hides it too, except within 0.6 s of a show and while a
// file is renamed inline. Before the onboarding has been passed, show and hide open the onboarding
// window instead. 0.8 s after a show the review-prompt service is made (on the dispatch clock).
// Main thread only.

#include "app/grid/AutomaticScroller.h"
#include "app/gridstate/SelectionHolder.h"

#include "platform/core/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/EventMonitor.h"

#include <functional>
#include <memory>
#include <string>

namespace lumbra {

class AppDelegate;

class MainWndController {
public:
    static constexpr double showGraceSeconds = 0.6;
    static constexpr double reviewPromptDelaySeconds = 0.8;

    // `selection` is the grid's, whose inline rename holds the window up (the delegate gives its
    // subsystems' one).
    explicit MainWndController(AppDelegate& appDelegate, SelectionHolder& selection = SelectionHolder::shared());
    ~MainWndController();
    MainWndController(const MainWndController&) = delete;
    MainWndController& operator=(const MainWndController&) = delete;

    // Hides when the panel is visible, else shows (the panel's visibility decides, not appShown).
    void toggleMainWnd(const std::string& reason);
    void showMainWnd(const std::string& reason);
    // "dockReopen" only takes the panel away; any other reason hides the application.
    void hideMainWnd(const std::string& reason);
    // Hides a visible panel because another window of the application comes up, without hiding
    // the application.
    void hideMainWndForOwnWindow(const std::string& reason);
    // Auto-hide when the application stops being active (only once the onboarding is passed).
    void handleResignActive(const std::string& reason);
    // The desktop switched to another workspace: the handler of the shared workspace's
    // active-space notification, registered for the controller's lifetime (X11 only; Wayland
    // tells clients nothing of workspace switches).
    void activeSpaceDidChange();

    // The monitors' handlers, also for tests: a mouse press outside the application, and a key
    // press inside it (swallowed when it is the rebuild shortcut).
    void handleGlobalMouseDown(const platform::Event& event);
    platform::EventDisposition handleLocalKeyDown(const platform::Event& event);

    // What Ctrl+R runs while the window is shown: the rebuild-index command with its confirmation,
    // installed by the application's commands. Without one the key passes on.
    std::function<void()> rebuildIndexCommand;

    // What a show makes sure of 0.8 s later, once the panel has settled: that the review-prompt
    // service exists (ReviewPromptService::shared() by default).
    std::function<void()> makeReviewPromptService;

    // Whether the panel was last shown rather than hidden; set by show and hide only.
    bool appShown() const { return appShown_; }
    // The application was hidden as a whole (the panel with it).
    void applicationHidden();

    AppDelegate& appDelegate;
    platform::Date lastShowAt = platform::Date::distantPast();
    AutomaticScroller automaticScroller{300};
    std::unique_ptr<platform::EventMonitor> globalMouseMonitor;
    std::unique_ptr<platform::EventMonitor> localKeyMonitor;

private:
    SelectionHolder& selection_;
    platform::NotificationCenter::ObserverToken activeSpaceObserver_;
    bool appShown_ = false;
    // Held weakly by the show's delayed blocks.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    // What every hide does: tells the closing, runs hideWindows, then leaves the shown state.
    void tearDown(const std::function<void()>& hideWindows);

    void setupGlobalMouseMonitor();
    void setupLocalKeyMonitor();
    void bringOwnWindowsToFront();
    void removeMonitors();
    bool withinShowGrace() const;
};

}  // namespace lumbra
