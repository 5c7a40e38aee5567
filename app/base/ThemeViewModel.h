#pragma once

// The user's colour-theme choice: dark, light, or none (follow the desktop). The main window's
// root, the onboarding window and the Appearance page read it; the Appearance page changes it with
// apply(). Made from the settings store's "appearance" (an unknown stored value reads as system,
// so none).
//
//   ThemeViewModel::shared().apply(Appearance::dark);    // stores it and publishes colorTheme
//   ThemeViewModel::shared().colorTheme.publisher().sink(...);
//
// The theme is the colour scheme of every window of the application: the shell hands it to the
// platform appearance at launch (followColorTheme), which keeps the application's palette on it,
// live; none follows the desktop's scheme. The panel and the onboarding card also set the palette
// on themselves (Oru::applyColorTheme). Main thread only.

#include "app/base/Appearance.h"

#include "platform/reactive/ObservableObject.h"
#include "platform/reactive/Published.h"
#include "platform/core/ColorScheme.h"

#include <optional>

namespace lumbra {

class Config;

class ThemeViewModel : public platform::ObservableObject {
public:
    // Made on first use over Config::shared(), never freed.
    static ThemeViewModel& shared();
    // A model over another store (tests).
    explicit ThemeViewModel(Config& config);

    // The theme by the mapping dark -> dark, light -> light, system -> none.
    static std::optional<platform::ColorScheme> themeFor(Appearance appearance);

    // Writes the store's "appearance" and publishes colorTheme, even when nothing changed.
    void apply(Appearance appearance);

    platform::Published<std::optional<platform::ColorScheme>> colorTheme{this, std::nullopt};

private:
    Config& config_;
};

}  // namespace lumbra
