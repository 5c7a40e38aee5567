#include "app/noise/PackMemoryStore.h"

#include "platform/core/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/BadFiles.h"
#include "platform/testsupport/TempHome.h"
#include "platform/testsupport/WaitScale.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using namespace lumbra;
using platform::Date;
using platform::DefaultsValue;

namespace {

class PackMemoryStoreTest : public ::testing::Test {
protected:
    platform::ScopedManualClock clock{Date(800000000.0)};
    Date now = Date(800000000.0);
    std::string file = platform::test::tempHome() + "/packs.json";
    std::unique_ptr<platform::UserDefaults> defaults = std::make_unique<platform::UserDefaults>(file);

    // Lets a scheduled flush run: advance past the delay and wait for the flush queue.
    void runFlush() {
        clock->advanceSeconds(PackMemoryStore::flushDelay);
        PackMemoryStore::flushQueue()->sync([] {});
    }
    std::vector<std::string> stored(const char* key) { return defaults->stringArrayForKey(key).value_or(std::vector<std::string>{}); }
};

}  // namespace

TEST_F(PackMemoryStoreTest, FirstLaunchWritesNothing) {
    auto store = PackMemoryStore::make(*defaults);
    runFlush();
    EXPECT_FALSE(defaults->objectForKey("packMemory_packs_v1").has_value());
    EXPECT_TRUE(store->stateCopy().packs.empty());
}

TEST_F(PackMemoryStoreTest, PruneAtLaunchAfterSixtyDays) {
    const double sixtyDays = PackMemoryStore::retention;
    defaults->set(DefaultsValue::Array{"/u/old", "/u/edge", "/u/undated"}, "packMemory_packs_v1");
    defaults->set(DefaultsValue::Array{"/u/old/a", "/u/old/sub/b", "/u/edge/c"}, "packMemory_escaped_v1");
    defaults->set(DefaultsValue::Dictionary{{"/u/old", now - sixtyDays - 1}, {"/u/edge", now - sixtyDays}},
                  "packMemory_lastFileDate_v1");
    defaults->set(DefaultsValue::Dictionary{{"/u/old", DefaultsValue::Array{"/u/old/x"}}}, "packMemory_hiddenChildren_v1");
    defaults->set(DefaultsValue::Dictionary{{"/u/old", now}}, "packMemory_liftDate_v1");
    auto store = PackMemoryStore::make(*defaults);
    const auto s = store->stateCopy();
    EXPECT_EQ(s.packs, (std::unordered_set<std::string>{"/u/edge", "/u/undated"}));
    EXPECT_EQ(s.escaped, (std::unordered_set<std::string>{"/u/old/sub/b", "/u/edge/c"}));
    EXPECT_TRUE(s.hiddenChildren.empty());
    EXPECT_TRUE(s.hiddenReverse.empty());
    EXPECT_TRUE(s.liftDate.empty());
    runFlush();
    EXPECT_EQ(stored("packMemory_packs_v1").size(), 2u);
    EXPECT_EQ(defaults->dictionaryForKey("packMemory_lastFileDate_v1")->size(), 1u);
    EXPECT_TRUE(defaults->dictionaryForKey("packMemory_hiddenChildren_v1")->empty());
}

TEST_F(PackMemoryStoreTest, ValuesOfTheWrongTypeLoadEmpty) {
    defaults->set(DefaultsValue("not a list"), "packMemory_packs_v1");
    defaults->set(DefaultsValue::Dictionary{{"/p", DefaultsValue::Array{"/p/a"}}, {"/q", "/q/a"}},
                  "packMemory_hiddenChildren_v1");
    defaults->set(DefaultsValue::Dictionary{{"/p", now}, {"/q", 5}}, "packMemory_liftDate_v1");
    auto store = PackMemoryStore::make(*defaults);
    const auto s = store->stateCopy();
    EXPECT_TRUE(s.packs.empty());
    EXPECT_TRUE(s.hiddenChildren.empty());
    EXPECT_TRUE(s.liftDate.empty());
}

// A pack whose date dictionary was damaged gets its date back on the next detection, and that date
// reaches the defaults, so the pack expires like any other.
TEST_F(PackMemoryStoreTest, DateOfAKnownPackIsWrittenAndLaterPruned) {
    defaults->set(DefaultsValue::Array{"/u/Shoot"}, "packMemory_packs_v1");
    defaults->set(DefaultsValue::Dictionary{{"/u/Shoot", DefaultsValue::Array{"/u/Shoot/a.jpg"}}},
                  "packMemory_hiddenChildren_v1");
    defaults->set(DefaultsValue("corrupt"), "packMemory_lastFileDate_v1");
    {
        auto store = PackMemoryStore::make(*defaults);
        store->recordPack("/u/Shoot", now - 10);
        runFlush();
    }
    ASSERT_TRUE(defaults->dictionaryForKey("packMemory_lastFileDate_v1").has_value());
    {
        auto reloaded = PackMemoryStore::make(*defaults);
        EXPECT_EQ(reloaded->lastFileDateFor("/u/Shoot"), now - 10);
    }
    clock->setNow(now + PackMemoryStore::retention + 60);
    auto later = PackMemoryStore::make(*defaults);
    EXPECT_FALSE(later->isPack("/u/Shoot"));
    EXPECT_FALSE(later->isRememberedHiddenChild("/u/Shoot/a.jpg"));
}

TEST_F(PackMemoryStoreTest, ChangesWithinTheDelayMakeOneFlush) {
    auto store = PackMemoryStore::make(*defaults);
    store->recordPack("/u/A", now);
    for (int i = 0; i < 9; ++i) store->addEscaped("/u/A/f" + std::to_string(i));
    clock->advanceSeconds(0.39);
    PackMemoryStore::flushQueue()->sync([] {});
    EXPECT_FALSE(defaults->objectForKey("packMemory_packs_v1").has_value());
    runFlush();
    EXPECT_EQ(stored("packMemory_packs_v1"), (std::vector<std::string>{"/u/A"}));
    EXPECT_EQ(stored("packMemory_escaped_v1").size(), 9u);
    EXPECT_FALSE(defaults->objectForKey("packMemory_liftDate_v1").has_value());  // never dirty
    // A later change schedules the next flush.
    store->raiseLiftDate("/u/A", now);
    runFlush();
    EXPECT_TRUE(defaults->dictionaryForKey("packMemory_liftDate_v1").has_value());
}

TEST_F(PackMemoryStoreTest, RenamesForgetsAndExactCaseKeys) {
    auto store = PackMemoryStore::make(*defaults);
    store->recordPack("/u/A", now - 100);
    store->recordPack("/u/C", now - 50);
    store->addHiddenChildren({"/u/A/x"}, "/u/A");
    store->addHiddenChildren({"/u/C/y"}, "/u/C");
    store->raiseLiftDate("/u/A", now - 10);
    store->raiseLiftDate("/u/C", now - 20);
    store->recordPack("/u/AB", now);
    store->recordPack("/u/a", now);  // another folder: keys keep their case

    store->rename("/u/A", "/u/C");
    auto s = store->stateCopy();
    EXPECT_EQ(s.packs, (std::unordered_set<std::string>{"/u/C", "/u/AB", "/u/a"}));
    EXPECT_EQ(s.lastFileDate.at("/u/C"), now - 50);  // the later date wins
    EXPECT_EQ(s.liftDate.at("/u/C"), now - 10);
    EXPECT_EQ(s.hiddenChildren.at("/u/C"), (std::unordered_set<std::string>{"/u/C/x", "/u/C/y"}));
    EXPECT_TRUE(store->isRememberedHiddenChild("/u/C/x"));

    store->rename("/u/a", "/u/A");  // a case-only rename moves the entry
    EXPECT_TRUE(store->isPack("/u/A"));
    EXPECT_FALSE(store->isPack("/u/a"));

    store->addHiddenChildren({"/u/C/z"}, "/u/AB");
    store->forget("/u/C");
    s = store->stateCopy();
    EXPECT_EQ(s.packs, (std::unordered_set<std::string>{"/u/AB", "/u/A"}));
    EXPECT_TRUE(store->isRememberedHiddenChild("/u/C/z"));  // listed under another pack: stays
    // A deleted hidden file itself leaves the ledger of the pack that holds it.
    store->addHiddenChildren({"/u/AB/gone.txt", "/u/AB/kept.txt"}, "/u/AB");
    store->forget("/u/AB/gone.txt");
    EXPECT_FALSE(store->isRememberedHiddenChild("/u/AB/gone.txt"));
    EXPECT_EQ(store->stateCopy().hiddenChildren.at("/u/AB"),
              (std::unordered_set<std::string>{"/u/C/z", "/u/AB/kept.txt"}));

    // Removing a key held only in lastFileDate changes nothing.
    runFlush();
    store->touchLastFileDate("/u/only", now);
    store->removePack("/u/only");
    clock->advanceSeconds(1);
    PackMemoryStore::flushQueue()->sync([] {});
    EXPECT_EQ(store->lastFileDateFor("/u/only"), now);
    // A known pack keeps its older date.
    store->recordPack("/u/AB", now + 100);
    EXPECT_EQ(store->lastFileDateFor("/u/AB"), now);
}

// A key of foreign bytes (a folder name that is not UTF-8) goes through the defaults file and
// back without harm to the other keys, whether the file keeps its bytes or not.
TEST_F(PackMemoryStoreTest, KeyThatIsNotUtf8SurvivesAReloadBesideTheOthers) {
    const std::string foreign = "/u/Fotos\xFF";
    {
        auto store = PackMemoryStore::make(*defaults);
        store->recordPack(foreign, now);
        store->recordPack("/u/Plain", now);
        store->addHiddenChildren({foreign + "/a.jpg"}, foreign);
        runFlush();
        defaults->synchronize();
    }
    defaults = std::make_unique<platform::UserDefaults>(file);
    auto reloaded = PackMemoryStore::make(*defaults);
    EXPECT_TRUE(reloaded->isPack("/u/Plain"));
    const auto s = reloaded->stateCopy();
    EXPECT_EQ(s.packs.size(), 2u);
    EXPECT_EQ(s.hiddenReverse.size(), 1u);
    // Whatever came back is either the key itself or matches nothing else.
    EXPECT_EQ(reloaded->isPack(foreign), reloaded->isRememberedHiddenChild(foreign + "/a.jpg"));
}

// The prune at load keeps what exists and drops what is gone, in every value: a pack folder that
// is gone takes its date, lift date and ledger entry along; a ledger keeps its existing files; a
// name that only differs in case from an existing one is gone on a case-sensitive disk. What is
// stored is the same format, reloaded as pruned.
TEST_F(PackMemoryStoreTest, PruneMissingKeepsOnlyPathsThatExist) {
    const std::string home = platform::test::tempHome();
    const std::string pack = home + "/Downloads/Photos", gonePack = home + "/Downloads/Gone";
    const std::string kept = platform::test::writeFile(pack + "/a.jpg", "x");
    const std::string escapedFile = platform::test::writeFile(home + "/Downloads/Other/e.txt", "x");
    defaults->set(DefaultsValue::Array{pack, gonePack, home + "/downloads/photos"}, "packMemory_packs_v1");
    defaults->set(DefaultsValue::Array{escapedFile, home + "/Downloads/Other/deleted.txt"}, "packMemory_escaped_v1");
    defaults->set(DefaultsValue::Dictionary{{pack, now}, {gonePack, now}}, "packMemory_lastFileDate_v1");
    defaults->set(DefaultsValue::Dictionary{{pack, DefaultsValue::Array{kept, pack + "/deleted.jpg"}},
                                            {gonePack, DefaultsValue::Array{gonePack + "/b.jpg"}}},
                  "packMemory_hiddenChildren_v1");
    defaults->set(DefaultsValue::Dictionary{{pack, now}, {home + "/Desktop/Gone", now}}, "packMemory_liftDate_v1");
    auto store = PackMemoryStore::make(*defaults);

    EXPECT_EQ(store->pruneMissing(), 7u);
    const auto s = store->stateCopy();
    EXPECT_EQ(s.packs, (std::unordered_set<std::string>{pack}));
    EXPECT_EQ(s.escaped, (std::unordered_set<std::string>{escapedFile}));
    EXPECT_EQ(s.lastFileDate.size(), 1u);
    EXPECT_TRUE(s.lastFileDate.contains(pack));
    EXPECT_EQ(s.liftDate.size(), 1u);
    EXPECT_TRUE(s.liftDate.contains(pack));
    ASSERT_EQ(s.hiddenChildren.size(), 1u);
    EXPECT_EQ(s.hiddenChildren.at(pack), (std::unordered_set<std::string>{kept}));
    EXPECT_EQ(s.hiddenReverse, (std::unordered_set<std::string>{kept}));
    EXPECT_EQ(store->pruneMissing(), 0u);  // nothing more to drop

    runFlush();
    auto reloaded = PackMemoryStore::make(*defaults);
    const auto r = reloaded->stateCopy();
    EXPECT_EQ(r.packs, s.packs);
    EXPECT_EQ(r.escaped, s.escaped);
    EXPECT_EQ(r.lastFileDate, s.lastFileDate);
    EXPECT_EQ(r.liftDate, s.liftDate);
    EXPECT_EQ(r.hiddenChildren, s.hiddenChildren);
}

// The disk is asked through the hook when one is given, never with the state lock held (the hook
// reads the store, which would deadlock otherwise).
TEST_F(PackMemoryStoreTest, PruneMissingAsksTheGivenHookOutsideTheLock) {
    defaults->set(DefaultsValue::Array{"/u/here", "/u/gone"}, "packMemory_packs_v1");
    auto store = PackMemoryStore::make(*defaults);
    std::vector<std::string> asked;
    const auto dropped = store->pruneMissing([&](const std::string& path) {
        asked.push_back(path);
        (void)store->isPack(path);
        return path == "/u/here";
    });
    EXPECT_EQ(dropped, 1u);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(store->packsCopy(), (std::unordered_set<std::string>{"/u/here"}));
}

namespace {

// Holds the first thread that passes through a seam there until released.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool reached = false, released = false;

    std::function<void()> seam(const std::shared_ptr<Gate>& self) {
        return [self] {
            std::unique_lock hold(self->lock);
            if (self->reached) return;
            self->reached = true;
            self->changed.notify_all();
            self->changed.wait(hold, [&] { return self->released; });
        };
    }
    bool waitReached() {
        std::unique_lock wait(lock);
        return changed.wait_for(wait, platform::test::scaled(std::chrono::seconds(10)), [&] { return reached; });
    }
    void release() {
        std::lock_guard guard(lock);
        released = true;
        changed.notify_all();
    }
};

void expectSameValues(const PackMemoryStore::State& actual, const PackMemoryStore::State& expected, const char* what) {
    EXPECT_EQ(actual.packs, expected.packs) << what;
    EXPECT_EQ(actual.escaped, expected.escaped) << what;
    EXPECT_EQ(actual.lastFileDate, expected.lastFileDate) << what;
    EXPECT_EQ(actual.hiddenChildren, expected.hiddenChildren) << what;
    EXPECT_EQ(actual.liftDate, expected.liftDate) << what;
    EXPECT_EQ(actual.hiddenReverse, expected.hiddenReverse) << what;
}

}  // namespace

// A flush converts what it writes with the state lock let go: while one is held in its conversion,
// the main thread's questions about each file it registers (and its forget) and a grouping pass's
// changes return at once; the held flush writes the values as they stood when it began, and the
// next one writes them as changed.
TEST_F(PackMemoryStoreTest, LookUpsAndChangesNeverWaitForAFlushInItsConversion) {
    struct Case {
        const char* name;
        std::function<void(PackMemoryStore&)> change;
    };
    const std::vector<Case> cases = {
        {"a hidden file is forgotten",
         [](PackMemoryStore& m) { m.forget(std::vector<std::string>{"/u/Shoot/a.jpg"}); }},
        {"a burst joins the ledger",
         [](PackMemoryStore& m) { m.addHiddenChildren({"/u/Shoot/c.jpg", "/u/Shoot/d.jpg"}, "/u/Shoot"); }},
        {"the pack is removed", [](PackMemoryStore& m) { m.removePack("/u/Shoot"); }},
        {"the pack is renamed", [](PackMemoryStore& m) { m.rename("/u/Shoot", "/u/Trip"); }},
        {"a file escapes", [](PackMemoryStore& m) { m.addEscaped("/u/Shoot/late.jpg"); }},
        {"the pack's last file date moves",
         [](PackMemoryStore& m) {
             if (m.touchLastFileDate("/u/Shoot", Date(800000000.0))) m.markDirty(PackMemoryStore::lastFileDate);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults = std::make_unique<platform::UserDefaults>(platform::test::tempHome() + "/" + c.name + ".json");
        auto store = PackMemoryStore::make(*defaults);
        store->recordPack("/u/Shoot", now - 10);
        store->addHiddenChildren({"/u/Shoot/a.jpg", "/u/Shoot/b.jpg"}, "/u/Shoot");
        store->raiseLiftDate("/u/Shoot", now - 10);
        store->addEscaped("/u/Other/e.txt");
        const auto before = store->stateCopy();

        auto gate = std::make_shared<Gate>();
        store->setFlushSeamForTesting(gate->seam(gate));
        clock->advanceSeconds(PackMemoryStore::flushDelay);  // the flush runs on its queue and is held
        const bool reached = gate->waitReached();
        struct Answers {
            bool isPack = false, hidden = false;
            std::optional<Date> lastFileDate;
            PackMemoryStore::State changed;
        };
        auto answers = std::make_shared<Answers>();
        const bool answered = reached && platform::test::endsWithin(
                                             [answers, store, change = c.change] {
                                                 answers->isPack = store->isPack("/u/Shoot");
                                                 answers->hidden = store->isRememberedHiddenChild("/u/Shoot/a.jpg");
                                                 answers->lastFileDate = store->lastFileDateFor("/u/Shoot");
                                                 change(*store);
                                                 answers->changed = store->stateCopy();
                                             },
                                             std::chrono::seconds(10));
        gate->release();
        PackMemoryStore::flushQueue()->sync([] {});
        store->setFlushSeamForTesting(nullptr);
        ASSERT_TRUE(reached) << "the flush never began its conversion";
        ASSERT_TRUE(answered) << "a look-up or a change waited for the flush held in its conversion";
        EXPECT_TRUE(answers->isPack);
        EXPECT_TRUE(answers->hidden);
        EXPECT_EQ(answers->lastFileDate, now - 10);

        expectSameValues(PackMemoryStore::make(*defaults)->stateCopy(), before, "written by the held flush");
        const auto after = store->stateCopy();
        expectSameValues(answers->changed, after, "read while the flush was held");
        runFlush();
        expectSameValues(PackMemoryStore::make(*defaults)->stateCopy(), after, "written by the next flush");
    }
}

// Grouping passes on several workers change the ledger while flushes and whole copies read it with
// the lock let go: every change lands in the value that stays, none in a copy that is dropped.
TEST_F(PackMemoryStoreTest, ChangesDuringFlushesAndCopiesAreAllKept) {
    auto store = PackMemoryStore::make(*defaults);
    constexpr int writers = 4, each = 200;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            store->flush();
            (void)store->hiddenReverseCopy();
            (void)store->stateCopy();
        }
    });
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            const std::string pack = "/u/Pack" + std::to_string(w);
            for (int i = 0; i < each; ++i) {
                store->recordPack(pack, now - i);
                store->addHiddenChildren({pack + "/f" + std::to_string(i), pack + "/gone" + std::to_string(i)}, pack);
                store->raiseLiftDate(pack, now - each + i);
                if (i % 10 == 9) {
                    std::vector<std::string> gone;
                    for (int g = i - 9; g <= i; ++g) gone.push_back(pack + "/gone" + std::to_string(g));
                    store->forget(gone);
                }
            }
        });
    for (auto& t : threads) t.join();
    done = true;
    reader.join();

    const auto s = store->stateCopy();
    ASSERT_EQ(s.packs.size(), static_cast<std::size_t>(writers));
    for (int w = 0; w < writers; ++w) {
        const std::string pack = "/u/Pack" + std::to_string(w);
        std::unordered_set<std::string> expected;
        for (int i = 0; i < each; ++i) expected.insert(pack + "/f" + std::to_string(i));
        EXPECT_EQ(s.hiddenChildren.at(pack), expected) << pack;
        EXPECT_EQ(s.liftDate.at(pack), now - 1) << pack;
        for (const auto& k : expected) EXPECT_TRUE(store->isRememberedHiddenChild(k)) << k;
    }
    EXPECT_EQ(s.hiddenReverse.size(), static_cast<std::size_t>(writers * each));
    runFlush();
    expectSameValues(PackMemoryStore::make(*defaults)->stateCopy(), s, "written");
}

// A removal takes its paths out of the ledgers, packs and children alike, and the hidden keys are
// then those the ledgers left still list: a key two ledgers list stays hidden until both let it go.
TEST_F(PackMemoryStoreTest, ForgettingRemovedPathsLeavesHiddenExactlyWhatTheLedgersStillList) {
    auto store = PackMemoryStore::make(*defaults);
    store->addHiddenChildren({"/u/A/x", "/u/A/shared"}, "/u/A");
    store->addHiddenChildren({"/u/A/shared", "/u/B/y", "/u/B/z"}, "/u/B");
    store->addHiddenChildren({"/u/C/w"}, "/u/C");
    const auto listed = [&] {
        std::unordered_set<std::string> keys;
        for (const auto& [pack, children] : store->stateCopy().hiddenChildren) keys.insert(children.begin(), children.end());
        return keys;
    };
    struct Step {
        std::vector<std::string> removed;
        std::unordered_set<std::string> hidden;
    };
    const Step steps[] = {
        {{"/u/A"}, {"/u/A/shared", "/u/B/y", "/u/B/z", "/u/C/w"}},  // the pack's folder: its ledger goes
        {{"/u/B/y", "/u/nothing"}, {"/u/A/shared", "/u/B/z", "/u/C/w"}},
        {{"/u/A/shared", "/u/C/w"}, {"/u/B/z"}},
        {{"/u/B/z"}, {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.removed.front());
        store->forget(step.removed);
        EXPECT_EQ(store->stateCopy().hiddenReverse, step.hidden);
        EXPECT_EQ(store->stateCopy().hiddenReverse, listed());
        for (const auto& key : {"/u/A/x", "/u/A/shared", "/u/B/y", "/u/B/z", "/u/C/w"})
            EXPECT_EQ(store->isRememberedHiddenChild(key), step.hidden.contains(key)) << key;
    }
}

// Removing a pack takes away only the keys no other ledger lists; a key listed twice stays hidden
// until its last ledger goes, and comes back hidden when listed again.
TEST_F(PackMemoryStoreTest, RemovingAPackKeepsHiddenWhatAnotherLedgerLists) {
    auto store = PackMemoryStore::make(*defaults);
    store->addHiddenChildren({"/u/A/x", "/u/A/shared"}, "/u/A");
    store->addHiddenChildren({"/u/A/shared", "/u/B/y"}, "/u/B");
    store->removePack("/u/A");
    EXPECT_FALSE(store->isRememberedHiddenChild("/u/A/x"));
    EXPECT_TRUE(store->isRememberedHiddenChild("/u/A/shared"));
    EXPECT_EQ(store->stateCopy().hiddenReverse, (std::unordered_set<std::string>{"/u/A/shared", "/u/B/y"}));
    store->removePack("/u/B");
    EXPECT_TRUE(store->hiddenReverseCopy().empty());
    store->addHiddenChildren({"/u/A/shared"}, "/u/C");
    EXPECT_TRUE(store->isRememberedHiddenChild("/u/A/shared"));
}
