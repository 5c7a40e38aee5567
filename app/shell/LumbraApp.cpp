#include "app/shell/LumbraApp.h"

#include "app/pipeline/RecentsWatcher2.h"
#include "app/shell/SupportMail.h"
#include "app/viewmodel/AccessViewModel.h"
#include "app/viewmodel/RecentsModel.h"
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
    // The diagnostic report reads the view models' state; the recents model is never made for it.
    setDiagnosticFactsProvider([] {
        DiagnosticFacts facts;
        facts.diskAccess = AccessViewModel::shared().diskAccess.get();
        if (RecentsModel::exists()) {
            auto& recents = RecentsModel::shared();
            const auto counts = recents.diagnosticsCounts();
            facts.recentsDisplayed = counts.displayed;
            facts.recentsAll = counts.all;
            facts.recentsReady = counts.ready;
            facts.images = counts.images;
            facts.documents = counts.documents;
            facts.video = counts.video;
            facts.audio = counts.audio;
            facts.timeScope = std::string(rawValue(recents.recentsTimeScope.get()));
        }
        const auto query = RecentsWatcher2::lastCanonicalQuery();
        facts.rawSpotlight = query.rawSpotlight;
        facts.afterFilterGroup = query.afterFilterGroup;
        facts.lastQueryDate = query.queriedAt;
        return facts;
    });
    AppDelegate delegate;
    app.setDelegate(&delegate);
    QObject::connect(&instance, &platform::SingleInstance::reopenRequested, &app, [&app] { app.handleReopen(); });
    const int code = app.run();
    app.setDelegate(nullptr);
    return code;
}

}  // namespace lumbra
