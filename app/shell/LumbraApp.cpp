#include "app/shell/LumbraApp.h"

#include "app/viewmodelui/QtViewModelHost.h"

#include "app/shell/AppDelegate.h"
#include "app/base/Log.h"

#include "platform/ui/Application.h"
#include "platform/ui/SingleInstance.h"

namespace lumbra {

int LumbraApp::run() {
    platform::SingleInstance instance(QStringLiteral("com.qendro.Lumbra.instance"));
    switch (instance.start()) {
        case platform::SingleInstance::Role::secondary:
            Log::lifecycle().notice("Lumbra is already running: asked it to show its window");
            return 0;
        case platform::SingleInstance::Role::unavailable:
            Log::lifecycle().error("Single-instance check unavailable: running without it");
            break;
        case platform::SingleInstance::Role::primary:
            break;
    }

    platform::Application app;
    // The view models show their alerts, panels and focus through the desktop from here on.
    QtViewModelHost::installShared();
    AppDelegate delegate;
    app.setDelegate(&delegate);
    QObject::connect(&instance, &platform::SingleInstance::reopenRequested, &app, [&app] { app.handleReopen(); });
    const int code = app.run();
    app.setDelegate(nullptr);
    return code;
}

}  // namespace lumbra
