#include "platform/files/MetadataQuery.h"

#include "platform/core/Clock.h"
#include "platform/files/tests/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <set>

using namespace platform;
using namespace files_test;
using MA = platform::MetadataAttribute;

namespace {

int sourcedNewestFirst(const MetadataItem& a, const MetadataItem& b) {
    const auto da = a.fsContentChangeDate(), db = b.fsContentChangeDate();
    if (da == db) return 0;
    return da < db ? 1 : -1;
}

// A query over the scope with its own queue, and whether it finished.
struct SourcedRun {
    MetadataQueryPtr query;
    DispatchQueuePtr queue = DispatchQueue::make("spotlight.async", QoS::userInitiated);
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<MetadataQuery::Update>> updates = std::make_shared<std::vector<MetadataQuery::Update>>();

    SourcedRun(const std::vector<std::string>& scopes, double days) {
        query = MetadataQuery::create(MetadataPredicate::dateWithinDays(MA::fsContentChangeDate, int64_t(days)),
                                      {MA::fsContentChangeDate});
        query->setSortComparator(sourcedNewestFirst);
        query->setSearchScope(scopes);
        query->setDispatchQueue(queue);
        MetadataQuery::BatchingParameters b;
        b.firstMaxNum = 3;  // the walk hands its items over in several batches
        b.progressMaxNum = 5;
        b.updateMaxNum = 1;
        query->setBatchingParameters(b);
        query->observeFinish([f = finished] { *f = true; });
        query->observeUpdate([m = mutex, u = updates](const MetadataQuery::Update& up) {
            std::lock_guard lock(*m);
            u->push_back(up);
        });
    }
    ~SourcedRun() {
        query->stop();
        queue->sync([] {});
    }
    bool waitFinished() {
        return waitUntil([f = finished] { return f->load(); });
    }
    std::set<std::string> updated(bool removed) {
        std::lock_guard lock(*mutex);
        std::set<std::string> out;
        for (const auto& u : *updates)
            for (const auto& i : removed ? u.removed : u.added) out.insert(i->path());
        return out;
    }
};

}  // namespace

// A live query that takes another query's results ends with exactly what its own walk finds, in
// an order of the same dates, on a tree with ties in the sort dates, a folder the walk cannot read, names
// that are not UTF-8, a symlink loop and old files; whichever way the source goes (running, held,
// stopped halfway, never run, other scopes, none named) — and when it takes the source's results,
// it holds the source's own items rather than reading the disk again, and stays live afterwards.
TEST(MetadataQuerySource, TakesTheSourceResultsOrWalksAndEndsWithWhatItsOwnWalkFinds) {
    ScopedManualClock clock;
    const Date now = wholeSecondNow();
    clock.clock().setNow(now);
    const std::string root = makeDir(test::tempHome() + "/seeded");
    const std::string other = makeDir(test::tempHome() + "/seeded-other");
    for (int d = 0; d < 6; ++d)
        for (int f = 0; f < 8; ++f) {
            const auto p = writeText(root + "/d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt");
            setMtime(p, now - double((d * 8 + f) % 5) * 3600.0);  // many items share a date
        }
    setMtime(writeText(root + "/old.txt"), now - 40 * kDay);
    writeText(root + "/name-\xff\xfe.txt");
    writeText(root + "/locked/inside.txt");
    ASSERT_EQ(::chmod((root + "/locked").c_str(), 0), 0);
    ASSERT_EQ(::symlink((root + "/loop").c_str(), (root + "/loop").c_str()), 0);
    ASSERT_EQ(::symlink(root.c_str(), (root + "/d0/up").c_str()), 0);

    SourcedRun reference({root}, 30);
    ASSERT_TRUE(reference.query->execute(MetadataQuery::wantsUpdates));
    ASSERT_TRUE(reference.waitFinished());
    const auto expected = pathsOf(reference.query->results());
    ASSERT_GT(expected.size(), 48u);
    ASSERT_EQ(expected.count(root + "/old.txt"), 0u);

    enum class Source { running, held, stoppedHalfway, neverRun, otherScopes, none };
    struct Case {
        const char* name;
        Source source;
        bool shares;  // the follower ends with the source's own items
    };
    const Case cases[] = {
        {"source running", Source::running, true},
        {"source held until the follower waits", Source::held, true},
        {"source stopped before its gathering ended", Source::stoppedHalfway, false},
        {"source never executed", Source::neverRun, false},
        {"source over other folders", Source::otherScopes, false},
        {"no source named", Source::none, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SourcedRun source(c.source == Source::otherScopes ? std::vector<std::string>{root, other} : std::vector<std::string>{root},
                   30);
        SourcedRun follower({root}, 30);
        auto asked = std::make_shared<std::atomic<bool>>(false);
        MetadataQueryPtr named = c.source == Source::none ? nullptr : source.query;
        follower.query->setGatheringSource([named, asked] {
            *asked = true;
            return named;
        });
        const bool holds = c.source == Source::held || c.source == Source::stoppedHalfway;
        if (holds) source.query->disableUpdates();  // its finish waits, so the follower must wait too
        if (c.source != Source::neverRun) {
            ASSERT_TRUE(source.query->execute());
        }
        ASSERT_TRUE(follower.query->execute(MetadataQuery::wantsUpdates));
        ASSERT_TRUE(waitUntil([&] { return asked->load(); }));
        if (c.source == Source::held) source.query->enableUpdates();
        if (c.source == Source::stoppedHalfway) source.query->stop();
        ASSERT_TRUE(follower.waitFinished());
        const auto got = follower.query->results();
        EXPECT_EQ(pathsOf(got), expected);
        // Ordered as the walk's own merge orders them (items of the same date in any order).
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end(),
                                   [](const MetadataItemPtr& a, const MetadataItemPtr& b) { return sourcedNewestFirst(*a, *b) < 0; }));
        if (c.shares) {
            const auto theirs = source.query->results();
            ASSERT_EQ(theirs.size(), got.size());
            for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].get(), theirs[i].get()) << got[i]->path();
        }

        // Live after the hand-over: a new file is added, a taken one removed.
        const std::string fresh = writeText(root + "/d5/fresh-" + std::to_string(int(c.source)) + ".txt");
        const std::string gone = root + "/d1/f" + std::to_string(int(c.source)) + ".txt";
        ASSERT_EQ(::unlink(gone.c_str()), 0);
        ASSERT_TRUE(waitUntil([&] {
            clock->advance(std::chrono::milliseconds(100));
            return follower.updated(false).count(fresh) && follower.updated(true).count(gone);
        }));
        ::unlink(fresh.c_str());
        writeText(gone);
        setMtime(gone, now - double((8 + int(c.source)) % 5) * 3600.0);
    }
    ::chmod((root + "/locked").c_str(), 0700);
}
