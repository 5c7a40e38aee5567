/*
 * Builds a tree of dated files and gathers it with a sorted query that tracks new items. After
 * each progress call and at the finish, one shared step compares the items taken from the query
 * with its own scan for paths not yet seen.
 */
#include "platform/files/MetadataQuery.h"
#include "platform/files/tests/FilesTestSupport.h"

#include <set>

using namespace platform;

// What each progress call takes equals what a rescan of all results for unseen paths finds.
TEST(MetadataQueryGathered, TakenItemsEqualTheRescanOfUnseenResults) {
    const auto root = files_test::makeDir(platform::test::tempHome() + "/gathered");
    for (int d = 0; d < 20; ++d)
        for (int f = 0; f < 60; ++f) {
            const auto p = files_test::writeText(root + "/d" + std::to_string(d) + "/f" + std::to_string(f));
            // 1200 files share 500 possible seconds, so many dates tie, and they do not follow
            // name order: in d0, f13 gets 481 but f14 gets 18.
            files_test::setMtime(p, Date::fromTimeIntervalSince1970(1.7e9 + (f * 37 + d * 11) % 500));
        }
    auto query = MetadataQuery::create(MetadataPredicate::nameContains(""), {MetadataAttribute::fsContentChangeDate});
    query->setSearchScope({root});
    query->setSortComparator([](const MetadataItem& a, const MetadataItem& b) {
        auto da = a.fsContentChangeDate(), db = b.fsContentChangeDate();
        return da == db ? 0 : (da < db ? 1 : -1);
    });
    query->setBatchingParameters({7, 100, 13, 300, 200, 100});
    query->setTracksGatheredItems(true);
    std::mutex m;
    std::set<std::string> seen;
    int mismatches = 0, calls = 0;
    std::atomic<bool> done{false};
    auto step = [&] {
        // Held until both lists are built, so that no batch merged in between shows up in only one
        // of them.
        query->disableUpdates();
        std::vector<std::string> rescan;
        for (size_t i = 0; i < query->resultCount(); ++i) {
            auto item = query->resultAtIndex(i);
            if (!seen.count(item->path())) rescan.push_back(item->path());
        }
        std::vector<std::string> taken;
        for (const auto& it : query->takeGatheredItems()) taken.push_back(it->path());
        query->enableUpdates();
        std::lock_guard lock(m);
        ++calls;
        // Compares order too: items must be taken in result order.
        if (taken != rescan) ++mismatches;
        seen.insert(rescan.begin(), rescan.end());
    };
    query->observeProgress(step);
    query->observeFinish([&] {
        // Checks whatever arrived since the last progress call, before done releases the waiting
        // test.
        step();
        done = true;
    });
    ASSERT_TRUE(query->execute());
    ASSERT_TRUE(files_test::waitUntil([&] { return done.load(); }));
    std::lock_guard lock(m);
    EXPECT_GT(calls, 2);
    EXPECT_EQ(mismatches, 0);
    // The empty name also matches the 20 folders; the root is not counted.
    EXPECT_EQ(seen.size(), 20u * 60u + 20u);
}
