#include "app/viewmodel/RecentsModel.h"

#include "app/gridstate/RefreshGate.h"

#include "platform/dispatch/Dispatch.h"

#include <utility>

namespace lumbra {

namespace {
RecentsModel* g_model = nullptr;
}

RecentsModel& RecentsModel::shared() {
    if (!g_model) g_model = new RecentsModel();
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

RecentsModel::RecentsModel() {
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
