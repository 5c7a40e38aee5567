/*
 * Feeds a SpotlightLiveWatcher by hand and checks which recents signals come out. Each test builds
 * a LiveFixture, which gives the watcher a manual clock, a recorder for its signals and a made-up
 * set of existing paths. A test passes item lists in through update(), moves time with advance(),
 * then reads the recorded batches with sent() and modified(). A batch goes out once 0.4 s have
 * passed without another update, which is what the advance(0.4) before a check is for.
 */
#include "app/sources/SpotlightLiveWatcher.h"
#include "app/sources/tests/SourcesTestSupport.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <set>

using namespace lumbra;
using lumbra::test::SignalRecorder;

namespace {

platform::MetadataItemPtr item(const std::string& path) {
    return std::make_shared<platform::MetadataItem>(path, platform::MetadataItem::Stat{}, std::nullopt);
}
std::vector<platform::MetadataItemPtr> items(std::initializer_list<const char*> paths) {
    std::vector<platform::MetadataItemPtr> out;
    for (auto p : paths) out.push_back(item(p));
    return out;
}

// Member order matters: the manual clock is in place before the watcher is made, and the watcher,
// declared last, is destroyed first, while the recorder, the set and the folder path its callbacks
// use still exist.
struct LiveFixture {
    platform::ScopedManualClock clock;
    SignalRecorder signals;
    std::set<std::string> present;
    std::string root = test::makeDir(test::homePath("live"));
    std::unique_ptr<SpotlightLiveWatcher> watcher;

    LiveFixture() {
        SpotlightLiveWatcher::Services s;
        s.days = [] { return int64_t(150); };
        s.watchList = [this] { return std::vector<std::string>{root}; };
        s.signals = &signals.service;
        // Existence is answered from the set, not the disk, so a removed path counts as gone
        // unless the test lists it in present.
        s.exists = [this](const std::string& p) { return present.count(p) > 0; };
        watcher = std::make_unique<SpotlightLiveWatcher>(std::move(s));
    }
    // Calls the handler directly, so it also works on a watcher that was not started, as in the
    // dedupe, flush and debounce tests, which have no start window to wait out.
    void update(std::vector<platform::MetadataItemPtr> added, std::vector<platform::MetadataItemPtr> changed,
                std::vector<platform::MetadataItemPtr> removed) {
        watcher->handleUpdate({std::move(added), std::move(changed), std::move(removed)});
        platform::test::drainMainQueue();
    }
    // The main queue is drained after the clock moves, so that work the new time made due has run
    // before the next check.
    void advance(double s) {
        clock->advanceSeconds(s);
        platform::test::drainMainQueue();
    }
    // One set per signal: the outer vector keeps the number and order of batches, while the order
    // of paths within a batch does not count.
    std::vector<std::set<std::string>> sent() {
        std::vector<std::set<std::string>> out;
        for (const auto& d : signals.all<LBSignal::Recents::Deleted>()) out.push_back({d.paths.begin(), d.paths.end()});
        return out;
    }
    std::vector<std::set<std::string>> modified() {
        std::vector<std::set<std::string>> out;
        for (const auto& m : signals.all<LBSignal::Recents::ModifiedAccumulated>())
            out.push_back({m.paths.begin(), m.paths.end()});
        return out;
    }
};

}  // namespace

TEST(SourcesLiveWatcher, StartWindowIgnoresAdditionsButNotRemovals) {
    LiveFixture f;
    f.watcher->start();
    ASSERT_TRUE(f.watcher->isRunning());
    f.advance(1);
    // 1 s after the start is still inside the window: the addition and the change are dropped for
    // good, not held back, while the removal goes out 0.4 s later.
    f.update(items({"/l/new"}), items({"/l/changed"}), items({"/l/gone"}));
    f.advance(0.4);
    EXPECT_EQ(f.sent(), (std::vector<std::set<std::string>>{{"/l/gone"}}));
    EXPECT_TRUE(f.modified().empty());

    // A restart opens a new window.
    f.advance(10);
    f.watcher->restart();
    f.update(items({"/l/new"}), {}, {});
    f.advance(0.4);
    EXPECT_TRUE(f.modified().empty());
    f.advance(10);
    f.update(items({"/l/new"}), {}, {});
    f.advance(0.4);
    EXPECT_EQ(f.modified(), (std::vector<std::set<std::string>>{{"/l/new"}}));
}

TEST(SourcesLiveWatcher, DedupeIsPerKindForTwoSeconds) {
    LiveFixture f;
    f.update(items({"/l/a"}), {}, {});
    f.advance(0.4);
    EXPECT_EQ(f.modified().size(), 1u);
    f.advance(1.5);  // 1.9 s after the first: the addition is dropped, a change is a kind of its own
    f.update(items({"/l/a"}), items({"/l/a"}), {});
    f.advance(0.4);
    ASSERT_EQ(f.modified().size(), 2u);
    // The addition dropped at 1.9 s did not renew the two seconds; had it done so, this one, 0.4 s
    // later, would be dropped too.
    f.update(items({"/l/a"}), {}, {});  // 2.3 s after the first addition: through again
    f.advance(0.4);
    EXPECT_EQ(f.modified().size(), 3u);
    // At 2.7 s, only 0.4 s after the addition that passed at 2.3 s, so the count stays at 3.
    f.update(items({"/l/a"}), {}, {});
    f.advance(0.4);
    EXPECT_EQ(f.modified().size(), 3u);
}

TEST(SourcesLiveWatcher, FlushTable) {
    LiveFixture f;
    f.present = {"/l/recreated", "/l/both"};
    // A removed path is sent as deleted only if it no longer exists, whatever else happened to it.
    // A path both added and changed is reported once, as added. "/l/edited" is not in present and
    // still goes out, so a change without a removal does not depend on the existence check.
    f.update(items({"/l/recreated", "/l/came-and-went", "/l/both"}), items({"/l/both", "/l/edited", "/l/edited-gone"}),
             items({"/l/recreated", "/l/came-and-went", "/l/edited-gone", "/l/plain-gone"}));
    f.advance(0.4);
    ASSERT_EQ(f.sent().size(), 1u);
    EXPECT_EQ(f.sent()[0], (std::set<std::string>{"/l/came-and-went", "/l/edited-gone", "/l/plain-gone"}));
    // Added first, then changed; the path removed and re-created within the window is a change.
    EXPECT_EQ(f.modified(), (std::vector<std::set<std::string>>{{"/l/both"}, {"/l/recreated", "/l/edited"}}));
}

TEST(SourcesLiveWatcher, DebounceWaitsForAQuietSpell) {
    LiveFixture f;
    f.update(items({"/l/1"}), {}, {});
    f.advance(0.3);
    f.update(items({"/l/2"}), {}, {});
    f.advance(0.3);
    f.update(items({"/l/3"}), {}, {});
    // The updates came at 0, 0.3 and 0.6 s, each restarting the 0.4 s wait. At 0.99 s nothing may
    // be out; at 1.0 s all three paths leave in one batch.
    f.advance(0.39);
    EXPECT_TRUE(f.modified().empty());
    f.advance(0.01);
    EXPECT_EQ(f.modified(), (std::vector<std::set<std::string>>{{"/l/1", "/l/2", "/l/3"}}));
}

TEST(SourcesLiveWatcher, StartWithoutAWatchedFolderStaysStopped) {
    LiveFixture f;
    // The fixture's constructor made the folder, so it has to go first to leave a watch list whose
    // only folder is missing.
    std::filesystem::remove_all(f.root);
    f.watcher->start();
    EXPECT_FALSE(f.watcher->isRunning());
    test::makeDir(f.root);
    // The refused start must not block a later one: the same watcher runs once the folder is back.
    f.watcher->start();
    EXPECT_TRUE(f.watcher->isRunning());
    f.watcher->stop();
    EXPECT_FALSE(f.watcher->isRunning());
}
