/*
 * Runs the pack rules over lists whose dates, folders and watched roots come from tables, and
 * checks three results: the URLs left in the list, what the pack memory records, and the sets a
 * pass publishes. The fixture's helpers fill the tables and build URLs, and run() hands both to
 * applyPackRules. The published sets are asked for without naming a memory and outlive the pass
 * that made them, so a test has to run its own pass before it asks. Later tests change the memory
 * between passes, hold a pass halfway on another thread, and run the passes after the exit has
 * begun.
 */
#include "app/noise/GroupingDecider.h"

#include "app/model/FileActivityStore.h"
#include "app/model/GroupOverrideStore.h"
#include "app/noise/PackMemoryStore.h"
#include "app/noise/RecentsFilter.h"
#include "app/noise/SortKey.h"

#include "platform/core/Clock.h"
#include "platform/core/Logger.h"
#include "platform/core/PlatformPaths.h"
#include "platform/dispatch/ExitQuiesce.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/BadFiles.h"
#include "platform/testsupport/TempHome.h"
#include "platform/testsupport/WaitScale.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

using namespace lumbra;
using platform::Date;
using platform::URL;

namespace {

// A list whose dates and kinds come from a table, not from the disk.
class GroupingDeciderTest : public ::testing::Test {
protected:
    // The clock stands at the same instant as t0, so offsets given to the helpers are also offsets
    // from the current time.
    platform::ScopedManualClock clock{Date(800000000.0)};
    Date t0 = Date(800000000.0);
    // Declared before memory and overrides, which are both constructed from it.
    platform::UserDefaults defaults{platform::test::tempHome() + "/packs.json"};
    std::shared_ptr<PackMemoryStore> memory = PackMemoryStore::make(defaults);
    GroupOverrideStore overrides{defaults, FileActivityStore::shared()};

    void setOverride(const std::string& path, GroupOverride::Mode mode) {
        overrides.state().access([&](GroupOverrideStore::Map& map) { GroupOverrideStore::setMode(map, mode, path); });
    }
    // Dates by path; a path without an entry is undated.
    std::map<std::string, Date> dates;
    std::set<std::string> dirs;
    std::unordered_set<std::string> watched;
    // Never reset within a test, so two calls of files() for one folder give different names: f0
    // to f5, then f6 to f11.
    int serial = 0;

    // The closures read the fixture's tables when they are called, so entries added later still
    // count. The memory goes in as a plain pointer: after a test replaces memory, providers have
    // to be made again, which run() does on each call.
    GroupingDecider::Providers providers() {
        GroupingDecider::Providers p;
        p.date = [this](const URL& u) {
            auto it = dates.find(u.path());
            // distantPast stands for no date, and the burst rule leaves such items out.
            return it == dates.end() ? Date::distantPast() : it->second;
        };
        p.parent = [](const URL& u) { return u.deletingLastPathComponent().path(); };
        p.isDirectory = [this](const URL& u) { return dirs.count(u.path()) > 0; };
        p.watchRoots = [this] { return watched; };
        p.memory = memory.get();
        p.overrides = &overrides;
        return p;
    }
    // Makes n files dated from t0 + start, step seconds apart: n 3, start 10 and step 10 give t0 +
    // 10, + 20 and + 30. Nothing is written to disk.
    std::vector<URL> files(const std::string& folder, int n, double start, double step) {
        std::vector<URL> out;
        for (int i = 0; i < n; ++i) {
            const auto path = folder + "/f" + std::to_string(serial++) + ".jpg";
            dates[path] = t0 + start + i * step;
            out.push_back(URL::fileURLWithPath(path, false));
        }
        return out;
    }
    // Enters the path in dirs as well as dates; without the first, isDirectory would report a
    // plain file.
    URL folder(const std::string& path, double at) {
        dirs.insert(path);
        dates[path] = t0 + at;
        return URL::fileURLWithPath(path, true);
    }
    std::vector<std::string> run(const std::vector<URL>& list) {
        std::vector<std::string> out;
        for (const auto& u : GroupingDecider::applyPackRules(list, providers())) out.push_back(u.path());
        return out;
    }
    static std::vector<std::string> paths(const std::vector<URL>& urls) {
        std::vector<std::string> out;
        for (const auto& u : urls) out.push_back(u.path());
        return out;
    }
};

}  // namespace

TEST_F(GroupingDeciderTest, BurstRunsSplitAtGapsOverTenMinutes) {
    // Feeds burstMembers directly with dated URLs, so these cases depend on neither the memory nor
    // the overrides.
    auto pairs = [&](std::vector<double> offsets) {
        std::vector<GroupingDecider::Dated> out;
        for (std::size_t i = 0; i < offsets.size(); ++i)
            out.emplace_back(URL::fileURLWithPath("/d/f" + std::to_string(i), false), t0 + offsets[i]);
        return out;
    };
    struct Case {
        const char* what;
        std::vector<double> offsets;
        // The expected number of files in bursts, summed over the runs.
        std::size_t hidden;
    };
    // A run needs six files, and a gap of 600 s still joins two neighbours. In the fourth case the
    // step from 1200 to 1801 is 601 s, which leaves two runs of three and hides nothing. In the
    // last case the first six are hidden and the later five stay.
    const std::vector<Case> cases = {
        {"six within two minutes", {0, 20, 40, 60, 80, 100}, 6},
        {"five", {0, 20, 40, 60, 80}, 0},
        {"gaps of exactly 600 s keep one run", {0, 600, 1200, 1800, 2400, 3000}, 6},
        {"a gap of 601 s splits it", {0, 600, 1200, 1801, 2401, 3001}, 0},
        {"two bursts", {0, 60, 120, 180, 240, 300, 14400, 14460, 14520, 14580, 14640, 14700}, 12},
        {"six then five", {0, 60, 120, 180, 240, 300, 14400, 14460, 14520, 14580, 14640}, 6},
    };
    for (const auto& c : cases) EXPECT_EQ(GroupingDecider::burstMembers(pairs(c.offsets)).size(), c.hidden) << c.what;
    // Undated items never count.
    auto undated = pairs({0, 20, 40, 60, 80});
    // With the undated file the list has six entries, enough for a run if it were counted.
    undated.emplace_back(URL::fileURLWithPath("/d/u", false), Date::distantPast());
    EXPECT_TRUE(GroupingDecider::burstMembers(undated).empty());
}

TEST_F(GroupingDeciderTest, BatchRuleForNewFolders) {
    const auto dir = folder("/u/New", 0);
    // Three files 10, 20 and 30 s after their folder are too few for a burst, so it is the batch
    // rule that folds them here.
    const auto soon = files("/u/New", 3, 10, 10);
    EXPECT_EQ(run({dir, soon[0], soon[1], soon[2]}), (std::vector<std::string>{"/u/New"}));
    EXPECT_TRUE(memory->isPack("/u/New"));

    const auto late = folder("/u/Late", 0);
    // The first file comes 660 s after the folder, too late for the batch rule, so the folder and
    // its three files all stay.
    const auto after = files("/u/Late", 3, 660, 10);
    EXPECT_EQ(run({late, after[0], after[1], after[2]}).size(), 4u);

    const auto single = folder("/u/One", 0);
    // One file is not a batch even 5 s after its folder.
    const auto one = files("/u/One", 1, 5, 0);
    EXPECT_EQ(run({single, one[0]}).size(), 2u);
}

TEST_F(GroupingDeciderTest, RootsAreNeverPacks) {
    watched = {"/u/Downloads"};
    // Recorded as a pack beforehand, so the pass must also drop an existing record for a folder
    // that is a root.
    memory->recordPack("/u/Downloads", t0);
    // Twenty files 5 s apart would be a burst in an ordinary folder; the same holds for the groups
    // of six below. Only the root rule keeps them apart.
    auto list = files("/u/Downloads", 20, 0, 5);
    const auto volumes = platform::PlatformPaths::volumeRoots();
    // A volume root ends in a slash, so the name is appended directly.
    const auto volume = volumes.front() + "Backup";
    auto onVolume = files(volume, 6, 0, 5);
    // A folder inside a volume is not a root itself and can become a pack.
    auto inVolume = files(volume + "/Photos", 6, 0, 5);
    const auto cloud = platform::PlatformPaths::cloudRoots().front();
    auto inCloud = files(cloud, 6, 0, 5);
    list.insert(list.end(), onVolume.begin(), onVolume.end());
    list.insert(list.end(), inVolume.begin(), inVolume.end());
    list.insert(list.end(), inCloud.begin(), inCloud.end());
    const auto out = run(list);
    EXPECT_FALSE(memory->isPack("/u/Downloads"));
    EXPECT_FALSE(memory->isPack(volume));
    EXPECT_FALSE(memory->isPack(cloud));
    EXPECT_TRUE(memory->isPack(volume + "/Photos"));
    EXPECT_EQ(out.size(), 20u + 6u + 6u + 1u);  // the six photos fold into their folder's tile
    // Photos was not in the list. The pass adds its tile at the end, after the cloud files,
    // although its photos stood before them.
    EXPECT_EQ(out.back(), volume + "/Photos");

    // A name has to follow the mount folder for a path to be a root: /Volumes/Backup is one,
    // /Volumes/ is not. The watched set is empty here, so the answers come from the path alone.
    EXPECT_TRUE(GroupingDecider::isGroupingRoot("/Volumes/Backup", std::unordered_set<std::string>{}));
    EXPECT_FALSE(GroupingDecider::isGroupingRoot("/Volumes/", std::unordered_set<std::string>{}));
    EXPECT_TRUE(GroupingDecider::isGroupingRoot("/x/Library/CloudStorage/Drive", std::unordered_set<std::string>{}));
    EXPECT_FALSE(GroupingDecider::isGroupingRoot("/x/Library/CloudStorage/", std::unordered_set<std::string>{}));
    EXPECT_TRUE(GroupingDecider::isGroupingRoot(cloud, std::unordered_set<std::string>{}));
}

TEST_F(GroupingDeciderTest, OverridesForceOrForbidPacks) {
    // The record exists before the override is set, which shows that alwaysExpand removes a known
    // pack as well as preventing a new one.
    memory->recordPack("/u/Open", t0);
    setOverride("/u/Open", GroupOverride::Mode::alwaysExpand);
    const auto open = files("/u/Open", 8, 0, 5);
    EXPECT_EQ(run(open).size(), 8u);
    EXPECT_FALSE(memory->isPack("/u/Open"));

    setOverride("/u/Forced", GroupOverride::Mode::alwaysCollapse);
    const auto forced = folder("/u/Forced", 0);
    const auto sub = folder("/u/Forced/Sub", 0);
    // Single files almost 100,000 s away from their folders meet neither the burst rule nor the
    // batch rule, so only the override can fold them. It also reaches through Sub to the file
    // below it.
    const auto deep = files("/u/Forced/Sub", 1, 99999, 0);
    const auto top = files("/u/Forced", 1, -99999, 0);
    EXPECT_EQ(run({forced, sub, deep[0], top[0]}), (std::vector<std::string>{"/u/Forced"}));
    // A forced folder is published as a pack but leaves no record in the memory, so the two
    // questions differ.
    EXPECT_FALSE(memory->isPack("/u/Forced"));
    EXPECT_TRUE(GroupingDecider::isPackFolder("/u/Forced"));
}

TEST_F(GroupingDeciderTest, RuleAHidesOnlyUnderAVisibleFolder) {
    // A pack detected earlier, whose folder is no longer listed: its files fail open.
    memory->recordPack("/u/Old", t0 - 100);
    memory->addHiddenChildren({"/u/Old/a.txt", "/u/Old/b.txt"}, "/u/Old");
    // These files have no dates in the table, so no rule can detect the pack anew and the ledger
    // alone decides.
    const std::vector<URL> oldFiles = {URL::fileURLWithPath("/u/Old/a.txt", false),
                                       URL::fileURLWithPath("/u/Old/b.txt", false)};
    {
        // Captures the log of this one pass, which must write a single line with the number of
        // files shown, here 2.
        platform::ScopedLogCapture log;
        EXPECT_EQ(run(oldFiles).size(), 2u);
        const auto entries = log.entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].category, "recents");
        EXPECT_EQ(entries[0].message, "Rule-A fail-open: showing 2 ledger-hidden file(s) with no visible pack folder");
    }
    // With the grandparent listed, they hide.
    const auto parent = folder("/u", 0);
    // /u is not a pack. It is enough that a folder above the files is listed, even though /u/Old
    // itself is not.
    EXPECT_EQ(run({parent, oldFiles[0], oldFiles[1]}), (std::vector<std::string>{"/u"}));
    // An escaped file shows inside a visible pack folder.
    memory->addEscaped("/u/Old/b.txt");
    const auto oldDir = folder("/u/Old", 0);
    EXPECT_EQ(run({oldDir, oldFiles[0], oldFiles[1]}), (std::vector<std::string>{"/u/Old", "/u/Old/b.txt"}));
    // A subfolder inside a pack folder leaves the list.
    const auto inner = folder("/u/Old/Inner", 0);
    EXPECT_EQ(run({oldDir, inner}), (std::vector<std::string>{"/u/Old"}));
    // Keys keep their case: "/u/old/a.txt" is another file.
    EXPECT_EQ(run({oldDir, URL::fileURLWithPath("/u/old/a.txt", false)}).size(), 2u);
}

TEST_F(GroupingDeciderTest, RepeatedDetectionKeepsTheFirstDate) {
    const auto shoot = files("/u/Shoot", 6, 0, 10);
    run(shoot);
    // The six files lie at 0, 10, 20, 30, 40 and 50 s, so the newest is at t0 + 50.
    EXPECT_EQ(memory->lastFileDateFor("/u/Shoot"), t0 + 50);
    memory->addEscaped(shoot[0].path());
    auto more = shoot;
    // A second burst an hour later, from 3600 to 3650 s, in the same folder. The stored last file
    // date stays at 50 s while the lift date moves on to 3650 s.
    for (const auto& u : files("/u/Shoot", 6, 3600, 10)) more.push_back(u);
    run(more);
    EXPECT_EQ(memory->lastFileDateFor("/u/Shoot"), t0 + 50);
    EXPECT_EQ(memory->liftDateFor("/u/Shoot"), t0 + 3650);
    // The first burst is detected again in the second pass, and that takes its file out of the
    // escaped set.
    EXPECT_FALSE(memory->stateCopy().escaped.count(shoot[0].path()));
}

// A pass that finds no new pack publishes what the memory holds; every change of the memory
// between two such passes (or another memory) must show in what the second one publishes and
// hides, never the sets of the first.
TEST_F(GroupingDeciderTest, APassThatFindsNothingNewPublishesEveryChangeOfTheMemory) {
    struct Case {
        const char* name;
        std::function<void(PackMemoryStore&)> change;
        // What the pass after the change must publish: whether a.txt and b.txt are hidden, and
        // whether /u/Old and /u/New are packs.
        bool aHidden, bHidden, oldIsPack, newIsPack;
    };
    const std::vector<Case> cases = {
        {"nothing changes", [](PackMemoryStore&) {}, true, false, true, false},
        {"a file escapes", [](PackMemoryStore& m) { m.addEscaped("/u/Old/a.txt"); }, false, false, true, false},
        {"a file joins the ledger", [](PackMemoryStore& m) { m.addHiddenChildren({"/u/Old/b.txt"}, "/u/Old"); }, true,
         true, true, false},
        {"the pack is removed", [](PackMemoryStore& m) { m.removePack("/u/Old"); }, false, false, false, false},
        {"the pack is forgotten", [](PackMemoryStore& m) { m.forget("/u/Old"); }, false, false, false, false},
        {"the pack is renamed", [](PackMemoryStore& m) { m.rename("/u/Old", "/u/New"); }, false, false, false, true},
        {"a new pack is recorded", [](PackMemoryStore& m) { m.recordPack("/u/New", Date(800000000.0)); }, true, false,
         true, true},
    };
    // The two files are undated, so no pass here detects a pack. /u is listed to give hidden files
    // a visible folder above them; without it they would be shown.
    const std::vector<URL> list = {folder("/u", 0), URL::fileURLWithPath("/u/Old/a.txt", false),
                                   URL::fileURLWithPath("/u/Old/b.txt", false)};
    // Held by pointer so that a store keeps its address when the vector grows.
    std::vector<std::unique_ptr<platform::UserDefaults>> stores;
    for (const auto& c : cases) {
        // Each case gets a file of its own, so packs saved by one case cannot be loaded by the
        // next.
        stores.push_back(std::make_unique<platform::UserDefaults>(platform::test::tempHome() + "/packs-" +
                                                                  std::to_string(stores.size()) + ".json"));
        memory = PackMemoryStore::make(*stores.back());
        memory->recordPack("/u/Old", t0 - 100);
        memory->addHiddenChildren({"/u/Old/a.txt"}, "/u/Old");
        // This pass publishes the sets that the change must then make out of date. With a.txt in
        // the ledger and b.txt not, only b.txt is shown.
        ASSERT_EQ(run(list), (std::vector<std::string>{"/u", "/u/Old/b.txt"})) << c.name;
        ASSERT_TRUE(GroupingDecider::isLedgerHidden("/u/Old/a.txt")) << c.name;
        c.change(*memory);
        // Built in the order of the list, since the comparison is of ordered vectors. After the
        // rename, for example, neither file is hidden and all three paths are expected.
        std::vector<std::string> expected{"/u"};
        if (!c.aHidden) expected.push_back("/u/Old/a.txt");
        if (!c.bHidden) expected.push_back("/u/Old/b.txt");
        EXPECT_EQ(run(list), expected) << c.name;
        EXPECT_EQ(GroupingDecider::isLedgerHidden("/u/Old/a.txt"), c.aHidden) << c.name;
        EXPECT_EQ(GroupingDecider::isLedgerHidden("/u/Old/b.txt"), c.bHidden) << c.name;
        EXPECT_EQ(GroupingDecider::isPackFolder("/u/Old"), c.oldIsPack) << c.name;
        EXPECT_EQ(GroupingDecider::isPackFolder("/u/New"), c.newIsPack) << c.name;
    }
    // Another memory holding nothing: its pass publishes nothing of the last one's.
    stores.push_back(std::make_unique<platform::UserDefaults>(platform::test::tempHome() + "/packs-empty.json"));
    memory = PackMemoryStore::make(*stores.back());
    EXPECT_EQ(run(list), (std::vector<std::string>{"/u", "/u/Old/a.txt", "/u/Old/b.txt"}));
    // The last case left a.txt published as hidden and /u/New as a pack, so two false answers show
    // that the sets were replaced and not added to.
    EXPECT_FALSE(GroupingDecider::isLedgerHidden("/u/Old/a.txt"));
    EXPECT_FALSE(GroupingDecider::isPackFolder("/u/New"));
}

// Passes over one memory that keeps changing between them: what each publishes as hidden is the
// memory's ledger less its escaped files, whether the pass patched the set it published before
// (the memory only gained keys) or had to copy it whole (a key may have left).
TEST_F(GroupingDeciderTest, EachPassPublishesTheLedgerLessTheEscapedFilesAfterEveryChange) {
    const std::vector<URL> list = {folder("/u", 0), URL::fileURLWithPath("/u/Old/a.txt", false)};
    memory->recordPack("/u/Old", t0 - 100);
    auto& m = *memory;
    // The steps build on one another and must keep this order: b.txt can only stop being escaped
    // after it escaped, and e.txt joins /u/New only once the rename has made that pack.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"a file joins a ledger", [&] { m.addHiddenChildren({"/u/Old/a.txt"}, "/u/Old"); }},
        {"two more join", [&] { m.addHiddenChildren({"/u/Old/b.txt", "/u/Old/c.txt"}, "/u/Old"); }},
        {"one escapes", [&] { m.addEscaped("/u/Old/b.txt"); }},
        {"it is no longer escaped", [&] { m.clearEscaped({"/u/Old/b.txt"}); }},
        {"another pack hides a file",
         [&] {
             m.recordPack("/u/P", t0);
             m.addHiddenChildren({"/u/P/x.txt"}, "/u/P");
         }},
        {"that pack is removed", [&] { m.removePack("/u/P"); }},
        {"a hidden file is forgotten", [&] { m.forget("/u/Old/c.txt"); }},
        {"a file joins after the removal", [&] { m.addHiddenChildren({"/u/Old/d.txt"}, "/u/Old"); }},
        {"the pack is renamed", [&] { m.rename("/u/Old", "/u/New"); }},
        {"a file joins the renamed pack", [&] { m.addHiddenChildren({"/u/New/e.txt"}, "/u/New"); }},
        {"a pack of 1,100 files joins at once",
         [&] {
             std::unordered_set<std::string> many;
             // Gives f0 to f1099, so f1100 in a later step is a new key and not a duplicate.
             for (int i = 0; i < 1100; ++i) many.insert("/u/Big/f" + std::to_string(i));
             m.recordPack("/u/Big", t0);
             m.addHiddenChildren(many, "/u/Big");
         }},
        {"one of them escapes", [&] { m.addEscaped("/u/Big/f7"); }},
        {"one more joins after that", [&] { m.addHiddenChildren({"/u/Big/f1100"}, "/u/Big"); }},
        {"nothing changes", [] {}},
    };
    // Publishes a set before the first step, so that this step too starts from an earlier
    // publication.
    run(list);
    for (const auto& [what, change] : steps) {
        change();
        run(list);
        const auto state = m.stateCopy();
        // Worked out from the memory's own state: with a, b and c in the ledger and b escaped, a
        // and c are expected. Whole sets are compared, so both a key left behind and a key missed
        // would show.
        auto expected = state.hiddenReverse;
        for (const auto& k : state.escaped) expected.erase(k);
        EXPECT_EQ(GroupingDecider::hiddenChildKeys(), expected) << what;
    }
}

// A pass held where it makes the sets it publishes (a saved file joining its pack, then a pass
// that copies the whole ledger): the main thread's questions about the published sets are answered
// meanwhile, with what the last pass published, and the held pass's sets are answered after it.
TEST_F(GroupingDeciderTest, ReadersOfThePublishedSetsNeverWaitForAPassMakingThem) {
    // Meeting point of the test and the held pass. The pass sets reached, the test sets released,
    // and both are read and written under lock.
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        bool reached = false, released = false;
    };
    // Shared with the closure that fills it, so a question still blocked after the time limit
    // writes to memory that exists even when the test has ended.
    struct Answers {
        bool aHidden = false, bHidden = false, oldIsPack = false;
        std::unordered_set<std::string> hidden;
    };
    const std::vector<URL> list = {folder("/u", 0), URL::fileURLWithPath("/u/Old/a.txt", false),
                                   URL::fileURLWithPath("/u/Old/b.txt", false)};
    // The second change undoes the first, so the order matters: b.txt starts out unpublished in
    // the first round and published in the second.
    const std::vector<std::pair<const char*, std::function<void(PackMemoryStore&)>>> changes = {
        {"a file joins the ledger (a patch)", [](PackMemoryStore& m) { m.addHiddenChildren({"/u/Old/b.txt"}, "/u/Old"); }},
        {"a file leaves it (a whole copy)", [](PackMemoryStore& m) { m.forget("/u/Old/b.txt"); }},
    };
    memory->recordPack("/u/Old", t0 - 100);
    memory->addHiddenChildren({"/u/Old/a.txt"}, "/u/Old");
    run(list);
    for (const auto& [what, change] : changes) {
        // Read before the change; this is the answer readers must still get while the pass is
        // held.
        const bool bBefore = GroupingDecider::isLedgerHidden("/u/Old/b.txt");
        change(*memory);
        auto gate = std::make_shared<Gate>();
        auto p = providers();
        // The pass calls this while making its sets and stays here until the test releases it.
        p.publishing = [gate] {
            std::unique_lock hold(gate->lock);
            gate->reached = true;
            gate->changed.notify_all();
            gate->changed.wait(hold, [&] { return gate->released; });
        };
        // The providers are copied into the thread. The list is taken by reference, which works
        // because the thread is joined before the list goes out of scope.
        std::thread pass([p, &list] { GroupingDecider::applyPackRules(list, p); });
        bool reached;
        {
            std::unique_lock wait(gate->lock);
            reached = gate->changed.wait_for(wait, platform::test::scaled(std::chrono::seconds(10)),
                                             [&] { return gate->reached; });
        }
        auto answers = std::make_shared<Answers>();
        // The questions are asked only if the pass is known to be held; otherwise an answer would
        // prove nothing about waiting.
        const bool answered = reached && platform::test::endsWithin(
            [answers] {
                answers->aHidden = GroupingDecider::isLedgerHidden("/u/Old/a.txt");
                answers->bHidden = GroupingDecider::isLedgerHidden("/u/Old/b.txt");
                answers->oldIsPack = GroupingDecider::isPackFolder("/u/Old");
                answers->hidden = GroupingDecider::hiddenChildKeys();
            },
            std::chrono::seconds(10));
        {
            // The gate is opened whether or not the questions were answered, or the join below
            // would never return.
            std::lock_guard release(gate->lock);
            gate->released = true;
            gate->changed.notify_all();
        }
        // Joined before the first ASSERT, because a failing ASSERT returns from the test, and
        // destroying a thread that is still joinable ends the process.
        pass.join();
        ASSERT_TRUE(reached) << what << ": the pass never began making its sets";
        ASSERT_TRUE(answered) << what << ": a question about the published sets waited for the pass";
        EXPECT_TRUE(answers->aHidden) << what;
        EXPECT_EQ(answers->bHidden, bBefore) << what;
        EXPECT_TRUE(answers->oldIsPack) << what;
        // While the pass is held the old set is seen: a.txt alone in the first round, a.txt and
        // b.txt in the second.
        EXPECT_EQ(answers->hidden.size(), bBefore ? 2u : 1u) << what;
        // Once the pass has ended its own sets are visible, so the answer for b.txt is the
        // opposite of the one before.
        EXPECT_EQ(GroupingDecider::isLedgerHidden("/u/Old/b.txt"), !bBefore) << what;
    }
}

namespace {

// Once the exit is asked for, the long passes over a list stop at their next item and hand their
// input back: the pack rules publish nothing and fold nothing, the recents filter keeps even a
// file that is gone, the sort keys are not made. (Their results are not used at the exit; what
// matters is that the worker running them returns at once.) The exit is for good, so this runs
// in a child process.
class PassesAtTheExit : public GroupingDeciderTest {
public:
    // The fixture inherits a pure virtual TestBody; overriding it lets the class be constructed
    // outside a TEST_F.
    void TestBody() override {}
    // Hides the fixture's run(list), which is why the call below names its class. Each path ends
    // in _Exit, so nothing returns to the test framework in the child.
    [[noreturn]] void run() {
        auto fail = [](const std::string& what) {
            std::fprintf(stderr, "broken: %s\n", what.c_str());
            // _Exit skips exit handlers and static destructors, and the nonzero code makes the
            // parent test fail.
            std::_Exit(1);
        };
        const auto dir = folder("/u/New", 0);
        const auto soon = files("/u/New", 3, 10, 10);
        const std::vector<URL> list{dir, soon[0], soon[1], soon[2]};
        // Shows first that this list folds, so that getting it back unchanged later can only come
        // from the exit.
        if (GroupingDeciderTest::run(list) != std::vector<std::string>{"/u/New"}) fail("no pack before the exit");
        const std::vector<URL> twoFiles{URL::fileURLWithPath("/nowhere/a.txt", false), URL::fileURLWithPath("/nowhere/b.txt", false)};
        const NoiseConfig config = NoiseConfig::make({}, std::vector<std::string>{});
        LBCollectionCache tiles;
        RecentsFilter::Options existing;
        existing.checkExistence = true;
        // The same kind of check for the filter: neither file exists, so both are dropped while
        // the process runs normally.
        if (!RecentsFilter::apply(twoFiles, existing, config, {.tileCache = &tiles}).empty())
            fail("the filter kept files that are gone before the exit");

        (void)platform::closeWorkerPoolsForExit(std::chrono::milliseconds(0));
        // By now the memory also holds /u/New as a pack, yet the four URLs must come back in their
        // order.
        const auto packed = GroupingDecider::applyPackRules(list, providers());
        if (paths(packed) != paths(list)) fail("the pack rules folded a list at the exit");
        if (RecentsFilter::apply(twoFiles, existing, config, {.tileCache = &tiles}) != twoFiles)
            fail("the filter went on at the exit");
        if (!SortKey::compute(twoFiles, t0, config, false, {.tileCache = &tiles}).empty())
            fail("sort keys were made at the exit");
        std::_Exit(0);
    }
};

}  // namespace

TEST(GroupingDeciderExit, ThePassesOverAListHandItBackAtTheExit) {
    // The threadsafe style starts the test program anew for the child instead of going on from a
    // fork, so threads started by earlier tests play no part in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The fixture is constructed inside the statement, so it is the child that builds it, and
    // closing the worker pools leaves the parent's pools open for other tests.
    EXPECT_EXIT(PassesAtTheExit().run(), ::testing::ExitedWithCode(0), "");
}
