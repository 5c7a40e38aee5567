#include "app/shell/LumbraApp.h"

#include "app/viewmodelui/QtViewModelHost.h"

#include "app/shell/AppDelegate.h"
#include "app/startup/EngineServices.h"
#include "app/base/Log.h"
#include "app/base/SettingsNotice.h"

#include "Divodizara/flow/ErrorsView.h"
#include "Pavane/foundation/Localization.h"

#include "platform/core/PlatformPaths.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/ExitQuiesce.h"
#include "platform/files/ThumbnailCache.h"
#include "platform/ui/Application.h"
#include "platform/ui/SingleInstance.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace lumbra {

void LumbraApp::installInterfaceTexts() {
    // The notices of an unreadable or unwritable settings file speak the interface language.
    SettingsNotice::installTexts([](std::string_view key, const std::vector<std::string>& args) {
        return pavane::localized(key, std::nullopt, std::vector<pavane::LocalizedArg>(args.begin(), args.end()));
    });
    // So does the error line of Divodizara's task pools.
    divodizara::ErrorsView::installTexts([](std::string_view key) { return pavane::localizedQString(key); });
}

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
    installInterfaceTexts();
    // The engine's services, in their order, before the delegate starts anything.
    startEngineServices();
    // The thumbnail helpers' folders that a Lumbra killed mid-thumbnail left in the temporary
    // folder go, off the main thread; those of a Lumbra still running (another session's) stay.
    platform::DispatchQueue::global(platform::QoS::utility)->async([] {
        if (const auto removed = platform::ThumbnailCache::removeLeftoverHelperFolders(platform::PlatformPaths::temporaryDirectory()))
            Log::lifecycle().notice("Thumbnail folders left by processes that no longer run, removed: %{public}s",
                                    std::to_string(removed));
    });
    AppDelegate delegate;
    app.setDelegate(&delegate);
    QObject::connect(&instance, &platform::SingleInstance::reopenRequested, &app, [&app] { app.handleReopen(); });
    const int code = app.run();
    // Thumbnails, icons and the recents stream run on the global queues and use Qt's image and
    // type plugins and the delegate's services, all of which go after this: nothing starts on them
    // any more, long work stops at its next check, and what runs gets a moment to return (a
    // library's load is left to end alone; main waits for it before the static objects go). A
    // block that does not return in time may still touch what the teardown frees, so the process
    // then ends here (the stores were written by the will-terminate work above).
    if (!platform::closeWorkerPoolsForExit(std::chrono::seconds(2))) {
        Log::lifecycle().error("Background work still running at exit: ending without teardown");
        for (const auto& line : platform::describeWorkStillRunning())
            Log::lifecycle().error("Still running at exit: %{public}s", line);
        std::fflush(nullptr);
        std::_Exit(code);
    }
    app.setDelegate(nullptr);
    return code;
}

}  // namespace lumbra
