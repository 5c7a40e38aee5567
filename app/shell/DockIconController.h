#pragma once

// Owns the tray icon (status item). A left click toggles the main window; a right click opens the
// status menu, built anew each time in the current language with the application's commands
// (SettingsMenuActions).

#include <QIcon>
#include <QRect>

#include <memory>

namespace platform {
class Menu;
class StatusItem;
}  // namespace platform

namespace lumbra {

class AppDelegate;

class DockIconController {
public:
    explicit DockIconController(AppDelegate& appDelegate);
    ~DockIconController();
    DockIconController(const DockIconController&) = delete;
    DockIconController& operator=(const DockIconController&) = delete;

    // The status item's image (an SVG of the application's resources); a null icon when it is
    // missing. Safe on any thread once the application object exists: making it loads the
    // toolkit's SVG icon engine, which start-up does on a thread while the application is set up.
    static QIcon statusItemImage();
    // Creates the status item when there is none.
    void showStatusItem();
    // Removes the status item when there is one.
    void removeStatusItem();
    // Fills the (empty) status menu.
    void makeStatusMenu(platform::Menu& menu);
    // The status item's left click.
    void menuBarIconClicksAction();

    platform::StatusItem* menuBarIcon() const { return menuBarIcon_.get(); }
    // Where the icon sits on screen; empty without an icon or when the tray does not tell.
    QRect statusItemGeometry() const;

    AppDelegate& appDelegate;

private:
    std::unique_ptr<platform::StatusItem> menuBarIcon_;
};

}  // namespace lumbra
