// The recents model: the displayed list by kind, time scope and search; the one door with its
// unchanged check, de-duplication and selection upkeep; the settle report; positions.

#include "app/base/LBBus.h"
#include "app/base/LBSignal.h"
#include "app/gridstate/RefreshGate.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/model/ItemID.h"
#include "app/pipeline/RecentsStore.h"
#include "app/sources/GlobalSearchService.h"
#include "app/viewmodel/RecentsModel.h"
#include "app/viewmodel/SearchResultKinds.h"
#include "app/startup/EngineServices.h"

#include "Divodizara/core/Logger.h"
#include "platform/basalt/SignalsService.h"
#include "platform/core/Clock.h"
#include "platform/core/Logger.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/testsupport/HangingMount.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using lumbra::FileFilterMode;
using lumbra::LBCAction;
using lumbra::RecentsModel;
using lumbra::RecentsStore;
using lumbra::RecentsTimeScope;
using lumbra::SelectionHolder;
using platform::URL;

URL rmUrl(const std::string& path) { return URL::fileURLWithPath(path, false); }

std::vector<URL> rmUrls(const std::string& prefix, int count) {
    std::vector<URL> out;
    for (int i = 0; i < count; ++i) out.push_back(rmUrl(prefix + std::to_string(i)));
    return out;
}

std::vector<std::string> rmNames(const std::vector<URL>& urls) {
    std::vector<std::string> out;
    for (const auto& url : urls) out.push_back(url.lastPathComponent());
    return out;
}

class RecentsModelTest : public ::testing::Test {
protected:
    // The model reads and writes the fixture's selection and gate, never the process's.
    RecentsModelTest() {
        // The kind lists of the list state collapse the process's grouped folders, brought up as
        // the start-up does.
        lumbra::startEngineServices();
        gate.holder = &holder;
        actionsChannel_.onUpdate(platform::Executor::immediate(),
                                 [this](const lumbra::LBSignal::Recents::Action& a) { actions.push_back(a.action); });
        replaced_ = RecentsModel::displayedReplaced().sink([this](const std::vector<URL>& list) { replaced.push_back(list); });
        settled_ = RecentsModel::displayedSettled().sink([this](const FileFilterMode& mode) { settled.push_back(mode); });
    }
    ~RecentsModelTest() override {
        model.reset();
        platform::test::drainMainQueue();
    }

    // The model over the fixture's scripted search, or the one given.
    RecentsModel& make(std::optional<RecentsModel::Search> given = std::nullopt) {
        RecentsModel::Search search = given ? *given
                                            : RecentsModel::Search{[this](const std::string& text) { searched.push_back(text); },
                                                                   [this] { ++stops; }, &results, &searching};
        RecentsModel::Services services{&store, refresher.publisher(), search, [this] { return volumes; },
                                        [this](const URL& url) -> std::optional<platform::Date> {
                                            auto found = dates.find(url.path());
                                            if (found == dates.end()) return std::nullopt;
                                            return found->second;
                                        },
                                        &signals};
        services.selection = &holder;
        services.gate = &gate;
        services.fileExists = fileExists;
        model = std::make_unique<RecentsModel>(std::move(services));
        settle();
        return *model;
    }
    void settle() { platform::test::drainMainQueue(); }
    // Until the pool thread answered whether the selected items that left the list are on disk,
    // and the answer was applied.
    void deleteCheckAnswered() {
        ASSERT_TRUE(platform::test::runMainUntil([&] { return !model->externalDeleteCheckPending(); }));
    }
    // Past the search debounce, then the queue drained.
    void pastDebounce() {
        clock->advanceSeconds(0.31);
        settle();
    }
    void setAll(const std::vector<URL>& all) {
        store.apply(RecentsStore::SetAll{all});
        flip();
    }
    void setKind(FileFilterMode mode, const std::vector<URL>& list) {
        auto& state = store.mutableState();
        state.categories[mode] = list;
        state.freshGeneration[mode] = state.generation;
    }
    void flip() {
        refresher.set(!refresher.get());
        settle();
    }
    // An item dated `ago` seconds before now.
    URL dated(const std::string& path, double ago) {
        dates[path] = clock->now() - ago;
        return rmUrl(path);
    }

    platform::ScopedManualClock clock;
    RecentsStore store{[] { return false; }};
    platform::Published<bool> refresher{false};
    platform::Published<lumbra::SharedList<URL>> results;
    platform::Published<bool> searching{false};
    std::vector<std::string> searched;
    int stops = 0;
    std::vector<std::string> volumes;
    std::map<std::string, platform::Date> dates;
    std::function<bool(const std::string&)> fileExists;  // none: the disk
    basalt::SignalsService signals;
    platform::Channel<lumbra::LBSignal::Recents::Action> actionsChannel_ = signals.subscribeFor<lumbra::LBSignal::Recents::Action>();
    std::vector<LBCAction> actions;
    std::vector<std::vector<URL>> replaced;
    std::vector<FileFilterMode> settled;
    platform::AnyCancellable replaced_, settled_;
    SelectionHolder holder;
    lumbra::RefreshGate gate;
    // A test's own name search over real files, freed after the model that reads it.
    std::optional<lumbra::GlobalSearchService> realSearch;
    std::unique_ptr<RecentsModel> model;
};

TEST_F(RecentsModelTest, TheKindsListIsShownAndPublishedOneTurnLater) {
    auto& m = make();
    setKind(FileFilterMode::images, {rmUrl("/p/a.png"), rmUrl("/p/b.png")});
    setAll(rmUrls("/p/f", 3));
    EXPECT_EQ(m.recentsDisplayed(), rmUrls("/p/f", 3));
    EXPECT_EQ(m.recentsDisplayedPublished.get(), rmUrls("/p/f", 3));

    m.fileFilterMode.set(FileFilterMode::images);
    settle();
    EXPECT_EQ(rmNames(m.recentsDisplayed()), (std::vector<std::string>{"a.png", "b.png"}));
    ASSERT_FALSE(replaced.empty());
    EXPECT_EQ(replaced.back(), m.recentsDisplayed());
}

TEST_F(RecentsModelTest, EveryListIsCutTo2000) {
    auto& m = make();
    setAll(rmUrls("/p/f", 2500));
    EXPECT_EQ(m.recentsDisplayed().size(), 2000u);
    EXPECT_EQ(m.recentsDisplayed().back(), rmUrl("/p/f1999"));
}

// The time scope narrows all recents only: no date stays, the cutoff itself stays, a mounted
// volume's root stays whatever its date, and the other kinds are never narrowed.
TEST_F(RecentsModelTest, TimeScopeTable) {
    auto& m = make();
    const URL fresh = dated("/p/fresh", 2 * 3600);
    const URL atCutoff = dated("/p/cutoff", 86400);
    const URL old = dated("/p/old", 3 * 86400);
    const URL undated = rmUrl("/p/undated");
    const URL volume = dated("/media/ann/Stick", 40 * 86400);
    volumes = {"/media/ann/Stick"};
    setKind(FileFilterMode::documents, {old});
    setAll({fresh, atCutoff, old, undated, volume});

    struct Case {
        RecentsTimeScope scope;
        FileFilterMode mode;
        std::vector<std::string> shown;
    } cases[] = {
        {RecentsTimeScope::all, FileFilterMode::allRecents, {"fresh", "cutoff", "old", "undated", "Stick"}},
        {RecentsTimeScope::h24, FileFilterMode::allRecents, {"fresh", "cutoff", "undated", "Stick"}},
        {RecentsTimeScope::d7, FileFilterMode::allRecents, {"fresh", "cutoff", "old", "undated", "Stick"}},
        {RecentsTimeScope::h24, FileFilterMode::documents, {"old"}},
    };
    for (const auto& c : cases) {
        m.recentsTimeScope.set(c.scope);
        m.fileFilterMode.set(c.mode);
        settle();
        EXPECT_EQ(rmNames(m.recentsDisplayed()), c.shown) << lumbra::rawValue(c.scope) << " " << lumbra::rawValue(c.mode);
    }
}

// A scope switch compares the dates read for the list state shown: a new list state (a flip of
// the refresher, even over the same list) and a volume mounted since read them again.
TEST_F(RecentsModelTest, TimeScopeReadsTheDatesOfEachListState) {
    auto& m = make();
    const URL fresh = dated("/p/fresh", 2 * 3600);
    const URL old = dated("/p/old", 3 * 86400);
    const URL stick = dated("/media/ann/Stick", 40 * 86400);
    setAll({fresh, old, stick});
    const auto shownIn = [&](RecentsTimeScope scope) {
        m.recentsTimeScope.set(scope);
        settle();
        return rmNames(m.recentsDisplayed());
    };
    EXPECT_EQ(shownIn(RecentsTimeScope::h24), std::vector<std::string>{"fresh"});
    EXPECT_EQ(shownIn(RecentsTimeScope::d7), (std::vector<std::string>{"fresh", "old"}));

    dated("/p/old", 3600);  // the file was used again: the engine's next list state has its new date
    dated("/p/fresh", 2 * 86400);
    flip();
    EXPECT_EQ(shownIn(RecentsTimeScope::all), (std::vector<std::string>{"fresh", "old", "Stick"}));
    EXPECT_EQ(shownIn(RecentsTimeScope::h24), std::vector<std::string>{"old"});

    volumes = {"/media/ann/Stick"};
    EXPECT_EQ(shownIn(RecentsTimeScope::d7), (std::vector<std::string>{"fresh", "old", "Stick"}));
    EXPECT_EQ(shownIn(RecentsTimeScope::h24), (std::vector<std::string>{"old", "Stick"}));
}

// The unchanged check: a swap at 30/40 of 50 is not shown; a change in the first 20 or at the last
// position is; after a kind change the same list is shown again.
TEST_F(RecentsModelTest, UnchangedCheckTable) {
    const auto base = rmUrls("/p/f", 50);
    auto swapped = [&](std::size_t i, std::size_t j) {
        auto list = base;
        std::swap(list[i], list[j]);
        return list;
    };
    EXPECT_TRUE(RecentsModel::isUnchanged(base, base));
    EXPECT_TRUE(RecentsModel::isUnchanged(swapped(30, 40), base));
    EXPECT_FALSE(RecentsModel::isUnchanged(swapped(3, 4), base));
    EXPECT_FALSE(RecentsModel::isUnchanged(swapped(30, 49), base));
    auto replacedOne = base;
    replacedOne[30] = rmUrl("/p/other");
    EXPECT_FALSE(RecentsModel::isUnchanged(replacedOne, base));
    EXPECT_TRUE(RecentsModel::isUnchanged({}, {}));

    auto& m = make();
    setAll(base);
    const auto count = replaced.size();
    setAll(base);
    EXPECT_EQ(replaced.size(), count) << "the same list again is not republished";
    store.apply(RecentsStore::SetAll{swapped(30, 40)});
    flip();
    EXPECT_EQ(replaced.size(), count);
    EXPECT_EQ(m.recentsDisplayed(), base);

    m.fileFilterMode.set(FileFilterMode::folders);  // folders show all recents' readiness, own list
    setKind(FileFilterMode::folders, base);
    settle();
    EXPECT_EQ(replaced.size(), count + 1) << "a kind change shows its list even when it equals the old one";
}

// Paths are keys compared exactly: a repeated path goes, a name that differs in case stays.
TEST_F(RecentsModelTest, RepeatedPathsAreDroppedExactly) {
    platform::ScopedLogCapture logs;
    auto& m = make();
    m.handleRecentsUpdate({rmUrl("/p/A.txt"), rmUrl("/p/a.txt"), rmUrl("/p/x/../A.txt"), rmUrl("/p/./b"), rmUrl("/p/b"),
                           rmUrl("/p/.b"), rmUrl("/p/..b")});
    EXPECT_EQ(rmNames(m.recentsDisplayed()), (std::vector<std::string>{"A.txt", "a.txt", "b", ".b", "..b"}));
    bool logged = false;
    for (const auto& line : logs.messages()) logged |= line == "handleRecentsUpdate: dropped 2 duplicate path(s)";
    EXPECT_TRUE(logged);
}

// A tab switch back takes the list it made for a kind only while the kind's entries are the same:
// a list state changed anywhere (an entry in the middle, the last one, one more, a new repeat)
// shows its entries as a first switch would, repeats removed whichever way the list came.
TEST_F(RecentsModelTest, ATabSwitchBackShowsTheKindsEntriesAsTheyAreNow) {
    auto& m = make();
    auto images = rmUrls("/p/i", 30);
    images[12] = images[3];
    setKind(FileFilterMode::images, images);
    setAll(rmUrls("/p/f", 5));
    struct Step {
        const char* what;
        std::function<void(std::vector<URL>&)> change;
    } steps[] = {
        {"nothing changed", [](std::vector<URL>&) {}},
        {"an entry in the middle renamed", [](std::vector<URL>& l) { l[20] = rmUrl("/p/renamed"); }},
        {"the last entry replaced", [](std::vector<URL>& l) { l.back() = rmUrl("/p/last"); }},
        {"one entry more", [](std::vector<URL>& l) { l.push_back(rmUrl("/p/more")); }},
        {"a second repeat", [](std::vector<URL>& l) { l[25] = l[4]; }},
        {"the repeats gone",
         [](std::vector<URL>& l) {
             l[12] = rmUrl("/p/twelve");
             l[25] = rmUrl("/p/twentyfive");
         }},
    };
    for (const auto& step : steps) {
        m.fileFilterMode.set(FileFilterMode::documents);
        settle();
        step.change(images);
        setKind(FileFilterMode::images, images);
        flip();
        m.fileFilterMode.set(FileFilterMode::images);
        settle();
        const auto fresh = RecentsModel::dedupeByPath(images);
        EXPECT_EQ(m.recentsDisplayed(), fresh) << step.what;
        ASSERT_FALSE(replaced.empty());
        EXPECT_EQ(replaced.back(), fresh) << step.what;
        EXPECT_EQ(m.tabSwitchList(FileFilterMode::images), fresh) << step.what;
    }
}

TEST_F(RecentsModelTest, ThePublishedCopySkipsAReplacedList) {
    auto& m = make();
    std::vector<std::vector<URL>> published;
    auto token = m.recentsDisplayedPublished.publisher().dropFirst().sink([&](const std::vector<URL>& l) { published.push_back(l); });
    m.setRecentsDisplayed(rmUrls("/p/a", 2));
    m.setRecentsDisplayed(rmUrls("/p/b", 3));
    EXPECT_TRUE(published.empty()) << "published one turn later";
    settle();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0], rmUrls("/p/b", 3));
}

TEST_F(RecentsModelTest, PositionsAndItems) {
    auto& m = make();
    const std::string home = platform::test::tempHome();
    const std::string target = platform::test::writeFile("t.txt", "x");
    ASSERT_EQ(::link(target.c_str(), (home + "/hard.txt").c_str()), 0);
    const URL a = rmUrl(home + "/t.txt"), b = rmUrl(home + "/hard.txt"), c = rmUrl("/p/none");
    m.setRecentsDisplayed({c, a, b});
    EXPECT_EQ(m.index(lumbra::ItemID(b)), 1) << "two URLs of one item: the first position";
    EXPECT_EQ(m.index(lumbra::ItemID(c)), 0);
    EXPECT_FALSE(m.index(lumbra::ItemID(rmUrl("/p/other"))));
    EXPECT_FALSE(m.item(-1));
    EXPECT_FALSE(m.item(3));
    ASSERT_TRUE(m.item(2));
    EXPECT_EQ(m.item(2)->url, b);
    m.setRecentsDisplayed({a});
    EXPECT_FALSE(m.index(lumbra::ItemID(c))) << "the map follows a new list";
}

TEST_F(RecentsModelTest, TheFirstNonEmptyListSelectsAndScrollsOnce) {
    auto& m = make();
    setAll(rmUrls("/p/f", 3));
    EXPECT_TRUE(holder.selection.get().empty());
    clock->advanceSeconds(0.05);
    settle();
    EXPECT_EQ(holder.selection.get(), std::set<URL>{rmUrl("/p/f0")});
    EXPECT_EQ(actions, (std::vector<LBCAction>{LBCAction::ScrollToTopAndMakeFirstResponder(), LBCAction::MakeFirstResponder()}));

    actions.clear();
    setAll({});
    deleteCheckAnswered();  // the selected /p/f0 is gone from disk too: the selection is cleared
    EXPECT_TRUE(holder.selection.get().empty());
    setAll(rmUrls("/p/g", 2));
    clock->advanceSeconds(0.05);
    settle();
    EXPECT_EQ(actions, std::vector<LBCAction>{LBCAction::MakeFirstResponder()}) << "no second scroll to the top";
    EXPECT_EQ(m.recentsDisplayed().size(), 2u);
}

// Selected files vanishing from disk: the neighbour of the first gone is selected, in-flight moves
// are only logged, a locked gate changes nothing, a file that still exists keeps the selection.
TEST_F(RecentsModelTest, ExternalDeletesSelectANeighbour) {
    const std::string home = platform::test::tempHome();
    std::vector<URL> list;
    for (int i = 0; i < 10; ++i) list.push_back(rmUrl(platform::test::writeFile("f" + std::to_string(i), "x")));
    auto without = [&](std::initializer_list<int> gone) {
        std::vector<URL> out;
        for (int i = 0; i < 10; ++i)
            if (std::find(gone.begin(), gone.end(), i) == gone.end()) out.push_back(list[i]);
        return out;
    };

    struct Case {
        std::set<int> selected;
        std::initializer_list<int> deleted;
        std::set<std::string> expected;
    } cases[] = {
        {{3}, {3}, {"f4"}},
        {{3, 5, 6}, {3}, {"f4"}},
        {{9}, {9}, {"f0"}},
    };
    for (const auto& c : cases) {
        auto& m = make();
        m.handleRecentsUpdate(list);
        std::set<URL> selection;
        for (int i : c.selected) selection.insert(list[i]);
        holder.selection.set(selection);
        for (int i : c.deleted) ::unlink(list[i].path().c_str());
        m.handleRecentsUpdate(without(c.deleted));
        deleteCheckAnswered();
        std::set<std::string> names;
        for (const auto& url : holder.selection.get()) names.insert(url.lastPathComponent());
        EXPECT_EQ(names, c.expected);
        for (int i : c.deleted) platform::test::writeFile("f" + std::to_string(i), "x");
    }

    // The only item goes: the selection is cleared.
    auto& m = make();
    m.handleRecentsUpdate({list[0]});
    holder.selection.set({list[0]});
    ::unlink(list[0].path().c_str());
    m.handleRecentsUpdate({});
    deleteCheckAnswered();
    EXPECT_TRUE(holder.selection.get().empty());
    platform::test::writeFile("f0", "x");

    // Still on disk (filtered out): the selection stays.
    m.handleRecentsUpdate(list);
    holder.selection.set({list[2]});
    m.handleRecentsUpdate(without({2}));
    deleteCheckAnswered();
    EXPECT_EQ(holder.selection.get(), std::set<URL>{list[2]});

    // The gate is locked: nothing moves.
    ::unlink(list[2].path().c_str());
    m.handleRecentsUpdate(list);
    gate.lock(lumbra::RefreshGate::LockReason::drag);
    m.handleRecentsUpdate(without({2}));
    EXPECT_FALSE(m.externalDeleteCheckPending());
    gate.unlock(lumbra::RefreshGate::LockReason::drag);
    EXPECT_EQ(holder.selection.get(), std::set<URL>{list[2]});

    // A move the application started: only logged.
    platform::ScopedLogCapture logs;
    divodizara::BasicLogger::setPublicReleaseLogging(true);
    m.handleRecentsUpdate(list);
    holder.markInFlightMove({list[2]}, 30.0);
    m.handleRecentsUpdate(without({2}));
    deleteCheckAnswered();
    EXPECT_EQ(holder.selection.get(), std::set<URL>{list[2]});
    bool suppressed = false;
    for (const auto& line : logs.messages()) suppressed |= line.find("SUPPRESSED (in-flight move)") != std::string::npos;
    divodizara::BasicLogger::setPublicReleaseLogging(false);
    EXPECT_TRUE(suppressed);
}

using platform::test::HangingMount;

// Whether a selected item that left the list is still on disk is asked on a pool thread: a mount
// that hangs on the question holds only that check, never the main queue. The answer then selects
// the neighbour, unless the selection changed while it was awaited.
TEST_F(RecentsModelTest, AHungMountHoldsOnlyTheDeleteCheck) {
    auto mount = std::make_shared<HangingMount>();
    // A failed assertion must not leave a pool thread waiting on the mount.
    struct Release {
        HangingMount& mount;
        ~Release() { mount.release(); }
    } releaseAtEnd{*mount};
    fileExists = [mount](const std::string& path) { return mount->exists(path); };
    auto& m = make();
    const auto list = rmUrls("/p/f", 5);
    const auto without = [&](std::size_t gone) {
        auto out = list;
        out.erase(out.begin() + static_cast<long>(gone));
        return out;
    };

    m.handleRecentsUpdate(list);
    holder.selection.set({list[1]});
    int before = mount->hold({"/p/f1"});
    m.handleRecentsUpdate(without(1));
    ASSERT_TRUE(mount->waitUntilAsked(before));
    bool turned = false;
    platform::DispatchQueue::main()->async([&] { turned = true; });
    EXPECT_TRUE(platform::test::runMainUntil([&] { return turned; }, std::chrono::seconds(2)))
        << "the main queue keeps running while the mount hangs";
    EXPECT_TRUE(m.externalDeleteCheckPending());
    EXPECT_EQ(holder.selection.get(), std::set<URL>{list[1]});
    mount->release();
    deleteCheckAnswered();
    EXPECT_EQ(holder.selection.get(), std::set<URL>{list[2]}) << "the neighbour after the gone item";

    // The user picks another item while the answer is awaited: that choice stays.
    m.handleRecentsUpdate(list);
    holder.selection.set({list[3]});
    before = mount->hold({"/p/f3"});
    m.handleRecentsUpdate(without(3));
    ASSERT_TRUE(mount->waitUntilAsked(before));
    holder.selection.set({list[0]});
    mount->release();
    deleteCheckAnswered();
    EXPECT_EQ(holder.selection.get(), std::set<URL>{list[0]});

    std::lock_guard guard(mount->lock);
    EXPECT_EQ(mount->askedOnMain, 0);
}

TEST_F(RecentsModelTest, SearchFiltersByKindThenCaps) {
    auto& m = make();
    setAll(rmUrls("/p/f", 3));
    m.filterStr.set("re");
    m.filterStr.set("rep");
    pastDebounce();
    EXPECT_EQ(searched, std::vector<std::string>{"rep"});

    std::vector<URL> hits;
    for (int i = 0; i < 2100; ++i) hits.push_back(rmUrl("/p/s" + std::to_string(i) + (i % 2 ? ".png" : ".txt")));
    results.set(hits);
    settle();
    EXPECT_EQ(m.recentsDisplayed().size(), 2000u);

    m.fileFilterMode.set(FileFilterMode::images);
    settle();
    EXPECT_EQ(m.recentsDisplayed().size(), 1050u) << "the kind filter first, then the cap";
    EXPECT_EQ(searched.size(), 1u) << "a kind change re-filters without a new query";

    searching.set(true);
    results.set({});
    settle();
    EXPECT_EQ(m.recentsDisplayed().size(), 1050u) << "empty interim results while the query runs are ignored";
    searching.set(false);
    results.set({});
    settle();
    EXPECT_TRUE(m.recentsDisplayed().empty());
}

// A search's results follow the list as it changes, as typing the text again would give them: a
// file dropped into a folder shows at its new place, and put back (undo) at its old one, renamed at
// once; a change of items whose names do not hold the text runs no query. Before, the results kept
// the first query's answer: the dropped file was gone from them at both places.
TEST_F(RecentsModelTest, SearchResultsFollowTheListAsTypingAgainWouldGiveThem) {
    namespace fs = std::filesystem;
    const std::string home = platform::test::tempHome() + "/follow";
    const URL grocery = rmUrl(platform::test::writeFile(home + "/Documents/Grocery list.txt", "x"));
    const URL plan = rmUrl(platform::test::writeFile(home + "/Documents/plan.md", "x"));
    const URL projects = URL::fileURLWithPath(home + "/Documents/Projects", true);
    fs::create_directories(projects.path());
    const URL dropped = rmUrl(projects.path() + "/Grocery list.txt");

    lumbra::GlobalSearchService::Services given;
    given.home = [home] { return home; };
    given.sort = [](std::vector<URL> hits) {
        std::sort(hits.begin(), hits.end(), [](const URL& a, const URL& b) { return a.path() < b.path(); });
        return hits;
    };
    auto& service = realSearch.emplace(given);
    int queries = 0;
    auto& m = make(RecentsModel::Search{[&](const std::string& text) {
                                            ++queries;
                                            service.search(text);
                                        },
                                        [&] { service.stop(); }, &service.results, &service.isSearching});
    const auto answered = [&] {
        ASSERT_TRUE(platform::test::runMainUntil([&] { return !service.isSearching.get(); }));
        settle();
    };
    // What typing "ro" again gives now.
    const auto typedAgain = [&] {
        lumbra::GlobalSearchService again(given);
        again.search("ro");
        EXPECT_TRUE(platform::test::runMainUntil([&] { return !again.isSearching.get(); }));
        return again.results.get().items();
    };

    setAll({grocery, projects, plan});
    m.filterStr.set("ro");
    pastDebounce();
    answered();
    EXPECT_EQ(m.recentsDisplayed(), (std::vector<URL>{grocery, projects}));

    // Another file comes to the list: nothing to search for.
    const URL notes = rmUrl(platform::test::writeFile(home + "/Documents/notes.md", "x"));
    setAll({notes, grocery, projects, plan});
    EXPECT_EQ(queries, 1);

    // The drop moves the file into the folder and takes it out of the list at once; once the list
    // state lists it at its new place, the results show it there.
    fs::rename(grocery.path(), dropped.path());
    m.selectionUpdate({{grocery, dropped}});
    EXPECT_EQ(m.recentsDisplayed(), std::vector<URL>{projects});
    setAll({dropped, notes, projects, plan});
    answered();
    EXPECT_EQ(queries, 2);
    EXPECT_EQ(m.recentsDisplayed(), typedAgain());
    EXPECT_EQ(m.recentsDisplayed(), (std::vector<URL>{projects, dropped}));

    // Undo puts it back: the watcher renames it in the list state and reports the rename.
    fs::rename(dropped.path(), grocery.path());
    store.apply(RecentsStore::Rename{{{dropped, grocery}}});
    refresher.set(!refresher.get());
    RecentsModel::lightweightRenames().send(lumbra::LightweightRenamePayload{{}, {{dropped, grocery}}});
    settle();
    EXPECT_EQ(std::count(m.recentsDisplayed().begin(), m.recentsDisplayed().end(), grocery), 1);
    answered();
    EXPECT_EQ(queries, 3);
    EXPECT_EQ(m.recentsDisplayed(), typedAgain());
    EXPECT_EQ(m.recentsDisplayed(), (std::vector<URL>{grocery, projects}));
}

// One query at a time: the list changing while the query runs searches once more when its answer
// is in; a list state whose matching items are as they were, or a cleared search, searches nothing.
TEST_F(RecentsModelTest, AListChangeWhileTheQueryRunsSearchesOnceMoreAfterItsAnswer) {
    auto& m = make();
    const URL grocery = rmUrl("/p/Grocery.txt"), brochure = rmUrl("/p/Brochure.pdf");
    setAll({grocery, rmUrl("/p/plan.md")});
    m.filterStr.set("ro");
    pastDebounce();
    ASSERT_EQ(searched.size(), 1u);
    searching.set(true);
    setAll({brochure, grocery, rmUrl("/p/plan.md")});
    setAll({brochure, grocery});
    EXPECT_EQ(searched.size(), 1u) << "the running query is not restarted";
    searching.set(false);
    results.set({grocery});
    settle();
    EXPECT_EQ(m.recentsDisplayed(), std::vector<URL>{grocery});
    EXPECT_EQ(searched.size(), 2u) << "once more, after its answer";
    results.set({brochure, grocery});
    settle();
    setAll({brochure, grocery, rmUrl("/p/notes.md")});
    EXPECT_EQ(searched.size(), 2u);

    m.filterStr.set("");
    settle();
    setAll({grocery});
    EXPECT_EQ(searched.size(), 2u);
}

// The kind filter with a limit stops once it has that many: the same first items as filtering
// everything and cutting afterwards.
TEST_F(RecentsModelTest, TheKindFilterWithALimitKeepsTheSameFirstItems) {
    std::vector<URL> hits;
    for (int i = 0; i < 40; ++i) hits.push_back(rmUrl("/p/h" + std::to_string(i) + (i % 3 ? ".txt" : ".png")));
    for (auto mode : {FileFilterMode::allRecents, FileFilterMode::images, FileFilterMode::documents}) {
        const auto all = lumbra::filterSearchResults(hits, mode);
        for (std::size_t limit : {std::size_t(0), std::size_t(1), std::size_t(5), all.size(), std::size_t(1000)}) {
            const std::vector<URL> first(all.begin(), all.begin() + static_cast<long>(std::min(limit, all.size())));
            EXPECT_EQ(lumbra::filterSearchResults(hits, mode, limit), first) << int(mode) << " limit " << limit;
        }
    }
}

// A hit's kind comes from the extension of its name alone: not from a dot in a folder above it,
// not from a name that only starts or ends with a dot; a folder is never a document.
TEST_F(RecentsModelTest, TheKindFilterReadsTheNamesExtension) {
    const std::string folder = platform::test::tempHome() + "/notes.txt";
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    const struct Case {
        URL url;
        bool document;
    } cases[] = {
        {rmUrl("/p/plan.txt"), true},        {rmUrl("/p/NOTES.TXT"), true},  {rmUrl("/p/a.b.pdf"), true},
        {rmUrl("/p/v1.txt/readme"), false},  {rmUrl("/p/.txt"), false},      {rmUrl("/p/report."), false},
        {rmUrl("/p/noextension"), false},    {rmUrl("/p/photo.png"), false}, {URL::fileURLWithPath(folder, true), false},
    };
    std::vector<URL> hits, documents;
    for (const auto& c : cases) {
        hits.push_back(c.url);
        if (c.document) documents.push_back(c.url);
    }
    EXPECT_EQ(lumbra::filterSearchResults(hits, FileFilterMode::documents), documents);
}

// Clearing the search shows the kind's list as its scope shows it (scope h24: the 2 h item only).
TEST_F(RecentsModelTest, ClearingTheSearchKeepsTheTimeScope) {
    auto& m = make();
    const URL recent = dated("/p/recent", 2 * 3600);
    const URL older = dated("/p/older", 3 * 86400);
    m.recentsTimeScope.set(RecentsTimeScope::h24);
    setAll({recent, older});
    EXPECT_EQ(m.recentsDisplayed(), std::vector<URL>{recent});

    m.filterStr.set("rep");
    pastDebounce();
    results.set({rmUrl("/p/report")});
    settle();
    EXPECT_EQ(rmNames(m.recentsDisplayed()), std::vector<std::string>{"report"});

    m.filterStr.set("");
    settle();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(m.recentsDisplayed(), std::vector<URL>{recent});
}

TEST_F(RecentsModelTest, TypedKeysGoToTheSearchText) {
    auto& m = make();
    struct Case {
        std::string characters;
        std::string text;
    } cases[] = {{"a", "a"}, {"é", "aé"}, {"7", "aé7"}, {"\xEF\x9C\x80", "aé7"} /* U+F700, an arrow */,
                 {"\r", "aé7"}, {"\x1B", "aé7"}, {"", "aé7"}};
    bool hack = m.focusStateHack.get();
    for (const auto& c : cases) {
        lumbra::LBBus::send(lumbra::LBSignal::Focus::SearchField{nullptr, c.characters});
        settle();
        EXPECT_EQ(m.filterStr.get(), c.text);
        EXPECT_NE(m.focusStateHack.get(), hack) << "flipped for every key";
        hack = m.focusStateHack.get();
    }
}

// Every change of the kind or scope settles once, whether its list changed or not, also during a
// search with nothing to re-filter; the tab-switch lock of the window waits for this.
TEST_F(RecentsModelTest, EveryKindChangeSettles) {
    auto& m = make();
    settled.clear();
    m.fileFilterMode.set(FileFilterMode::video);
    settle();
    m.fileFilterMode.set(FileFilterMode::audio);  // the same (empty) list
    settle();
    EXPECT_EQ(settled, (std::vector<FileFilterMode>{FileFilterMode::video, FileFilterMode::audio}));
    setAll(rmUrls("/p/f", 2));  // a new list state for the same choice: no report
    m.recentsTimeScope.set(RecentsTimeScope::h24);
    settle();
    EXPECT_EQ(settled.size(), 3u) << "a scope change settles too";

    settled.clear();
    m.filterStr.set("zz");
    pastDebounce();
    m.fileFilterMode.set(FileFilterMode::images);
    settle();
    EXPECT_EQ(settled, std::vector<FileFilterMode>{FileFilterMode::images});
}

TEST_F(RecentsModelTest, ReadinessFollowsTheChosenKind) {
    auto& m = make();
    EXPECT_FALSE(m.recentsReady.get());
    store.apply(RecentsStore::SetReady{FileFilterMode::allRecents, true});
    flip();
    EXPECT_TRUE(m.recentsReady.get());
    m.fileFilterMode.set(FileFilterMode::folders);  // stands for all recents
    settle();
    EXPECT_TRUE(m.recentsReady.get());
    m.fileFilterMode.set(FileFilterMode::images);
    settle();
    EXPECT_FALSE(m.recentsReady.get());
}

// The identities the grid needs for a tab's list are read on a pool thread a moment after each
// list state (the all-recents list and the kind lists made for it), so a click finds them in the
// path cache; an item not on disk is left out, so no identity is remembered for a path too early.
TEST_F(RecentsModelTest, TheIdentitiesOfEachTabsListAreReadAMomentAfterAListState) {
    std::vector<URL> all;
    for (int i = 0; i < 4; ++i) all.push_back(rmUrl(platform::test::writeFile("warm/d" + std::to_string(i) + ".txt", "x")));
    const URL picture = rmUrl(platform::test::writeFile("warm/p.png", "x"));
    const URL gone = rmUrl(platform::test::tempHome() + "/warm/gone.png");
    const URL unmade = rmUrl(platform::test::writeFile("warm/v.mp4", "x"));  // a kind list not made for this state
    auto& identities = lumbra::ItemIDPathCache::shared();
    for (const auto& url : {all[0], all[1], all[2], all[3], picture, gone, unmade}) identities.remove(url.path());

    make();
    store.apply(RecentsStore::SetAll{all});
    setKind(FileFilterMode::images, {gone, picture});
    store.mutableState().categories[FileFilterMode::video] = {unmade};  // stale: no fresh generation
    flip();
    EXPECT_FALSE(identities.lookup(picture.path())) << "not before the moment has passed";
    clock->advanceSeconds(lumbra::RecentsModel::identityWarmDelay + 0.01);
    settle();
    ASSERT_TRUE(platform::test::runMainUntil([&] {
        return identities.lookup(picture.path()) &&
               std::all_of(all.begin(), all.end(), [&](const URL& url) { return identities.lookup(url.path()).has_value(); });
    }));
    EXPECT_EQ(identities.lookup(picture.path())->data, lumbra::ItemID::resourceIdentifier(picture).value());
    EXPECT_FALSE(identities.lookup(picture.path())->isFallback);
    EXPECT_FALSE(identities.lookup(gone.path())) << "nothing on disk: left to the grid";
    EXPECT_FALSE(identities.lookup(unmade.path()));
}

}  // namespace
