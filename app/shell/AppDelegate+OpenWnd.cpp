// The window openers of the application delegate: each builds its window on first use, keeps it in
// a controller field of the delegate and brings it up.

#include "app/onboarding/PreludeView.h"
#include "app/shell/AppDelegate.h"
#include "app/uicommon/AppLanguage.h"
#include "app/uicommon/ObservesAppLanguage.h"
#include "app/base/Config.h"
#include "app/base/LaunchPhases.h"
#include "app/shell/MainWndController.h"
#include "app/shell/ReviewPromptService.h"
#include "app/uicommon/WndKind.h"
#include "app/viewmodel/MainViewModel.h"
#include "app/mainwindow/MainWndScene.h"
#include "app/base/ThemeViewModel.h"
#include "app/viewmodel/MainWndViewModel.h"
#include "app/viewmodel/RecentsModel.h"

#include "Divodizara/core/Logger.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Application.h"

#include <QScrollArea>

namespace lumbra {

namespace {

// The main window's model lives as long as its panel. The review-prompt capture comes last, over
// the whole scene.
class MainWndSceneHost : public MainWndScene {
public:
    MainWndSceneHost(platform::Window* panel, RecentsWndView::Services services)
        : MainWndScene(*new MainWndViewModel(panel), services, ThemeViewModel::shared()), owned_(&model) {
        captureReviewPrompt(this);
    }

private:
    std::unique_ptr<MainWndViewModel> owned_;
};

}  // namespace

void AppDelegate::openMainWindow(bool show) {
    divodizara::BasicLogger::log("MainWndController", "actionsBeforeShowWnd");

    if (!mainWndController) {
        const int height = Config::shared().mainWndMode.value() == MainWndMode::large ? 475 : 270;
        auto* panel = new LBPanel(QSize(1210, height), platform::WindowStyle::nonactivatingPanel);
        // The window shows the subsystems' list, works on their selection, and hides through this
        // delegate's controller.
        RecentsWndView::Services services{subsystems_->mainViewModel(), subsystems_->recentsModel(),
                                          subsystems_->selection(), subsystems_->refreshGate(), Config::shared()};
        services.access = &accessModel;
        services.caches = &subsystems_->caches();
        services.hideMainWindow = [this](const std::string& reason) { mainWnddd().hideMainWnd(reason); };
        panel->setContentView(new MainWndSceneHost(panel, std::move(services)));
        // Frameless: there are no title-bar buttons to hide. The scene paints the rounded card on a
        // transparent window.
        panel->setTransparentBackground(true);
        panel->setLevel(platform::WindowLevel::floating);
        // The controller hides the panel when the application goes inactive, except just after a
        // show and during an inline rename; the platform's own hide of an inactive application's
        // panels would take it away then too, and bring it back without the keyboard.
        panel->setHidesOnDeactivate(false);
        setKind(*panel, WndKind::main);

        mainWnd = panel;
        mainWndController = std::make_unique<WindowController>(panel);

        subsystems_->mainViewModel().beginActionRefresh();
        divodizara::BasicLogger::log("AppDelegate", "NSWindow.Level.floating: floating (stays on top)");

        panel->placeOnScreen(130, platform::VAlign::top, 0, platform::HAlign::center, true);
        LaunchPhases::mark(LaunchPhases::Phase::panelBuilt);
        if (!show) return;
    } else if (!show) {
        return;
    }

    // A running alert keeps its loop and its answer: the panel comes up behind it, and the alert
    // is raised back in front (ending it would lose the user's choice).
    mainWndController->showWindow();
    auto& app = platform::Application::shared();
    if (app.isRunningModal()) app.raiseModalWindow();
}

void AppDelegate::openOnboardingWindow() {
    if (!preludeWndController) {
        auto* window = new LBOnboardingWindow(QSize(PreludeView::cardWidth, PreludeView::cardHeight),
                                              platform::WindowStyle::fullSizeContentView);
        // Never larger than the screen's available area: on a small screen at a large scale factor
        // (1024 x 768 at 2 leaves 512 x 384) the card scrolls in the window, every control in reach.
        window->setBoundedByScreen(true);
        auto* card = new QScrollArea;
        card->setFrameShape(QFrame::NoFrame);
        card->setFocusPolicy(Qt::NoFocus);
        card->setWidgetResizable(true);
        // Rebuilt from its first page in the new language whenever the language changes.
        card->setWidget(new ObservesAppLanguage(AppLanguage::shared(), [this] {
            PreludeView::Peers peers;
            peers.recentsModel = [this]() -> RecentsModel& { return subsystems_->recentsModel(); };
            peers.access = &accessModel;
            return new PreludeView(Config::shared(), [this] { onboardingFinished(); },
                                   PreludeView::defaultServices(std::move(peers)));
        }));
        window->setContentView(card);
        window->setLevel(platform::WindowLevel::normal);
        window->setHidesOnDeactivate(false);
        window->setTransparentBackground(true);
        window->placeOnScreen(-25, platform::VAlign::center, 0, platform::HAlign::center, true);
        preludeWndController = std::make_unique<WindowController>(window);
    }
    preludeWndController->showWindow();
    preludeWndController->window()->makeKeyAndOrderFront();
    platform::Application::shared().activate();
}

void AppDelegate::onboardingFinished() {
    if (preludeWndController) preludeWndController->close();
    mainWnddd().showMainWnd("finish()");
    // Dropped on the next turn: the view that called this still runs inside the window.
    platform::DispatchQueue::main()->async([] {
        if (AppDelegate* d = sharedAppDelegate()) d->preludeWndController.reset();
    });
}

}  // namespace lumbra
