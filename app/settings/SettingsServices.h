#pragma once

// What the settings window and its pages reach outside themselves. The window is given one set
// (openSettingsWindow gives the process's) and hands it to every page and command it builds; a test
// builds a page or the window with its own.
//
//   SettingsServices services;                 // every member empty: the process's
//   services.autoRebuild = [&] { ++rebuilds; };
//   GeneralTab page(config, services);
//
// - A null member (an empty action) stands for the process's own. The accessors below resolve it
//   when first asked, not before, so a page never makes a peer that it does not touch.
// - The members are borrowed: what they point to outlives every page and window given them.
// - `rebuildDebounce` is where the General page's automatic rebuild waits. The window owns one and
//   gives it to its pages, so the rebuild a page scheduled runs after the page is gone; a page given
//   none keeps its own, and its pending rebuild ends with it.
// Main thread. A plain value: copying it copies pointers and the two actions.

#include <functional>

namespace basalt {
class SignalsService;
}

namespace platform {
class Application;
class Appearance;
class UserDefaults;
class Workspace;
}  // namespace platform

namespace lumbra {

class AccessViewModel;
class AppLanguage;
class AutoRebuildDebounce;
class Config;
class SettingsNotice;
class ThemeViewModel;

struct SettingsServices {
    Config* config = nullptr;                      // none: Config::shared()
    SettingsNotice* notice = nullptr;              // none: SettingsNotice::shared()
    AppLanguage* language = nullptr;               // none: AppLanguage::shared()
    basalt::SignalsService* signals = nullptr;     // none: basalt::Basalt::signals()
    platform::Application* application = nullptr;  // none: platform::Application::shared()
    platform::Workspace* workspace = nullptr;      // none: platform::Workspace::shared()
    platform::UserDefaults* defaults = nullptr;    // none: platform::UserDefaults::standard()
    platform::Appearance* appearance = nullptr;    // none: platform::Appearance::shared()
    ThemeViewModel* theme = nullptr;               // none: ThemeViewModel::shared()
    AccessViewModel* access = nullptr;             // none: AccessViewModel::shared()

    // What the General page's rebuild button and its automatic rebuild start; none: the
    // application delegate's confirmed rebuild command of the menus and its automatic rebuild
    // (nothing while there is no delegate).
    std::function<void()> manualRebuild;
    std::function<void()> autoRebuild;
    AutoRebuildDebounce* rebuildDebounce = nullptr;

    // The service in use: the given one, else the process's.
    Config& configRef() const;
    SettingsNotice& noticeRef() const;
    AppLanguage& languageRef() const;
    basalt::SignalsService& signalsRef() const;
    platform::Application& applicationRef() const;
    platform::Workspace& workspaceRef() const;
    platform::UserDefaults& defaultsRef() const;
    platform::Appearance& appearanceRef() const;
    ThemeViewModel& themeRef() const;
    AccessViewModel& accessRef() const;
    // Run the given rebuild, else the delegate's.
    void startManualRebuild() const;
    void startAutoRebuild() const;
};

}  // namespace lumbra
