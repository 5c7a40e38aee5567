#include "app/settings/SettingsServices.h"

#include "app/base/Config.h"
#include "app/mainwindow/ThemeViewModel.h"
#include "app/settings/SettingsNotice.h"
#include "app/shell/AppCommands.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AppLanguage.h"
#include "app/shell/RebuildIndexCommand.h"
#include "app/viewmodel/AccessViewModel.h"

#include "platform/basalt/Basalt.h"
#include "platform/files/Workspace.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Application.h"

namespace lumbra {

Config& SettingsServices::configRef() const { return config ? *config : Config::shared(); }
SettingsNotice& SettingsServices::noticeRef() const { return notice ? *notice : SettingsNotice::shared(); }
AppLanguage& SettingsServices::languageRef() const { return language ? *language : AppLanguage::shared(); }
basalt::SignalsService& SettingsServices::signalsRef() const { return signals ? *signals : basalt::Basalt::signals(); }
platform::Application& SettingsServices::applicationRef() const {
    return application ? *application : platform::Application::shared();
}
platform::Workspace& SettingsServices::workspaceRef() const { return workspace ? *workspace : platform::Workspace::shared(); }
platform::UserDefaults& SettingsServices::defaultsRef() const {
    return defaults ? *defaults : platform::UserDefaults::standard();
}
platform::Appearance& SettingsServices::appearanceRef() const {
    return appearance ? *appearance : platform::Appearance::shared();
}
ThemeViewModel& SettingsServices::themeRef() const { return theme ? *theme : ThemeViewModel::shared(); }
AccessViewModel& SettingsServices::accessRef() const { return access ? *access : AccessViewModel::shared(); }

void SettingsServices::startManualRebuild() const {
    if (manualRebuild) manualRebuild();
    else if (AppDelegate* delegate = sharedAppDelegate()) delegate->commands().confirmRebuildIndex();
}

void SettingsServices::startAutoRebuild() const {
    if (autoRebuild) {
        autoRebuild();
        return;
    }
    // Now when no rebuild runs; otherwise one retry once it has ended.
    if (AppDelegate* delegate = sharedAppDelegate()) delegate->rebuildIndex().requestAutomatic();
}

}  // namespace lumbra
