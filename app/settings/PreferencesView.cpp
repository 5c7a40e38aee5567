#include "app/settings/PreferencesView.h"

#include "app/settings/PreferenceViewModel.h"
#include "app/settings/SettingsWindow.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Application.h"

#include <QPointer>

namespace lumbra {

namespace {

struct SettingsWindowState {
    std::unique_ptr<PreferenceViewModel> model;
    QPointer<SettingsWindow> window;
};

SettingsWindowState& state() {
    static SettingsWindowState* const s = new SettingsWindowState();
    return *s;
}

}  // namespace

SettingsWindow* settingsWindow() { return state().window; }
PreferenceViewModel* settingsViewModel() { return state().model.get(); }

void resetSettingsWindowForTesting() {
    delete state().window.data();
    state().window = nullptr;
    state().model.reset();
}

void openSettingsWindow(std::optional<PrefTab> tab, const SettingsServices& services) {
    SettingsWindowState& s = state();
    if (s.window) {
        if (tab) s.model->activeTab.set(*tab);
        s.window->makeKeyAndOrderFront();
        services.applicationRef().activate();
        return;
    }
    s.model = std::make_unique<PreferenceViewModel>(services.configRef(), PreferenceViewModel::Registrar{}, true,
                                                    services.noticeRef(), services.signalsRef());
    if (tab) s.model->activeTab.set(*tab);
    auto* window = new SettingsWindow(*s.model, services);
    s.window = window;
    window->center();
    window->makeKeyAndOrderFront();
    services.applicationRef().activate();
    QPointer<SettingsWindow> weak(window);
    platform::DispatchQueue::main()->async([weak] {
        if (weak) weak->fitToContent();
    });
}

}  // namespace lumbra
