#pragma once

// Shared pieces of the settings tests: a settings store over a defaults file of the test's own
// home, and key-down events as the key monitor delivers them.

#include "app/base/Config.h"

#include "platform/basalt/ConfigUserDefaults.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"
#include "platform/ui/EventMonitor.h"
#include "platform/ui/KeyEquivalent.h"

#include <memory>
#include <string>

namespace lumbra::settingstest {

inline std::string defaultsPath() { return platform::test::tempHome() + "/.config/settings-test/defaults.json"; }

// A store over defaultsPath(); `fileText` (when given) is the file as the user left it.
struct StoreOnFile {
    explicit StoreOnFile(const std::string& fileText = {}) {
        if (!fileText.empty()) platform::test::writeFile(defaultsPath(), fileText);
        defaults = std::make_shared<platform::UserDefaults>(defaultsPath());
        config = std::make_unique<Config>(std::make_shared<basalt::ConfigUserDefaults>(defaults));
    }
    std::shared_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<Config> config;
};

// A key press of a physical key (macOS key code) with Qt modifiers held.
inline platform::Event keyDown(std::uint16_t keyCode, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    platform::Event e;
    e.type = platform::EventType::keyDown;
    e.keyCode = keyCode;
    e.modifierFlags = platform::keyModifiers(mods);
    return e;
}

}  // namespace lumbra::settingstest
