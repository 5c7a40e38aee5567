#include "app/viewmodel/RecentsModel.h"

#include "app/gridstate/BatchUpdateController.h"
#include "app/gridstate/RefreshGate.h"
#include "app/model/RecentsStore.h"
#include "app/pipeline/RecentsWatcher2.h"
#include "app/viewmodel/AccessViewModel.h"

#include "platform/dispatch/Dispatch.h"

#include <tuple>
#include <utility>

namespace lumbra {

namespace {
RecentsModel* g_model = nullptr;

RecentsModel::WatcherFactory& sharedWatcherFactory() {
    static RecentsModel::WatcherFactory factory = [] { return RecentsWatcher2::make(); };
    return factory;
}
}  // namespace

void RecentsModel::setWatcherFactory(WatcherFactory factory) { sharedWatcherFactory() = std::move(factory); }

RecentsModel& RecentsModel::shared() {
    if (!g_model) {
        g_model = new RecentsModel(sharedWatcherFactory());
        // The end of every burst of list updates reaches the watcher through the model's subject.
        BatchUpdateController::shared().batchFlushed = [] { batchFlushed().send(platform::Void{}); };
        // A grant of folder access completes a deferred start with a load.
        std::weak_ptr<RecentsWatcher2> weak = g_model->recentsWatcher;
        AccessViewModel::shared().setRecentsRefresher([weak] {
            if (auto watcher = weak.lock()) watcher->refresh();
        });
    }
    return *g_model;
}

bool RecentsModel::exists() { return g_model != nullptr; }

platform::PassthroughSubject<std::vector<platform::URL>>& RecentsModel::displayedReplaced() {
    static auto* subject = new platform::PassthroughSubject<std::vector<platform::URL>>();
    return *subject;
}

platform::PassthroughSubject<FileFilterMode>& RecentsModel::displayedSettled() {
    static auto* subject = new platform::PassthroughSubject<FileFilterMode>();
    return *subject;
}

platform::PassthroughSubject<platform::Void>& RecentsModel::batchFlushed() {
    static auto* subject = new platform::PassthroughSubject<platform::Void>();
    return *subject;
}

platform::PassthroughSubject<LightweightRenamePayload>& RecentsModel::lightweightRenames() {
    static auto* subject = new platform::PassthroughSubject<LightweightRenamePayload>();
    return *subject;
}

RecentsModel::~RecentsModel() {
    alive_.reset();
    bag_.clear();
    if (recentsWatcher) recentsWatcher->activeModeProvider = [] { return FileFilterMode::allRecents; };
}

RecentsStore& RecentsModel::store() const { return store_ ? *store_ : RecentsStore::shared(); }

bool RecentsModel::readiness(FileFilterMode mode) const {
    switch (mode) {
    case FileFilterMode::images:
    case FileFilterMode::documents:
    case FileFilterMode::video:
    case FileFilterMode::audio: break;
    default: mode = FileFilterMode::allRecents;
    }
    return store().state().readyModes.contains(mode);
}

RecentsModel::RecentsModel(WatcherFactory makeWatcher, RecentsStore* store) : store_(store) {
    recentsWatcher = makeWatcher ? makeWatcher() : nullptr;
    // The gate applies parked selections against the list the grid shows.
    RefreshGate::shared().displayed = {[this]() -> const std::vector<platform::URL>& { return recentsDisplayed_; },
                                       [this](const ItemID& id) { return index(id); }};

    // Without a list state there is no list to compute: a change of the kind or the scope settles
    // on the next turn with the list as it is. Published values arrive before they are stored, so
    // the kind is read when the report is sent.
    std::weak_ptr<bool> alive = alive_;
    auto settle = [this, alive] {
        platform::DispatchQueue::main()->async([this, alive] {
            if (!alive.lock()) return;
            displayedSettled().send(fileFilterMode.get());
        });
    };
    bool firstKind = true, firstScope = true;
    bag_.insert(fileFilterMode.publisher().sink([settle, firstKind](const FileFilterMode&) mutable {
        if (std::exchange(firstKind, false)) return;
        settle();
    }));
    bag_.insert(recentsTimeScope.publisher().sink([settle, firstScope](const RecentsTimeScope&) mutable {
        if (std::exchange(firstScope, false)) return;
        settle();
    }));

    if (!recentsWatcher) return;
    recentsWatcher->activeModeProvider = [this, alive] {
        return alive.lock() ? fileFilterMode.get() : FileFilterMode::allRecents;
    };
    // The watcher toggles recentsRefresher after each change of the list state; readiness is read
    // from the list state then, and whenever the chosen kind changes.
    bag_.insert(recentsWatcher->recentsRefresher.publisher()
                    .combineLatest(fileFilterMode.publisher())
                    .receiveOn(platform::DispatchQueue::main())
                    .sink([this, alive](const std::tuple<bool, FileFilterMode>& value) {
                        if (!alive.lock()) return;
                        const bool ready = readiness(std::get<1>(value));
                        if (recentsReady.get() != ready) recentsReady.set(ready);
                    }));
}

std::optional<long> RecentsModel::index(const ItemID& id) const {
    if (!displayIndexMap_) {
        displayIndexMap_.emplace();
        long position = 0;
        for (const auto& url : recentsDisplayed_) displayIndexMap_->try_emplace(ItemID(url), position++);
    }
    auto it = displayIndexMap_->find(id);
    if (it == displayIndexMap_->end()) return std::nullopt;
    return it->second;
}

void RecentsModel::setRecentsDisplayed(std::vector<platform::URL> list) {
    recentsDisplayed_ = std::move(list);
    displayIndexMap_.reset();
    std::weak_ptr<bool> alive = alive_;
    platform::DispatchQueue::main()->async([this, alive, list = recentsDisplayed_] {
        if (!alive.lock()) return;
        if (recentsDisplayed_ == list) recentsDisplayedPublished.set(list);
    });
}

}  // namespace lumbra
