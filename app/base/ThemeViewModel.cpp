/*
 * Keeps the published colour theme in step with the stored appearance, at construction and on each
 * apply().
 */
#include "app/base/ThemeViewModel.h"

#include "app/base/Config.h"

namespace lumbra {

ThemeViewModel& ThemeViewModel::shared() {
    static auto* model = new ThemeViewModel(Config::shared());
    return *model;
}

ThemeViewModel::ThemeViewModel(Config& config) : config_(config) {
    colorTheme.set(themeFor(config_.appearance.value()));
}

std::optional<platform::ColorScheme> ThemeViewModel::themeFor(Appearance appearance) {
    switch (appearance) {
    case Appearance::dark: return platform::ColorScheme::dark;
    case Appearance::light: return platform::ColorScheme::light;
    case Appearance::system: return std::nullopt;
    }
    // A value outside the three cases gives no theme, as system does.
    return std::nullopt;
}

void ThemeViewModel::apply(Appearance appearance) {
    // Stored first, so a colorTheme subscriber that reads the setting finds the new choice.
    config_.appearance.setValue(appearance);
    colorTheme.set(themeFor(appearance));
}

}  // namespace lumbra
