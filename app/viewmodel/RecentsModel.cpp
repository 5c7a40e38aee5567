#include "app/viewmodel/RecentsModel.h"

#include "app/base/LBCAction.h"
#include "app/base/LBSignal.h"
#include "app/base/Log.h"
#include "app/base/StartedInstance.h"
#include "app/model/LBCollectionCache.h"
#include "app/gridstate/RefreshGate.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/model/FileActivityStore.h"
#include "app/noise/FolderSeenStore.h"
#include "app/model/GroupOverrideStore.h"
#include "app/pipeline/RecentsStore.h"
#include "app/pipeline/RecentsWatcher2.h"
#include "app/sources/ExternalDrivesWatcher.h"
#include "app/sources/GlobalSearchService.h"
#include "app/viewmodel/SearchResultKinds.h"

#include "Divodizara/core/Logger.h"
#include "platform/basalt/Basalt.h"
#include "platform/basalt/SignalsService.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/files/MetadataPredicate.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <unordered_set>

#include <unistd.h>

namespace lumbra {

namespace {

// The kind whose readiness stands for the chosen one: the four filtered kinds for themselves,
// every other kind for all recents.
FileFilterMode readinessKind(FileFilterMode mode) {
    switch (mode) {
    case FileFilterMode::images:
    case FileFilterMode::documents:
    case FileFilterMode::video:
    case FileFilterMode::audio: return mode;
    default: return FileFilterMode::allRecents;
    }
}

// ["a", "b"]: the names of the URLs, each in double quotes.
std::string quotedNames(const std::vector<platform::URL>& urls) {
    std::string out = "[";
    for (std::size_t i = 0; i < urls.size(); ++i) {
        if (i) out += ", ";
        out += '"' + urls[i].lastPathComponent() + '"';
    }
    return out + "]";
}

}  // namespace

RecentsModel& RecentsModel::shared() { return StartedInstance<RecentsModel>::instance("RecentsModel"); }

bool RecentsModel::exists() { return StartedInstance<RecentsModel>::exists(); }

namespace {
RecentsModel::Services watcherServices(RecentsModel::WatcherFactory makeWatcher, RecentsStore* store) {
    RecentsModel::Services services;
    services.store = store;
    services.makeWatcher = std::move(makeWatcher);
    return services;
}

// The name search of a search service.
RecentsModel::Search searchOf(GlobalSearchService& global) {
    return RecentsModel::Search{[&global](const std::string& text) { global.search(text); }, [&global] { global.stop(); },
                                &global.results, &global.isSearching};
}
}  // namespace

RecentsModel::RecentsModel(WatcherFactory makeWatcher, RecentsStore* store)
    : RecentsModel(watcherServices(std::move(makeWatcher), store)) {}

RecentsModel::RecentsModel(Services services) : services_(std::move(services)) {
    store_ = services_.store ? services_.store : &RecentsStore::shared();
    services_.selection = services_.selection ? services_.selection : &SelectionHolder::shared();
    services_.gate = services_.gate ? services_.gate : &RefreshGate::shared();
    services_.tileCache = services_.tileCache ? services_.tileCache : &LBCollectionCache::shared();
    services_.signals = services_.signals ? services_.signals : &basalt::Basalt::signals();
    recentsWatcher = services_.makeWatcher ? services_.makeWatcher() : nullptr;
    if (recentsWatcher) {
        std::weak_ptr<RecentsModel> weak = LBBus::weakOwner(*this);
        recentsWatcher->activeModeProvider = [weak] {
            auto self = weak.lock();
            return self ? self->fileFilterMode.get() : FileFilterMode::allRecents;
        };
    }
    // The process's search service only when none was given.
    auto* global = services_.search ? nullptr : &GlobalSearchService::shared();
    search_ = global ? searchOf(*global) : *services_.search;
    if (!services_.mountedVolumePaths) {
        services_.mountedVolumePaths = [this] {
            std::vector<std::string> paths;
            for (const auto& [url, firstSeen] : drives().mountedVolumeList()) paths.push_back(url.path());
            return paths;
        };
    }
    if (!services_.displayDate) {
        services_.displayDate = [cache = services_.tileCache](const platform::URL& url) {
            std::lock_guard hold(cache->lock());
            return cache->displayDate(url);
        };
    }

    std::optional<platform::AnyPublisher<bool>> refresher = services_.refresher;
    if (!refresher && recentsWatcher) refresher = recentsWatcher->recentsRefresher.publisher();
    if (!refresher) {
        idleRefresher_ = std::make_unique<platform::Published<bool>>(false);
        refresher = idleRefresher_->publisher();
    }
    subscribe(*refresher);

    // The gate maps what it parked through the displayed list.
    services_.gate->displayed = RefreshGate::DisplayedList{
        [this]() -> const std::vector<platform::URL>& { return recentsDisplayed_.urls(); },
        [this](const ItemID& id) { return index(id); }};
}

RecentsModel::~RecentsModel() {
    // A model made for a test leaves the gate reading nothing rather than a freed list.
    services_.gate->displayed = RefreshGate::DisplayedList{};
    if (recentsWatcher) recentsWatcher->activeModeProvider = [] { return FileFilterMode::allRecents; };
}

void RecentsModel::writeSelection(const std::set<platform::URL>& selection) {
    services_.selection->setSelectionSticky(selection);
}

FileActivityStore& RecentsModel::activity() const {
    return services_.activity ? *services_.activity : FileActivityStore::shared();
}

FolderSeenStore& RecentsModel::folderSeen() const {
    return services_.folderSeen ? *services_.folderSeen : FolderSeenStore::shared();
}

GroupOverrideStore& RecentsModel::groupOverrides() const {
    return services_.groupOverrides ? *services_.groupOverrides : GroupOverrideStore::shared();
}

ExternalDrivesWatcher& RecentsModel::drives() const {
    return services_.drives ? *services_.drives : ExternalDrivesWatcher::shared();
}

platform::PassthroughSubject<platform::Void>& RecentsModel::batchFlushed() {
    static auto* subject = new platform::PassthroughSubject<platform::Void>();
    return *subject;
}

platform::PassthroughSubject<LightweightRenamePayload>& RecentsModel::lightweightRenames() {
    static auto* subject = new platform::PassthroughSubject<LightweightRenamePayload>();
    return *subject;
}

bool RecentsModel::readiness(FileFilterMode mode) const {
    return store_->state().readyModes.contains(readinessKind(mode));
}

platform::PassthroughSubject<SharedURLList>& RecentsModel::displayedReplaced() {
    static auto* subject = new platform::PassthroughSubject<SharedURLList>();
    return *subject;
}

platform::PassthroughSubject<FileFilterMode>& RecentsModel::displayedSettled() {
    static auto* subject = new platform::PassthroughSubject<FileFilterMode>();
    return *subject;
}

void RecentsModel::subscribe(platform::AnyPublisher<bool> refresher) {
    const auto main = platform::DispatchQueue::main();
    std::weak_ptr<RecentsModel> weak = LBBus::weakOwner(*this);

    // 1. The first non-empty displayed list scrolls to the top and focuses the grid, once.
    sinkOnMain(recentsDisplayedPublished.publisher().filter([weak](const SharedURLList& list) {
                   auto self = weak.lock();
                   return self && !list.empty() && self->firstListScrolls_ == 0;
               }),
               *this, [](RecentsModel& self, const SharedURLList&) {
                   if (self.firstListScrolls_ > 0) return;
                   ++self.firstListScrolls_;
                   self.sendAction(LBCAction::ScrollToTopAndMakeFirstResponder());
               });

    // 2. The thumbnails the user sees first, and the identities a tab switch needs, after every
    // change of the list state.
    sinkOnMain(refresher, *this, [](RecentsModel& self, const bool&) {
        self.warmThumbnails();
        self.warmIdentities();
    });

    // 3. Readiness of the chosen kind.
    sinkOnMain(refresher.combineLatest(fileFilterMode.publisher())
                   .receiveOn(main)
                   .compactMap([weak](const std::tuple<bool, FileFilterMode>& value) -> std::optional<bool> {
                       auto self = weak.lock();
                       if (!self) return std::nullopt;
                       return self->readiness(std::get<1>(value));
                   }),
               *this, [](RecentsModel& self, const bool& ready) {
                   if (self.recentsReady.get() != ready) self.recentsReady.set(ready);
               });

    // 5. The tab-switch list of the kind, while no search text is set.
    sinkOnMain(fileFilterMode.publisher()
                   .combineLatest(refresher, recentsTimeScope.publisher())
                   .receiveOn(main)
                   .compactMap([weak](const std::tuple<FileFilterMode, bool, RecentsTimeScope>& value)
                                   -> std::optional<ChosenList> {
                       auto self = weak.lock();
                       if (!self) return std::nullopt;
                       // A flip of the refresher is a new list state: the dates are read again.
                       self->lastRefresher_ = std::get<1>(value);
                       if (!self->filterStr.get().empty()) return std::nullopt;
                       return ChosenList{std::get<0>(value), std::get<2>(value)};
                   }),
               *this, [](RecentsModel& self, const ChosenList& chosen) {
                   // A search may have started between the two hops; its results own the list.
                   if (!self.filterStr.get().empty()) return;
                   // The list is read here, at the end of the hops (carried through them it was
                   // copied at each), and a kind's list read before is taken as it was made.
                   self.handleRepeatFreeUpdate(self.tabSwitchShown(chosen.mode));
                   self.settleIfChosenChanged(chosen.mode, chosen.scope);
               });

    // 4 and 6. A name search 0.3 s after the text stops changing.
    sinkOnMain(filterStr.publisher()
                   .removeDuplicates()
                   .debounce(platform::seconds(0.3), main)
                   .filter([](const std::string& text) { return !text.empty(); }),
               *this, [](RecentsModel& self, const std::string& text) { self.startSearch(text); });

    // 7. Search results.
    if (search_.results) {
        searchAnswer_ = search_.results->get();
        sinkOnMain(search_.results->publisher().dropFirst(), *this,
                   [](RecentsModel& self, const SharedList<platform::URL>& results) { self.searchResultsArrived(results); });
    }

    // 8. The search text cleared.
    sinkOnMain(filterStr.publisher().removeDuplicates().filter([](const std::string& text) { return text.empty(); }).dropFirst(),
               *this, [](RecentsModel& self, const std::string&) { self.searchCleared(); });

    // 9. A kind change during a search.
    sinkOnMain(fileFilterMode.publisher().dropFirst(), *this, [](RecentsModel& self, const FileFilterMode&) {
        if (!self.filterStr.get().empty()) self.kindChangedDuringSearch();
    });
    // A scope change during a search changes no list, and settles all the same.
    sinkOnMain(recentsTimeScope.publisher().dropFirst(), *this, [](RecentsModel& self, const RecentsTimeScope&) {
        if (!self.filterStr.get().empty()) self.settleIfChosenChanged(self.fileFilterMode.get(), self.recentsTimeScope.get());
    });

    // The results follow the list state: its changes and the watcher's renames while a search is
    // shown.
    sinkOnMain(refresher, *this, [](RecentsModel& self, const bool&) { self.listStateChangedDuringSearch(); });
    sinkOnMain(services_.renames ? *services_.renames : lightweightRenames().eraseToAnyPublisher(), *this,
               [](RecentsModel& self, const LightweightRenamePayload& renames) { self.renamedDuringSearch(renames); });

    // 10. A key typed while the grid had the focus.
    sinkOnMain(LBBus::typed<LBSignal::Focus::SearchField>(), *this,
               [](RecentsModel& self, const LBSignal::Focus::SearchField& signal) {
                   self.typedKey(signal.charactersIgnoringModifiers);
               });
}

// ---- The displayed list.

void RecentsModel::setRecentsDisplayed(SharedURLList list) {
    positions_.listReplaced(recentsDisplayed_);
    recentsDisplayed_ = std::move(list);
    const std::uint64_t generation = ++displayedGeneration_;
    std::weak_ptr<RecentsModel> weak = LBBus::weakOwner(*this);
    platform::DispatchQueue::main()->async([weak, generation] {
        auto self = weak.lock();
        // A newer list replaced this one: its own publication follows.
        if (!self || self->displayedGeneration_ != generation) return;
        self->recentsDisplayedPublished.set(self->recentsDisplayed_);
    });
}

std::optional<FileItem> RecentsModel::item(long position) const {
    if (position < 0 || position >= static_cast<long>(recentsDisplayed_.size())) return std::nullopt;
    const auto& url = recentsDisplayed_[static_cast<std::size_t>(position)];
    return FileItem{ItemID(url), url};
}

std::optional<long> RecentsModel::index(const ItemID& id) const {
    return positions_.index(recentsDisplayed_, id);
}

// ---- Lists.

std::vector<platform::URL> RecentsModel::applyTimeScope(const std::vector<platform::URL>& list, RecentsTimeScope scope,
                                                        std::size_t limit) {
    const auto lookBack = interval(scope);
    if (!lookBack) return std::vector<platform::URL>(list.begin(), list.begin() + static_cast<long>(std::min(limit, list.size())));
    const platform::Date cutoff = platform::Clock::current().now() - *lookBack;
    auto volumes = services_.mountedVolumePaths();
    const std::unordered_set<std::string> volumePaths(volumes.begin(), volumes.end());
    // The seconds every scope compares: +infinity for an entry kept whatever the cutoff.
    const auto secondsOf = [&](const platform::URL& url) {
        if (!volumePaths.empty() && volumePaths.contains(url.path())) return std::numeric_limits<double>::infinity();
        const auto date = services_.displayDate(url);
        return date ? date->timeIntervalSinceReferenceDate() : std::numeric_limits<double>::infinity();
    };
    const double cutoffSeconds = cutoff.timeIntervalSinceReferenceDate();
    std::vector<platform::URL> kept;
    kept.reserve(std::min(limit, list.size()));

    const auto& all = store_->state().all;
    if (&list != &all) {
        for (const auto& url : list) {
            if (kept.size() >= limit) break;
            if (secondsOf(url) >= cutoffSeconds) kept.push_back(url);
        }
        return kept;
    }
    auto& dates = scopeDates_;
    if (dates.list != all.data() || dates.size != all.size() || dates.refresher != lastRefresher_ || dates.volumes != volumes) {
        dates.list = all.data();
        dates.size = all.size();
        dates.refresher = lastRefresher_;
        dates.volumes = std::move(volumes);
        dates.seconds.clear();
    }
    for (std::size_t i = 0; i < all.size() && kept.size() < limit; ++i) {
        if (i == dates.seconds.size()) dates.seconds.push_back(secondsOf(all[i]));
        if (dates.seconds[i] >= cutoffSeconds) kept.push_back(all[i]);
    }
    return kept;
}

std::vector<platform::URL> RecentsModel::tabSwitchList(FileFilterMode mode) { return tabSwitchShown(mode).urls(); }

SharedURLList RecentsModel::tabSwitchShown(FileFilterMode mode) {
    const auto started = std::chrono::steady_clock::now();
    const auto& list = store_->items(mode);
    // All recents under a time scope are read through the scope (its dates are kept per list
    // state); every other choice is the first entries of the kind's list, read in place.
    std::vector<platform::URL> scopedList;
    const bool scoped = mode == FileFilterMode::allRecents && interval(recentsTimeScope.get()).has_value();
    if (scoped) scopedList = applyTimeScope(list, recentsTimeScope.get(), std::size_t(maxItems));
    const platform::URL* first = scoped ? scopedList.data() : list.data();
    const std::size_t count = scoped ? scopedList.size() : std::min(list.size(), std::size_t(maxItems));

    TabList& made = tabLists_[mode];
    if (made.given.size() != count || !std::equal(first, first + count, made.given.begin())) {
        made.given = scoped ? SharedURLList(std::move(scopedList)) : SharedURLList(std::vector<platform::URL>(first, first + count));
        made.repeated = repeatedPositions(made.given).size();
        made.shown = made.repeated == 0 ? made.given : SharedURLList(dedupeByPath(made.given.urls()));
    }
    if (made.repeated > 0)
        Log::recents().error("handleRecentsUpdate: dropped %ld duplicate path(s)", static_cast<long>(made.repeated));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    char spent[32];
    std::snprintf(spent, sizeof spent, "%.1f", ms);
    Log::perf().notice("tab-switch %{public}s: %{public}sms, %ld items", std::string(rawValue(mode)), std::string(spent),
                       static_cast<long>(made.given.size()));
    return made.shown;
}

RecentsModel::DiagnosticsCounts RecentsModel::diagnosticsCounts() {
    DiagnosticsCounts counts;
    counts.displayed = static_cast<long>(recentsDisplayed_.size());
    counts.all = static_cast<long>(store_->state().all.size());
    counts.ready = recentsReady.get();
    counts.images = static_cast<long>(store_->items(FileFilterMode::images).size());
    counts.documents = static_cast<long>(store_->items(FileFilterMode::documents).size());
    counts.video = static_cast<long>(store_->items(FileFilterMode::video).size());
    counts.audio = static_cast<long>(store_->items(FileFilterMode::audio).size());
    return counts;
}

// ---- Search.

void RecentsModel::startSearch(const std::string& text) {
    if (!search_.start) return;
    searchedText_ = text;
    searchedItems_ = itemsNamed(text);
    searchAgain_ = false;
    search_.start(text);
}

std::uint64_t RecentsModel::itemsNamed(const std::string& text) {
    const auto& all = store_->state().all;
    auto& names = listedNames_;
    if (names.list != all.data() || names.size != all.size() || names.changes != listStateChanges_) {
        names.list = all.data();
        names.size = all.size();
        names.changes = listStateChanges_;
        names.names.clear();
        names.ends.clear();
        names.pathHashes.clear();
        names.ends.reserve(all.size());
        names.pathHashes.reserve(all.size());
        for (const auto& url : all) {
            const std::string_view path = url.filePath();
            const auto slash = path.rfind('/');
            names.names.append(slash == std::string_view::npos ? path : path.substr(slash + 1));
            names.ends.push_back(static_cast<std::uint32_t>(names.names.size()));
            names.pathHashes.push_back(std::hash<std::string_view>()(path));
        }
    }
    // The query's own name test, so that what it would find among these items decides.
    const platform::NameMatcher matcher(text);
    const std::string_view block(names.names);
    std::uint64_t print = 14695981039346656037ull;
    std::uint32_t begin = 0;
    for (std::size_t i = 0; i < names.ends.size(); begin = names.ends[i++])
        if (matcher.matches(block.substr(begin, names.ends[i] - begin)))
            print = (print ^ names.pathHashes[i]) * 1099511628211ull;
    return print;
}

void RecentsModel::listStateChangedDuringSearch() {
    ++listStateChanges_;
    // A text typed since starts its own search once it rests.
    if (searchedText_.empty() || filterStr.get() != searchedText_) return;
    const std::uint64_t items = itemsNamed(searchedText_);
    if (items == searchedItems_) return;
    searchedItems_ = items;
    // One query at a time: a running one may have walked past the change, so it runs once more
    // when its answer is in (a restart for every change would never finish in a busy folder).
    if (search_.isSearching && search_.isSearching->get()) {
        searchAgain_ = true;
        return;
    }
    Log::recents().notice("search results follow the list: searching again");
    search_.start(searchedText_);
}

void RecentsModel::renamedDuringSearch(const LightweightRenamePayload& renames) {
    if (filterStr.get().empty() || renames.mapping.empty()) return;
    std::vector<std::pair<std::string, std::string>> moves;
    moves.reserve(renames.mapping.size());
    for (const auto& rename : renames.mapping) moves.emplace_back(rename.old.path(), rename.new_.path());
    if (auto followed = RecentsWatcher2::rerooted(searchAnswer_.items(), moves, {}); followed != searchAnswer_.items())
        searchAnswer_ = SharedList<platform::URL>(std::move(followed));
    // The shown items are renamed where they stand, as the grid renames its tiles: the selection
    // the watcher moved to the new names finds them, and a rename's reveal sees the new list.
    // Whether the new name still matches, and where it sorts, the search run again decides.
    if (auto shown = RecentsWatcher2::rerooted(recentsDisplayed_.urls(), moves, {}); shown != recentsDisplayed_.urls())
        handleRecentsUpdate(std::move(shown));
}

void RecentsModel::showSearchAnswer() {
    // Filtered only until the cap is reached: the same first items, without testing the rest.
    handleRecentsUpdate(filterSearchResults(searchAnswer_.items(), fileFilterMode.get(), std::size_t(maxItems), *services_.tileCache));
}

void RecentsModel::searchResultsArrived(const SharedList<platform::URL>& results) {
    searchAnswer_ = results;
    if (filterStr.get().empty()) return;
    // Empty interim results while a query still runs are not a list.
    if (results.empty() && search_.isSearching && search_.isSearching->get()) return;
    showSearchAnswer();
    if (searchAgain_ && filterStr.get() == searchedText_) {
        searchAgain_ = false;
        Log::recents().notice("search results follow the list: searching again");
        search_.start(searchedText_);
    }
}

void RecentsModel::searchCleared() {
    searchedText_.clear();
    searchAgain_ = false;
    listedNames_ = ListedNames{};
    if (search_.stop) search_.stop();
    // The kind's list as a tab switch shows it: all recents keep their time scope (shown unscoped,
    // the list would disagree with the scope the menu names until the list next changed).
    handleRepeatFreeUpdate(tabSwitchShown(fileFilterMode.get()));
}

void RecentsModel::kindChangedDuringSearch() {
    // With nothing to re-filter the kind has settled all the same.
    if (!searchAnswer_.empty()) showSearchAnswer();
    settleIfChosenChanged(fileFilterMode.get(), recentsTimeScope.get());
}

void RecentsModel::settleIfChosenChanged(FileFilterMode mode, RecentsTimeScope scope) {
    const std::pair chosen{mode, scope};
    if (chosen == settledChoice_) return;
    settledChoice_ = chosen;
    displayedSettled().send(chosen.first);
}

void RecentsModel::typedKey(const std::string& characters) {
    if (!characters.empty()) {
        // The first scalar decides: control characters and the function-key range are no text.
        const auto c0 = static_cast<unsigned char>(characters[0]);
        char32_t first = c0;
        if (c0 >= 0xC0) {
            const int extra = c0 >= 0xF0 ? 3 : c0 >= 0xE0 ? 2 : 1;
            first = c0 & (0x3F >> extra);
            for (int i = 1; i <= extra && i < static_cast<int>(characters.size()); ++i)
                first = (first << 6) | (static_cast<unsigned char>(characters[static_cast<std::size_t>(i)]) & 0x3F);
        }
        const bool control = first < 0x20 || first == 0x7F;
        const bool functionKey = first >= 0xF700 && first <= 0xF8FF;
        if (!control && !functionKey) filterStr.set(filterStr.get() + characters);
    }
    focusStateHack.set(!focusStateHack.get());
}

void RecentsModel::sendAction(const LBCAction& action) {
    services_.signals->send(LBSignal::Recents::Action{action, false});
}

// ---- The one door.

bool RecentsModel::isUnchanged(const std::vector<platform::URL>& next, const std::vector<platform::URL>& old) {
    if (next.size() != old.size()) return false;
    if (next.empty()) return true;
    if (next.front() != old.front() || next.back() != old.back()) return false;
    const std::size_t head = std::min<std::size_t>(next.size(), 20);
    if (!std::equal(next.begin(), next.begin() + static_cast<long>(head), old.begin())) return false;
    if (std::equal(next.begin(), next.end(), old.begin())) return true;  // the common case: the same list again
    const std::unordered_set<platform::URL> a(next.begin(), next.end());
    const std::unordered_set<platform::URL> b(old.begin(), old.end());
    return a == b;
}

namespace {

// True when standardising the absolute path could change nothing: no empty, "." or ".." component
// and no final slash. Such a path is its own key, without the standardising's copies.
bool isPlainAbsolutePath(const std::string& path) {
    if (path.size() < 2 || path[0] != '/' || path.back() == '/') return false;
    for (std::size_t start = 1; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::size_t length = end - start;
        if (length == 0) return false;
        if (path[start] == '.' && (length == 1 || (length == 2 && path[start + 1] == '.'))) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

namespace {

// The standardised path a repeat is told by.
std::string repeatKey(const platform::URL& url) {
    std::string path = url.isFileURL() ? url.path() : std::string();
    if (!url.isFileURL() || !isPlainAbsolutePath(path)) path = url.standardizedFileURL().path();
    return path;
}

}  // namespace

std::vector<std::size_t> RecentsModel::repeatedPositions(const std::vector<platform::URL>& list) {
    // One key per entry and one (hash, position) pair per entry, sorted: equal keys stand side by
    // side with the first-listed one first. Two allocations for the list rather than a set node
    // per entry; the keys are compared only where hashes meet.
    std::vector<std::string> keys;
    keys.reserve(list.size());
    for (const auto& url : list) keys.push_back(repeatKey(url));
    std::vector<std::pair<std::size_t, std::size_t>> order;
    order.reserve(list.size());
    for (std::size_t i = 0; i < keys.size(); ++i) order.emplace_back(std::hash<std::string>()(keys[i]), i);
    std::sort(order.begin(), order.end());
    std::vector<std::size_t> repeated;
    for (std::size_t run = 0; run < order.size();) {
        std::size_t end = run + 1;
        while (end < order.size() && order[end].first == order[run].first) ++end;
        for (std::size_t j = run + 1; j < end; ++j)
            for (std::size_t k = run; k < j; ++k)
                if (keys[order[k].second] == keys[order[j].second]) {
                    repeated.push_back(order[j].second);
                    break;
                }
        run = end;
    }
    std::sort(repeated.begin(), repeated.end());
    return repeated;
}

std::vector<platform::URL> RecentsModel::dedupeByPath(std::vector<platform::URL> list) {
    // In place: a list without repeats (the common case) is returned as it came, not copied.
    const auto repeated = repeatedPositions(list);
    if (repeated.empty()) return list;
    std::size_t next = 0, at = 0;
    std::erase_if(list, [&](const platform::URL&) {
        const bool drop = next < repeated.size() && repeated[next] == at;
        if (drop) ++next;
        ++at;
        return drop;
    });
    return list;
}

void RecentsModel::handleRecentsUpdate(std::vector<platform::URL> list) {
    // The list shown again needs no repeat removal: the shown one has none.
    if (lastFilterMode == fileFilterMode.get() && list.size() == recentsDisplayed_.size() &&
        isUnchanged(list, recentsDisplayed_))
        return;
    const std::size_t given = list.size();
    auto deduped = dedupeByPath(std::move(list));
    if (deduped.size() != given)
        Log::recents().error("handleRecentsUpdate: dropped %ld duplicate path(s)", static_cast<long>(given - deduped.size()));
    handleRepeatFreeUpdate(SharedURLList(std::move(deduped)));
}

void RecentsModel::handleRepeatFreeUpdate(const SharedURLList& list) {
    const bool sameKind = lastFilterMode == fileFilterMode.get();
    if (!sameKind) lastFilterMode = fileFilterMode.get();
    // The list shown again (a refresh that changed nothing of this kind) is told at once.
    if (sameKind && (list.sameList(recentsDisplayed_) ||
                     (list.size() == recentsDisplayed_.size() && isUnchanged(list, recentsDisplayed_))))
        return;
    replaceDisplayed(list);
}

void RecentsModel::replaceDisplayed(SharedURLList list) {
    // The list is shared from here on: the publishers, the grid, the path bar and the position
    // map hold it without copying its entries.
    const SharedURLList oldList = recentsDisplayed_;
    setRecentsDisplayed(std::move(list));
    Log::ui().notice("displayedReplaced(updateRecentsDisplayed): %ld items", static_cast<long>(recentsDisplayed_.size()));
    displayedReplaced().send(recentsDisplayed_);

    const auto selection = services_.selection->selection.get();
    if (!selection.empty() && !oldList.empty()) {
        if (!services_.gate->isLocked()) externalDeleteCheck(oldList);
    } else if (oldList.empty() && !recentsDisplayed_.empty()) {
        if (services_.selection->selection.get().empty()) {
            std::weak_ptr<RecentsModel> weak = LBBus::weakOwner(*this);
            platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + platform::seconds(0.05),
                                                        [weak, shown = recentsDisplayed_] {
                                                            if (auto self = weak.lock()) self->autoSelectFirstOnLoad(shown);
                                                        });
        }
    }
}

namespace {

// The entries of `selection` that `list` holds: one pass over the list asking the selection (a few
// items as a rule) of each entry, instead of a set made of the whole list's 2,000 URLs.
std::set<platform::URL> heldOf(const std::set<platform::URL>& selection, const std::vector<platform::URL>& list) {
    std::set<platform::URL> held;
    if (selection.empty()) return held;
    for (const auto& url : list)
        if (selection.contains(url)) held.insert(url);
    return held;
}

}  // namespace

void RecentsModel::externalDeleteCheck(const std::vector<platform::URL>& oldList) {
    DeleteCheck check;
    check.selection = services_.selection->selection.get();
    const std::set<platform::URL> shown = heldOf(check.selection, recentsDisplayed_);
    for (const auto& url : check.selection) {
        if (shown.contains(url)) continue;
        check.candidates.push_back(url);
        auto found = std::find(oldList.begin(), oldList.end(), url);
        check.oldPositions.push_back(found == oldList.end() ? std::nullopt
                                                            : std::optional(static_cast<std::size_t>(found - oldList.begin())));
    }
    if (!check.candidates.empty()) startDeleteCheck(std::move(check));
}

void RecentsModel::startDeleteCheck(DeleteCheck check) {
    if (deleteCheckInFlight_) {
        pendingDeleteChecks_.push_back(std::move(check));
        return;
    }
    deleteCheckInFlight_ = true;
    std::weak_ptr<RecentsModel> weak = LBBus::weakOwner(*this);
    platform::DispatchQueue::global(platform::QoS::userInitiated)
        ->async([weak, exists = services_.fileExists, check = std::move(check)]() mutable {
            std::vector<bool> gone;
            gone.reserve(check.candidates.size());
            for (const auto& url : check.candidates) {
                const std::string path = url.path();
                gone.push_back(!(exists ? exists(path) : ::access(path.c_str(), F_OK) == 0));
            }
            platform::DispatchQueue::main()->async([weak, check = std::move(check), gone = std::move(gone)] {
                auto self = weak.lock();
                if (!self) return;
                self->deleteCheckInFlight_ = false;
                self->finishDeleteCheck(check, gone);
                if (self->pendingDeleteChecks_.empty()) return;
                DeleteCheck next = std::move(self->pendingDeleteChecks_.front());
                self->pendingDeleteChecks_.pop_front();
                self->startDeleteCheck(std::move(next));
            });
        });
}

void RecentsModel::finishDeleteCheck(const DeleteCheck& check, const std::vector<bool>& missing) {
    auto& holder = *services_.selection;
    // The answers belong to the selection and the list they were asked for: a selection the user
    // (or an earlier check) changed meanwhile, or a gate locked since, is left as it is.
    if (holder.selection.get() != check.selection || services_.gate->isLocked()) return;
    // The candidates are of the selection, which is the check's still.
    const std::set<platform::URL> shown = heldOf(check.selection, recentsDisplayed_);
    std::vector<platform::URL> moving, deleted;
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < check.candidates.size(); ++i) {
        const auto& url = check.candidates[i];
        if (!missing[i] || shown.contains(url)) continue;
        if (holder.isInFlightMove(url)) {
            moving.push_back(url);
            continue;
        }
        deleted.push_back(url);
        if (check.oldPositions[i]) positions.push_back(*check.oldPositions[i]);
    }
    if (!moving.empty()) divodizara::BasicLogger::log("EXTERNAL_DELETE", "⏸️ SUPPRESSED (in-flight move): " + quotedNames(moving));
    if (deleted.empty()) return;
    divodizara::BasicLogger::log("EXTERNAL_DELETE", "🗑️ Files deleted externally: " + quotedNames(deleted));

    if (positions.empty()) return;
    const std::size_t f = *std::min_element(positions.begin(), positions.end());
    const std::size_t n = recentsDisplayed_.size();
    const std::size_t m = std::min(n, f);
    const std::unordered_set<platform::URL> gone(deleted.begin(), deleted.end());
    std::optional<platform::URL> neighbour;
    for (std::size_t i = f; i < n && !neighbour; ++i)
        if (!gone.contains(recentsDisplayed_[i])) neighbour = recentsDisplayed_[i];
    for (std::size_t i = 0; !neighbour && i < m; ++i)
        if (!gone.contains(recentsDisplayed_[i])) neighbour = recentsDisplayed_[i];
    if (neighbour) {
        divodizara::BasicLogger::log("EXTERNAL_DELETE", "✅ Auto-selecting neighbor: " + neighbour->lastPathComponent());
        writeSelection({*neighbour});
    } else {
        divodizara::BasicLogger::log("EXTERNAL_DELETE", "⚠️ No neighbor found, clearing selection");
        writeSelection({});
    }
}

void RecentsModel::autoSelectFirstOnLoad(const std::vector<platform::URL>& list) {
    if (!list.empty()) {
        divodizara::BasicLogger::log("RECENTS", "📍 [INIT] Auto-selecting first file on load");
        writeSelection({list.front()});
    }
    sendAction(LBCAction::MakeFirstResponder());
}

}  // namespace lumbra
