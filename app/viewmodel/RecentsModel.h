#pragma once

// The model behind the main window's list of recent files: what the user chose (search text, kind,
// time scope) and the displayed list the grid shows. Made at launch once the onboarding has been
// passed.
//
// So far the recents watcher and the list state do not feed it: the choices are kept and
// published, the displayed list changes only through setRecentsDisplayed(), and every change of
// the kind or the time scope is settled (displayedSettled) without a new list.
//
// Main thread only. Made on first use, never freed.

#include "app/model/FileFilterMode.h"
#include "app/model/ItemID.h"
#include "app/viewmodel/RecentsTimeScope.h"

#include "platform/core/URL.h"
#include "platform/reactive/CancellableBag.h"
#include "platform/reactive/PassthroughSubject.h"
#include "platform/reactive/Published.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace lumbra {

class RecentsModel {
public:
    // The cap of every displayed list.
    static constexpr int maxItems = 2000;

    // Made on first use, never freed.
    static RecentsModel& shared();
    // Whether shared() has made the model already.
    static bool exists();

    // The search text; the kind; the time scope of the all-recents list.
    platform::Published<std::string> filterStr{std::string()};
    platform::Published<FileFilterMode> fileFilterMode{FileFilterMode::allRecents};
    platform::Published<RecentsTimeScope> recentsTimeScope{RecentsTimeScope::all};

    // The displayed list, in grid order: the synchronous truth other parts read.
    const std::vector<platform::URL>& recentsDisplayed() const { return recentsDisplayed_; }
    // Replaces the displayed list; recentsDisplayedPublished follows on the next main-queue turn
    // unless a newer list has replaced it meanwhile.
    void setRecentsDisplayed(std::vector<platform::URL> list);
    // The 0-based position of an item in the displayed list (the first occurrence), or none. The
    // positions are built at the first ask after each new list.
    std::optional<long> index(const ItemID& id) const;

    // The displayed list as views observe it.
    platform::Published<std::vector<platform::URL>> recentsDisplayedPublished{std::vector<platform::URL>{}};

    // True once the list is loaded, false while it (re)loads. Main thread.
    platform::Published<bool> recentsReady{false};
    // Flipped on every typed key that should continue in the search field.
    platform::Published<bool> focusStateHack{false};

    // Every wholesale replacement of the displayed list (the grid's source).
    static platform::PassthroughSubject<std::vector<platform::URL>>& displayedReplaced();
    // The model has settled the displayed list for a kind after a change of the kind or the time
    // scope, whether the list changed or not: sent on the main queue after the list (if any) is
    // published. One report per change; the main window's tab switch waits for it.
    static platform::PassthroughSubject<FileFilterMode>& displayedSettled();

private:
    RecentsModel();
    std::vector<platform::URL> recentsDisplayed_;
    mutable std::optional<std::unordered_map<ItemID, long>> displayIndexMap_;
    platform::CancellableBag bag_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumbra
