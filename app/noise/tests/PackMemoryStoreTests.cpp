#include "app/noise/PackMemoryStore.h"

#include "platform/core/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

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
