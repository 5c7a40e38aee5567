#include "app/settings/PreferenceViewModel.h"

#include "app/base/LBSignal.h"
#include "app/base/SettingsNotice.h"
#include "app/uicommon/GlobalHotkeys.h"

#include "Divodizara/core/Collections.h"
#include "Pavane/foundation/Conveniences.h"
#include "platform/basalt/Basalt.h"
#include "platform/ui/KeyEquivalent.h"

#include <algorithm>

namespace lumbra {

namespace {

std::set<platform::URL> firstOf(const std::vector<platform::URL>& list) {
    return list.empty() ? std::set<platform::URL>{} : std::set<platform::URL>{list.front()};
}

std::vector<std::string> sortedExtensions(std::vector<std::string> exts) {
    std::sort(exts.begin(), exts.end());
    return exts;
}

}  // namespace

PreferenceViewModel::PreferenceViewModel(Config& cfg, Registrar registrar, bool installMonitor, SettingsNotice& notice,
                                         basalt::SignalsService& signals)
    : config(cfg), registrar_(std::move(registrar)), notice_(notice), signals_(signals) {
    toogleMainWndHotkey.set(storedHotkey());
    ignoreFiles.set(config.ignoredFiles());
    ignoreExts.set(sortedExtensions(config.ignoredExtensions()));
    ignoreDirs.set(config.ignoredDirs());
    watchList.set(config.watchList());

    if (installMonitor) {
        // The monitor may outlive a freed model for one event round: hold the model weakly.
        std::weak_ptr<bool> alive = alive_;
        keyMonitor_ = platform::EventMonitor::addLocalMonitor(platform::EventType::keyDown,
                                                              [this, alive](const platform::Event& event) {
                                                                  if (alive.expired()) return platform::EventDisposition::pass;
                                                                  return handleKeyDown(event);
                                                              });
    }

    ignoreFilesSelection.set(firstOf(ignoreFiles.get()));
    auto exts = ignoreExts.get();
    ignoreExtsSelection.set(exts.empty() ? std::set<std::string>{} : std::set<std::string>{exts.front()});
    ignoreDirsSelection.set(firstOf(ignoreDirs.get()));
    watchListSelection.set(firstOf(watchList.get()));
    subscribe();
}

PreferenceViewModel::~PreferenceViewModel() {
    // The monitor goes before the fields it reads.
    keyMonitor_.reset();
    alive_.reset();
}

KeyCombo PreferenceViewModel::storedHotkey() const {
    auto decoded = KeyCombo::decode(config.hotkeyOpenAppJson.value());
    return decoded.isSuccess() ? decoded.value() : KeyCombo::defaultCombo();
}

void PreferenceViewModel::subscribe() {
    // Nothing in the application sends it; it still brings the window to the tab it names.
    auto openTab = signals_.subscribeFor<LBSignal::OpenSettingsTab>();
    openTab.onUpdate(*this, [](PreferenceViewModel& self, const LBSignal::OpenSettingsTab& signal) {
        // The application's settings command, which opens the settings window.
        pavane::openSettings();
        self.activeTab.set(signal.tab);
    });

    // Each handler reads the store again rather than the delivered value, so a late delivery never
    // brings back an older list. They listen to the stored texts: the decoded channels would decode
    // every change once more only for the value to be dropped.
    config.ignoredExtensionsJSON.channel().onUpdate(*this, [](PreferenceViewModel& self, const auto&) {
        self.ignoreExts.set(sortedExtensions(divodizara::distinct(self.config.ignoredExtensions())));
    });
    // The URL lists are read in place (a list a drop stored is kept decoded) and copied once.
    config.ignoredDirsJSON.channel().onUpdate(*this, [](PreferenceViewModel& self, const auto&) {
        self.ignoreDirs.set(Config::withoutRepeats(*self.config.urlList(Config::URLList::ignoredDirs)));
    });
    config.ignoredFilesJSON.channel().onUpdate(*this, [](PreferenceViewModel& self, const auto&) {
        self.ignoreFiles.set(Config::withoutRepeats(*self.config.urlList(Config::URLList::ignoredFiles)));
    });
    config.watchListJSON.channel().onUpdate(*this, [](PreferenceViewModel& self, const auto&) {
        self.watchList.set(Config::withoutRepeats(*self.config.urlList(Config::URLList::watchList)));
    });
}

platform::EventDisposition PreferenceViewModel::handleKeyDown(const platform::Event& event) {
    using platform::EventDisposition;
    if (activeTab.get() != PrefTab::shortcutsTab) return EventDisposition::pass;
    if (!mainWndHKEditMode.get()) return EventDisposition::pass;
    if (event.keyCode == escapeKeyCode) {
        mainWndHKEditMode.set(false);
        return EventDisposition::swallow;
    }
    if (!event.keyCode) return EventDisposition::pass;
    // The event's flags read Ctrl as Command (the in-app convention); the global shortcut's
    // Command is Super, so go back to the keys actually held.
    const int qtMods = platform::qtModifiers(event.modifierFlags).toInt();
    // Shift alone or no modifier: such a grab would take that typing from every application.
    auto code = KeyCombo::keyCodeFrom(*event.keyCode, qtMods);
    if (!code) return EventDisposition::pass;
    storeAndRegister(KeyCombo{*code, KeyCombo::carbonModifiersFrom(qtMods)});
    return EventDisposition::swallow;
}

void PreferenceViewModel::storeAndRegister(const KeyCombo& combo) {
    toogleMainWndHotkey.set(combo);
    config.setHotkeyOpenAppCombo(combo);
    notice_.commit(config);
    mainWndHKEditMode.set(false);
    auto registered = registrar_ ? registrar_() : GlobalHotkeys::registerFromConfig();
    if (registered.isSuccess()) {
        registrationFailure.set(std::string());
        return;
    }
    // The previous shortcut is registered and stored again: show that one, and why.
    notice_.commit(config);
    toogleMainWndHotkey.set(storedHotkey());
    registrationFailure.set(GlobalHotkeys::failureReason(registered.error()));
}

}  // namespace lumbra
