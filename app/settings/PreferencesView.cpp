#include "app/settings/PreferencesView.h"

#include "app/settings/PreferenceViewModel.h"
#include "app/settings/SettingsWindow.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Application.h"

namespace lumbra {

SettingsWindowKeeper::SettingsWindowKeeper() = default;

// The window first: it shows the model.
SettingsWindowKeeper::~SettingsWindowKeeper() { delete window_.data(); }

SettingsWindowKeeper& SettingsWindowKeeper::shared() {
    static SettingsWindowKeeper* const keeper = new SettingsWindowKeeper();
    return *keeper;
}

SettingsWindow* SettingsWindowKeeper::window() const { return window_; }
PreferenceViewModel* SettingsWindowKeeper::viewModel() const { return model_.get(); }

void SettingsWindowKeeper::open(std::optional<PrefTab> tab, const SettingsServices& services) {
    // The application first: activating it raises and focuses its key window, which until the
    // window manager has given the settings window the keyboard is still the panel; the panel
    // would take the keyboard back from the settings window just shown.
    if (window_) {
        if (tab) model_->activeTab.set(*tab);
        services.applicationRef().activate();
        window_->makeKeyAndOrderFront();
        return;
    }
    model_ = std::make_unique<PreferenceViewModel>(services.configRef(), PreferenceViewModel::Registrar{}, true,
                                                   services.noticeRef(), services.signalsRef());
    if (tab) model_->activeTab.set(*tab);
    auto* window = new SettingsWindow(*model_, services);
    window_ = window;
    window->center();
    services.applicationRef().activate();
    window->makeKeyAndOrderFront();
    QPointer<SettingsWindow> weak(window);
    platform::DispatchQueue::main()->async([weak] {
        if (weak) weak->fitToContent();
    });
}

void openSettingsWindow(std::optional<PrefTab> tab, const SettingsServices& services) {
    SettingsWindowKeeper::shared().open(tab, services);
}

}  // namespace lumbra
