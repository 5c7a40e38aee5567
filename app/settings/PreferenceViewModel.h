#pragma once

// The settings window's one model: the tab shown, the page of the ignore-list tab, the four lists
// the pages edit (ignored files, ignored extensions, ignored folders, watch list) with one
// selection each, and the main window's shortcut with the recorder's edit mode.
//
//   PreferenceViewModel model(Config::shared());   // the settings window makes the one instance
//   model.activeTab = PrefTab::shortcutsTab;
//
// Promises:
// - The lists follow the store: whenever one of the four stored texts changes, by whatever writer,
//   the list is read again from Config (repeats removed; extensions sorted by plain comparison).
//   At creation they are taken as stored. Pages never write the lists; they write Config.
// - Selections are the pages'; the model never clears or corrects them when a list changes (a
//   command that acts on a selection keeps only the entries still listed).
// - The key monitor (a local key-down monitor, installed at creation and removed with the model)
//   records the main window's shortcut while the Shortcuts tab is shown and edit mode is on: a
//   shortcut key with Ctrl, Alt or Super becomes the new combination; Escape leaves edit mode;
//   anything else (a bare key, Shift alone, a key outside the table) passes on and edit mode stays.
//   A recorded combination is stored (and written to disk at once) and registered; when the system
//   refuses it, the previous one is back in effect and in the store: the model shows that one and
//   the reason (registrationFailure).
// Services: the settings store, the notice that writes it and the signals service come through the
// constructor (the last two default to the process's).
// Threads: main thread only. Lifetime: made by the settings window at its first opening, kept for
// the process (a test may make and drop its own).

#include "app/base/Config.h"
#include "app/base/KeyCombo.h"
#include "app/base/PrefTab.h"
#include "app/base/RelayContext.h"
#include "app/base/SettingsNotice.h"

#include "platform/basalt/Basalt.h"
#include "platform/core/Result.h"
#include "platform/core/URL.h"
#include "platform/reactive/ObservableObject.h"
#include "platform/reactive/Published.h"
#include "platform/ui/EventMonitor.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace lumbra {

class PreferenceViewModel : public RelayContext::Main, public platform::ObservableObject {
public:
    static constexpr uint16_t escapeKeyCode = 53;

    // How a recorded shortcut is registered; by default GlobalHotkeys::registerFromConfig().
    using Registrar = std::function<platform::Result<void>()>;

    // installMonitor false: no key monitor (tests call handleKeyDown themselves).
    explicit PreferenceViewModel(Config& config, Registrar registrar = {}, bool installMonitor = true,
                                 SettingsNotice& notice = SettingsNotice::shared(),
                                 basalt::SignalsService& signals = basalt::Basalt::signals());
    ~PreferenceViewModel() override;

    Config& config;

    platform::Published<PrefTab> activeTab{this, PrefTab::viewTab};
    platform::Published<IgnoreListSubTab> ignoreListActiveTab{this, IgnoreListSubTab::folders};
    platform::Published<std::set<platform::URL>> ignoreFilesSelection{this, {}};
    platform::Published<std::vector<platform::URL>> ignoreFiles{this, {}};
    platform::Published<std::set<std::string>> ignoreExtsSelection{this, {}};
    platform::Published<std::vector<std::string>> ignoreExts{this, {}};
    platform::Published<std::set<platform::URL>> ignoreDirsSelection{this, {}};
    platform::Published<std::vector<platform::URL>> ignoreDirs{this, {}};
    platform::Published<std::set<platform::URL>> watchListSelection{this, {}};
    platform::Published<std::vector<platform::URL>> watchList{this, {}};
    platform::Published<KeyCombo> toogleMainWndHotkey{this, KeyCombo::defaultCombo()};
    platform::Published<bool> mainWndHKEditMode{this, false};
    // Why the last recorded or reset shortcut could not be registered; empty after a success.
    platform::Published<std::string> registrationFailure{this, std::string()};

    // A key-down event: pass (it goes on to the application) or swallow.
    platform::EventDisposition handleKeyDown(const platform::Event& event);

    // Stores `combo` as the main window's shortcut, writes the store to disk and registers it;
    // shows what is in effect afterwards (the recorder and the reset use it).
    void storeAndRegister(const KeyCombo& combo);

    // The stored shortcut, or the default when it does not decode.
    KeyCombo storedHotkey() const;

private:
    void subscribe();

    Registrar registrar_;
    SettingsNotice& notice_;
    basalt::SignalsService& signals_;
    std::unique_ptr<platform::EventMonitor> keyMonitor_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumbra
