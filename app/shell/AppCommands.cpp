#include "app/shell/AppCommands.h"

#include "app/shell/AboutView.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AppLanguage.h"
#include "app/shell/AppUpdater.h"
#include "app/base/Config.h"
#include "app/base/Log.h"
#include "app/shell/MainWndController.h"
#include "app/shell/RebuildIndexCommand.h"
#include "app/shell/SupportMail.h"

#include "Divodizara/system/BundleInfo.h"
#include "Pavane/foundation/Localization.h"

#include "platform/core/Bundle.h"
#include "platform/core/URL.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/reactive/Cancellable.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/SymbolIcons.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QToolButton>

#include <memory>

namespace lumbra {

namespace {

struct Seams {
    std::function<void(int)> settings;
    std::function<void()> whatsNew;
    std::function<int(platform::Alert&)> alert;
    std::function<void(const std::string&)> sound;
    std::function<void(platform::Menu&)> menu;
};

Seams& seams() {
    static Seams value;
    return value;
}

void playSound(const std::string& name) {
    if (seams().sound) {
        seams().sound(name);
        return;
    }
    // The desktop has no named sounds; its bell stands for the refusal, the others stay silent.
    if (name == "Basso") QApplication::beep();
}

}  // namespace

// ---- Commands

void AppCommands::openSettings() {
    if (seams().settings) seams().settings(0);
    else Log::ui().notice("Settings window is not available");
}

void AppCommands::openAbout() { openAboutWindow(); }

void AppCommands::checkForUpdates() {
    AppUpdater& updater = AppUpdater::shared();
    // The result window must not sit behind the floating main window.
    if (AppDelegate* delegate = sharedAppDelegate()) delegate->mainWnddd().hideMainWnd("checkForUpdates()");
    updater.checkForUpdates();
}

void AppCommands::sendSupport() { showSupportAlert(); }

void AppCommands::requestFeature() { sendFeatureRequest(); }

void AppCommands::showWhatsNew() {
    if (seams().whatsNew) seams().whatsNew();
    else Log::whatsnew().notice("Release notes window is not available");
}

void AppCommands::openWebsite() {
    if (auto url = platform::URL::fromString(websiteURL)) openURL(*url);
}

void AppCommands::quitApp() { platform::Application::shared().terminate(); }

// ---- Rebuild index

void AppCommands::confirmRebuildIndex() {
    if (AppDelegate* delegate = sharedAppDelegate()) confirmRebuildIndex(delegate->rebuildIndex());
}

void AppCommands::confirmRebuildIndex(RebuildIndexCommand& command) {
    if (command.inProgress()) {
        playSound("Basso");
        return;
    }
    Config& config = Config::shared();
    if (config.skipReindexConfirm.value()) {
        command.start();
        return;
    }
    platform::Alert alert;
    alert.setMessageText(pavane::localizedQString("alert_rebuild_title"));
    alert.setInformativeText(pavane::localizedQString("alert_rebuild_body"));
    alert.setAlertStyle(platform::AlertStyle::warning);
    alert.addButton(pavane::localizedQString("alert_rebuild_confirm"));
    alert.setCancelButton(alert.addButton(pavane::localizedQString("common_cancel")));
    alert.setShowsSuppressionButton(true);
    alert.setSuppressionButtonTitle(pavane::localizedQString("common_dont_ask_again"));
    playSound("Funk");
    const int response = seams().alert ? seams().alert(alert) : alert.runModal();
    if (response != platform::Alert::firstButtonReturn) return;
    if (alert.suppressionButtonChecked()) config.skipReindexConfirm.setValue(true);
    command.start();
}

// ---- Menus

void AppCommands::makeMainMenu(platform::Menu& menu) {
    menu.removeAllItems();
    const std::string appName = divodizara::appName(platform::Bundle::main());
    menu.addItem(pavane::localizedQString("menu_line_about", std::nullopt, {appName}), [] { openAbout(); });
    menu.addItem(pavane::localizedQString("menu_check_updates"), [] { checkForUpdates(); });
    menu.addSeparatorItem();
    menu.addItem(pavane::localizedQString("settings_from_menubar"), [] { openSettings(); }, {},
                 platform::KeyEquivalent{QStringLiteral(",")});
    menu.addItem(pavane::localizedQString("menu_rebuild_index"), [] { confirmRebuildIndex(); }, {},
                 platform::KeyEquivalent{QStringLiteral("r")});
    menu.addSeparatorItem();
    platform::Menu* help = menu.addSubmenu(pavane::localizedQString("menu_help"));
    help->addItem(pavane::localizedQString("menu_whats_new"), [] { showWhatsNew(); }, QStringLiteral("sparkles"));
    help->addSeparatorItem();
    help->addItem(pavane::localizedQString("menu_website"), [] { openWebsite(); }, QStringLiteral("globe"));
    help->addSeparatorItem();
    help->addItem(pavane::localizedQString("menu_request_feature"), [] { requestFeature(); }, QStringLiteral("paperplane.fill"));
    help->addItem(pavane::localizedQString("main_window_support"), [] { sendSupport(); }, QStringLiteral("lifepreserver"));
    AppLanguage::addMainMenu(&menu);
}

void AppCommands::makeGearMenu(platform::Menu& menu) {
    menu.removeAllItems();
    menu.addItem(pavane::localizedQString("main_window_settings"), [] { openSettings(); }, QStringLiteral("gearshape"));
    menu.addSeparatorItem();
    menu.addItem(pavane::localizedQString("main_window_support"), [] { sendSupport(); }, QStringLiteral("lifepreserver"));
    menu.addItem(pavane::localizedQString("menu_check_updates"), [] { checkForUpdates(); }, QStringLiteral("arrow.down.circle"));
    menu.addItem(pavane::localizedQString("menu_request_feature"), [] { requestFeature(); }, QStringLiteral("paperplane.fill"));
    menu.addSeparatorItem();
    menu.addItem(pavane::localizedQString("settings_general_quit"), [] { quitApp(); }, QStringLiteral("power"));
}

void AppCommands::showSettingsGearMenu() {
    platform::Window* key = platform::Application::shared().keyWindow();
    platform::Menu menu(QString(), key);
    makeGearMenu(menu);
    if (seams().menu) seams().menu(menu);
    else menu.popUp(QCursor::pos());
}

// ---- Seams

void AppCommands::setSettingsOpener(std::function<void(int)> opener) { seams().settings = std::move(opener); }
void AppCommands::setWhatsNewPresenter(std::function<void()> presenter) { seams().whatsNew = std::move(presenter); }
void AppCommands::setAlertRunner(std::function<int(platform::Alert&)> runner) { seams().alert = std::move(runner); }
void AppCommands::setSoundPlayer(std::function<void(const std::string&)> player) { seams().sound = std::move(player); }
void AppCommands::setMenuPresenter(std::function<void(platform::Menu&)> presenter) { seams().menu = std::move(presenter); }

void AppCommands::resetForTesting() { seams() = Seams{}; }

// ---- Gear button

SettingsBtn::SettingsBtn(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setIcon(platform::SymbolIcons::icon(QStringLiteral("slider.horizontal.3"), palette().color(QPalette::WindowText), 16));
    button->setIconSize(QSize(16, 16));
    button->setAccessibleName(pavane::localizedQString("settings_window_title"));
    layout->addWidget(button);
    QObject::connect(button, &QToolButton::clicked, [] { AppCommands::showSettingsGearMenu(); });
}

}  // namespace lumbra
