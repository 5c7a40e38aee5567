#pragma once

// A settings store over a defaults file of the test's own home, for the tests of the store's file
// and of what is told about it (the settings window's tests use it too).

#include "app/base/Config.h"

#include "platform/basalt/ConfigUserDefaults.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"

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

}  // namespace lumbra::settingstest
