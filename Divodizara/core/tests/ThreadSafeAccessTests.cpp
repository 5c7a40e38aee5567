/*
 * Tests locked access to an object's properties, where the caller names a property and the base
 * class takes the object's own lock around the access. read hands out a copy, write and map change
 * the property in place, and cache looks a key up in a lazy dictionary and asks its getter on a
 * miss. Two small types supply the lock, one as a member and one through a shared pointer.
 */
#include "Divodizara/core/ThreadSafeAccess.h"

#include "Divodizara/core/Errors.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace divodizara;

namespace {

struct AccessPoint {
    int x = 0;
    int y = 0;
};

// The getters capture this, so a Store has to stay where it was built; the tests keep it as a
// local and neither copy nor move it.
class Store : public ThreadSafeAccessClass<Store> {
public:
    UnfairLock& lock() const { return lock_; }

    int count = 0;
    AccessPoint origin{3, 4};
    std::vector<std::string> names;
    int getterCalls = 0;  // written by the getters, which run outside the lock, from one thread
    // "preset" has 6 letters but is stored as 100, so a computed value cannot pass for the stored
    // one.
    LazyDic<std::string, int> lengths{{{"preset", 100}}, [this](const std::string& key) {
                                          ++getterCalls;
                                          return static_cast<int>(key.size());
                                      }};
    // The counter is shared with lengths, so the first call fails only in a Store whose other
    // getter has not run yet.
    ResultLazyDic<int, std::string> flaky{[this](const int& key) -> platform::Result<std::string> {
        if (++getterCalls == 1) return WTF("first call fails", 0);
        return std::to_string(key);
    }};

private:
    mutable UnfairLock lock_;
};

// The lock sits behind a shared pointer, so copies of a Tally share one lock while each has its
// own counts.
struct Tally : ThreadSafeAccessStruct<Tally> {
    UnfairLock& lock() const { return *lock_; }
    std::shared_ptr<UnfairLock> lock_ = std::make_shared<UnfairLock>();
    std::map<std::string, int> counts;
};

}  // namespace

TEST(ThreadSafeAccess, ReadingCopiesTheProperty) {
    Store store;
    EXPECT_EQ(store.read(&Store::count), 0);
    EXPECT_EQ(store.read(&Store::origin, &AccessPoint::y), 4);
    // The block runs after the lock is released, so it may read the same object again.
    const int sum = store.read(&Store::origin, [&](const AccessPoint& p) { return p.x + store.read(&Store::origin).y; });
    EXPECT_EQ(sum, 7);
    // A key path may be any function that reaches a property.
    EXPECT_EQ(store.read([](auto& s) -> auto& { return s.origin.x; }), 3);
}

TEST(ThreadSafeAccess, WriteAndMapChangeThePropertyInPlace) {
    Store store;
    // map stores what the block returns, while write below passes a reference and gives the
    // block's own result back to the caller.
    store.map(&Store::count, [](int n) { return n + 1; });
    EXPECT_EQ(store.count, 1);
    const std::size_t size = store.write(&Store::names, [](std::vector<std::string>& names) {
        names.push_back("a");
        return names.size();
    });
    EXPECT_EQ(size, 1u);

    Tally tally;
    tally.write(&Tally::counts, [](auto& counts) { ++counts["x"]; });
    EXPECT_EQ(tally.read(&Tally::counts).at("x"), 1);
}

TEST(ThreadSafeAccess, WritesFromManyThreadsAreNotLost) {
    Store store;
    std::vector<std::thread> threads;
    // 8 threads with 1000 increments each must give exactly 8000. An increment reads, adds and
    // stores, so two that overlapped would lose one and leave a smaller total.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) store.write(&Store::count, [](int& n) { ++n; });
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(store.read(&Store::count), 8000);
}

TEST(ThreadSafeAccess, LazyDicCacheCallsTheGetterOncePerKey) {
    Store store;
    EXPECT_EQ(store.cache(&Store::lengths, std::string("preset")), 100) << "entries placed beforehand are used";
    EXPECT_EQ(store.getterCalls, 0);
    // The first call misses, runs the getter and stores 3. The second finds the entry, so the
    // counter stays at 1.
    EXPECT_EQ(store.cache(&Store::lengths, std::string("abc")), 3);
    EXPECT_EQ(store.cache(&Store::lengths, std::string("abc")), 3);
    EXPECT_EQ(store.getterCalls, 1);
    EXPECT_EQ(store.read(&Store::lengths).dic.at("abc"), 3);
}

TEST(ThreadSafeAccess, ResultLazyDicStoresOnlySuccesses) {
    Store store;
    // The three calls for key 7 run as follows: the getter fails and nothing is stored, the getter
    // gives "7" and it is stored, and the third is answered from the dictionary. The counter
    // therefore ends at 2.
    auto first = store.cache(&Store::flaky, 7);
    ASSERT_TRUE(first.isFailure());
    EXPECT_EQ(first.error().localizedDescription(), "first call fails");
    EXPECT_TRUE(store.read(&Store::flaky).dic.empty());
    EXPECT_EQ(store.cache(&Store::flaky, 7).value(), "7") << "a failure is not stored: the getter is asked again";
    EXPECT_EQ(store.cache(&Store::flaky, 7).value(), "7");
    EXPECT_EQ(store.getterCalls, 2);
}
