/*
 * Gathers what drives the main window's frame into published values and one command channel.
 * Signals arrive through handlers that call forwardAction(), applyProgress() or pushError(), while
 * search text, scroll offset and window mode arrive through subscriptions made in the constructor.
 * The progress stage has two writers, the progress signal and beginActionRefresh(), and the
 * refreshing flag settles which one counts. Delayed work carries a weak life token and tests it
 * before touching the model, so the model may be freed while such work is queued.
 */
#include "app/viewmodel/MainViewModel.h"

#include "app/base/Config.h"
#include "app/base/DiagLog.h"
#include "app/base/LBSignal.h"
#include "app/base/StartedInstance.h"
#include "app/model/LBCollectionCache.h"
#include "app/cache/RenameProgress.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/noise/FolderSeenStore.h"
#include "app/viewmodel/RecentsModel.h"
#include "app/viewmodel/RenameService.h"
#include "app/viewmodel/ViewModelAlerts.h"
#include "app/viewmodel/ViewModelHost.h"

#include "Divodizara/core/Logger.h"
#include "platform/basalt/Basalt.h"
#include "platform/basalt/SignalsService.h"
#include "platform/dispatch/Dispatch.h"

#include <string>

namespace lumbra {

namespace {

// Used for the log line in forwardAction(). Only the two kinds that act on an item carry a URL
// worth printing; a kind outside the cases gives "?".
std::string describe(const LBCAction& action) {
    switch (action.kind) {
    case LBCAction::Kind::ScrollToItem: return "ScrollToItem(url: " + action.url.absoluteString() + ")";
    case LBCAction::Kind::RevealItem: return "RevealItem(url: " + action.url.absoluteString() + ")";
    case LBCAction::Kind::ScrollToTop: return "ScrollToTop";
    case LBCAction::Kind::ScrollToTopAndMakeFirstResponder: return "ScrollToTopAndMakeFirstResponder";
    case LBCAction::Kind::MakeFirstResponder: return "MakeFirstResponder";
    case LBCAction::Kind::ReloadData: return "ReloadData";
    }
    return "?";
}

}  // namespace

MainViewModel& MainViewModel::shared() { return StartedInstance<MainViewModel>::instance("MainViewModel"); }

bool MainViewModel::exists() { return StartedInstance<MainViewModel>::exists(); }

// Config is resolved before its window mode is read below. The folder-seen store is the one
// service left null here, since folderSeen() resolves it at each call.
MainViewModel::MainViewModel(Services services) : services_(services) {
    services_.config = services.config ? services.config : &Config::shared();
    services_.signals = services.signals ? services.signals : &basalt::Basalt::signals();
    services_.selection = services.selection ? services.selection : &SelectionHolder::shared();
    services_.tileCache = services.tileCache ? services.tileCache : &LBCollectionCache::shared();
    services_.renameProgress = services.renameProgress ? services.renameProgress : &RenameProgress::shared();
    services_.diagLog = services.diagLog ? services.diagLog : &DiagLog::shared();
    wndDisplayMode.set(services_.config->mainWndMode.value());
    services_.recents = services.recents ? services.recents : &RecentsModel::shared();

    auto& signals = *services_.signals;
    // Grid commands.
    signals.subscribeFor<LBSignal::Recents::Action>().onUpdate(
        *this, [](MainViewModel& self, const LBSignal::Recents::Action& signal) {
            self.forwardAction(signal.action, signal.filterStrClean);
        });

    // One ScrollToTop 0.3 s after the search text settles.
    std::weak_ptr<const void> alive = releasePool().lifeToken();
    // The sink captures a plain this, so the token is tested first; a delivery that finds it
    // expired does nothing.
    subscriptions_.push_back(services_.recents->filterStr.publisher()
                                 .debounce(platform::seconds(0.3), platform::DispatchQueue::main())
                                 .sink([this, alive](const std::string&) {
                                     if (alive.lock()) lbAction.send(LBCAction::ScrollToTop());
                                 }));

    signals.subscribeFor<LBSignal::ProgressChange>().onUpdate(
        *this, [](MainViewModel& self, const LBSignal::ProgressChange& signal) { self.applyProgress(signal.stage); });

    // The divider under the top bar follows the scroll offset, on every delivery.
    subscriptions_.push_back(scrollOffset.publisher()
                                 .map([](const double& offset) { return offset > 0; })
                                 .receiveOn(platform::DispatchQueue::main())
                                 .sink([this, alive](const bool& shown) {
                                     // An offset of 12 shows the divider; 0 or a negative offset
                                     // hides it.
                                     if (alive.lock()) topDividerShown.set(shown);
                                 }));

    // Screen changes: the application object already re-places the window and recomputes the start
    // of today when the screens change; a second observer here would only do it twice.

    signals.subscribeFor<LBSignal::ErrorPush>().onUpdate(*this, [](MainViewModel& self, const LBSignal::ErrorPush& push) {
        self.pushError(push.err, push.operation, push.context);
    });

    // The display mode is mirrored into the setting, which persists it.
    Config* config = services_.config;
    // The mode was loaded from the setting above, so the first value delivered is skipped rather
    // than written straight back.
    subscriptions_.push_back(wndDisplayMode.publisher().dropFirst().sink([config, alive](const MainWndMode& mode) {
        if (alive.lock()) config->mainWndMode.setValue(mode);
    }));
}

MainViewModel::~MainViewModel() {
    for (auto& subscription : subscriptions_) subscription.cancel();
    if (neighbourSubscription_) neighbourSubscription_->cancel();
    // The rename tracking sends on this model's channel.
    if (auto token = RenameSession::current()) token->retire();
}

FolderSeenStore& MainViewModel::folderSeen() const {
    return services_.folderSeen ? *services_.folderSeen : FolderSeenStore::shared();
}

// The search text is cleared before the action goes out, so the grid's subscribers act with the
// filter already empty. Text that is empty already is not set again, because setting it would
// publish a change and start the debounced ScrollToTop.
void MainViewModel::forwardAction(const LBCAction& action, bool filterStrClean) {
    if (filterStrClean && !services_.recents->filterStr.get().empty()) services_.recents->filterStr.set("");
    divodizara::BasicLogger::log("MainViewModel", "sending action: " + describe(action));
    lbAction.send(action);
}

// A dropped stage is not kept for later: when the refresh times out, a default stage is published
// instead.
void MainViewModel::applyProgress(const ProgressStage& stage) {
    // While an action refresh shows, a stage that would hide the progress is dropped.
    if (!actionRefreshing.get() || stage.shown) progressStage.set(stage);
}

// A push without an error clears the banner. Otherwise the log line is written first, so errors
// that end in an alert are logged too: domain D, code 5 and operation "move" give "D 5 op=move".
// The alert path returns early and leaves the current banner as it is.
void MainViewModel::pushError(const std::optional<platform::Error>& err, const std::optional<std::string>& operation,
                              const std::optional<std::string>& context) {
    if (!err) {
        errorBanner.set(std::nullopt);
        return;
    }
    std::string line = err->domain() + " " + std::to_string(err->code());
    if (operation) line += " op=" + *operation;
    services_.diagLog->log("error", line);
    if (auto texts = ejectBusyAlertTexts(*err, context)) {
        showAlert(texts->first, texts->second, ViewModelHost::AlertStyle::informational);
        return;
    }
    errorBanner.set(LBErrorBanner{err->localizedDescription(), operation, context, err->domain(), err->code()});
}

void MainViewModel::beginActionRefresh() {
    actionRefreshing.set(true);
    progressStage.set(ProgressStage{true, 0.1, "_"});
    // Each call takes a new token, which outdates the time-outs queued before it. With calls at 0
    // s and 4 s, the block at 6 s holds token 1 while the counter is 2 and returns; the block at
    // 10 s ends the refresh.
    const std::uint64_t token = ++actionRefreshToken;
    std::weak_ptr<const void> alive = releasePool().lifeToken();
    platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + platform::seconds(6.0), [this, alive, token] {
        if (!alive.lock() || token != actionRefreshToken || !actionRefreshing.get()) return;
        actionRefreshing.set(false);
        progressStage.set(ProgressStage{});
    });
}

void MainViewModel::focusCollectionView() {
    // The host is looked up when the block runs, not when it is queued.
    platform::DispatchQueue::main()->async([] { ViewModelHost::current().focusCollectionView(); });
}

}  // namespace lumbra
