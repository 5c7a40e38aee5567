/*
 * Makes and removes the tray icon and routes what the user does with it. A left click goes to the
 * main window's controller, and the menu is filled from the delegate's commands. The handlers
 * capture this controller, which owns the item and refers to the delegate, so the delegate has to
 * outlive it.
 */
#include "app/shell/DockIconController.h"

#include "app/shell/SettingsMenuActions.h"
#include "app/shell/AppDelegate.h"
#include "app/base/Log.h"
#include "app/shell/MainWndController.h"

#include "Pavane/foundation/Localization.h"

#include "platform/core/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StatusItem.h"

namespace lumbra {

DockIconController::DockIconController(AppDelegate& delegate) : appDelegate(delegate) {}

DockIconController::~DockIconController() = default;

QIcon DockIconController::statusItemImage() {
    const auto path = platform::Bundle::main().path("MenuBarAppIcon", "svg");
    return path ? QIcon(QString::fromStdString(*path)) : QIcon();
}

void DockIconController::showStatusItem() {
    // A repeated call keeps the item already there, with its handlers.
    if (menuBarIcon_) return;
    menuBarIcon_ = std::make_unique<platform::StatusItem>();
    menuBarIcon_->setToolTip(QStringLiteral("Lumbra"));
    menuBarIcon_->setLeftClickHandler([this] { menuBarIconClicksAction(); });
    menuBarIcon_->setMenuBuilder([this](platform::Menu& menu) { makeStatusMenu(menu); });
    // A missing image is only logged: the item is still shown, with its click and menu handlers in
    // place.
    if (const QIcon image = statusItemImage(); !image.isNull())
        menuBarIcon_->setIcon(image);
    else
        Log::ui().error("The status item's image \"MenuBarAppIcon\" is missing");
    menuBarIcon_->show();
}

// Clearing the pointer also lets a later showStatusItem() build a new item, and makes
// statusItemGeometry() empty until then.
void DockIconController::removeStatusItem() { menuBarIcon_.reset(); }

void DockIconController::makeStatusMenu(platform::Menu& menu) {
    using Command = SettingsMenuActions::Command;
    SettingsMenuActions& commands = appDelegate.commands();
    for (Command command : {Command::settings, Command::rebuildIndex, Command::checkUpdates, Command::support,
                            Command::requestFeature, Command::whatsNew})
        commands.addCommand(menu, command, true, true);
    menu.addSeparatorItem();
    commands.addCommand(menu, Command::quit, true, true);
}

void DockIconController::menuBarIconClicksAction() {
    appDelegate.mainWnddd().toggleMainWnd("menuBarIconClicksAction(_:)");
}

QRect DockIconController::statusItemGeometry() const {
    return menuBarIcon_ ? menuBarIcon_->geometry() : QRect();
}

}  // namespace lumbra
