/*
 * Exercises the locking wrappers by running several threads at them and then checking exact
 * totals, and pins the single-thread meaning of their subscript, insert and remove calls. A small
 * helper starts numbered threads and joins them before it returns, so results can be read
 * afterwards without a race. Factory closures count their own calls, which shows whether a lookup
 * and the creation of a missing value happen as one step. The lock tests look at what remains held
 * after a block fails, and at who may enter while a recursive lock is nested.
 */
#include "Divodizara/core/Locks.h"

#include "Divodizara/core/Errors.h"
#include "platform/core/Result.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

using namespace divodizara;

namespace {

template <class F>
void onThreads(int count, F body) {
    // Each thread gets its own copy of body, but what the lambda captured by reference is shared
    // by all of them. That sharing is what puts the wrappers under load.
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) threads.emplace_back(body, i);
    // Joining here keeps the caller's captured locals alive for as long as a thread can touch
    // them. Destroying a joinable std::thread would also end the process.
    for (auto& t : threads) t.join();
}

// Two fields let the tests read one through a member pointer and replace both in a single
// assignment.
struct LockedPoint {
    int x = 0;
    int y = 0;
};

}  // namespace

// A copy would share the lock but not the value: the types refuse to be copied at all.
static_assert(!std::is_copy_constructible_v<LockedVar<int>>);
static_assert(!std::is_copy_assignable_v<LockedVar<int>>);
static_assert(!std::is_copy_constructible_v<Locked<int>>);
static_assert(!std::is_copy_constructible_v<SafeDictionary<int, int>>);

TEST(LockedVarTests, ChangesFromManyThreadsAreNotLost) {
    LockedVar<int> counter(0);
    LockedVar<std::map<int, int>> perThread;
    onThreads(8, [&](int id) {
        for (int i = 0; i < 2000; ++i) {
            counter.access([](int& v) { ++v; });
            // The first ++m[id] of each thread inserts a zero entry, so eight threads change the
            // structure of one map. Without the lock that would be a data race, even though their
            // keys differ.
            perThread.access([&](auto& m) { ++m[id]; });
        }
    });
    // 8 threads times 2000 rounds gives 16000; one lost increment would make the number smaller.
    EXPECT_EQ(counter.read(), 16000);
    EXPECT_EQ(*counter, 16000);
    EXPECT_EQ(perThread.read([](const auto& m) { return m.size(); }), 8u);
    for (int id = 0; id < 8; ++id) EXPECT_EQ(perThread[id], std::optional<int>(2000));
}

TEST(LockedVarTests, ReadsValueAndKeyPathAndAssignsBothWays) {
    LockedVar<LockedPoint> point(LockedPoint{1, 2});
    EXPECT_EQ(point.read(&LockedPoint::y), 2);
    // access hands back whatever the block returns, here the new x: 1 + 10 = 11.
    EXPECT_EQ(point.access([](LockedPoint& p) { return p.x += 10; }), 11);
    // Here *= assigns instead of multiplying. It first replaces the locked value with a plain one
    // (x goes from 11 to 5), and below it copies the locked value out into a plain variable.
    point *= LockedPoint{5, 6};
    LockedPoint plain;
    plain *= point;
    EXPECT_EQ(plain.x, 5);
    EXPECT_EQ(point.wrapped().y, 6);
}

TEST(LockedVarTests, DictionarySubscriptItemAndContains) {
    LockedVar<std::map<std::string, int>> dict(std::map<std::string, int>{{"a", 1}, {"b", 2}});
    EXPECT_EQ(dict["a"], std::optional<int>(1));
    EXPECT_EQ(dict["zz"], std::nullopt);
    // Assigning through the subscript has to reach the stored map, although reading the same
    // expression yields an optional.
    dict["c"] = 3;
    EXPECT_TRUE(dict.contains("c"));
    dict["a"] = std::nullopt;  // writing nothing removes the key
    EXPECT_FALSE(dict.contains("a"));
    // Started with a and b, gained c, lost a: b and c remain.
    EXPECT_EQ(dict.read().size(), 2u);

    int calls = 0;
    auto make = [&](const std::string& key) {
        ++calls;
        return static_cast<int>(key.size());
    };
    // The first call misses and runs make, which returns the key length 4. The second item call
    // and the factory call find the stored 4, so calls stays at 1.
    EXPECT_EQ(dict.item("four", make), 4);
    EXPECT_EQ(dict.item("four", make), 4);
    EXPECT_EQ(dict.factory("four", make), 4);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(dict["four"], std::optional<int>(4));
}

TEST(LockedVarTests, ItemMakesEachValueOnceUnderContention) {
    LockedVar<std::map<int, int>> dict;
    std::atomic<int> calls{0};
    onThreads(8, [&](int) {
        // 8 threads times 200 keys makes 1600 requests but 200 calls of the closure. That holds
        // only if looking up, making and storing a value happen under one hold of the lock.
        for (int key = 0; key < 200; ++key) dict.item(key, [&](int k) {
                ++calls;
                return k * 2;
            });
    });
    EXPECT_EQ(calls.load(), 200);
    EXPECT_EQ(dict[199], std::optional<int>(398));
}

TEST(LockedVarTests, ArraySubscriptIgnoresPositionsOutsideAndNothing) {
    LockedVar<std::vector<int>> array(std::vector<int>{1, 2, 3});
    EXPECT_EQ(array[1], std::optional<int>(2));
    EXPECT_EQ(array[5], std::nullopt);
    EXPECT_EQ(array[-1], std::nullopt);
    // Writing nothing leaves an array element as it was, whereas in a dictionary it removes the
    // key. Writes at 5 and -1 are dropped too, so the array neither grows nor changes.
    array[1] = std::nullopt;
    array[5] = 9;
    array[-1] = 9;
    EXPECT_EQ(array.read(), (std::vector<int>{1, 2, 3}));
    array[2] = 30;
    EXPECT_EQ(array.read(), (std::vector<int>{1, 2, 30}));
    // Reading through a const reference must work too and give the same optional.
    const auto& constView = array;
    EXPECT_EQ(constView[2], std::optional<int>(30));
}

TEST(LockedVarTests, SetInsertKeepsEarlierMemberAndRemoveAnswersNothingWhenAbsent) {
    // Members equal by key but told apart by their second field show which one the set keeps.
    struct Member {
        int key;
        std::string tag;
        bool operator<(const Member& o) const { return key < o.key; }
    };
    LockedVar<std::set<Member>> set;
    // insert answers with a flag and the member that is in the set afterwards, which need not be
    // the one passed in.
    auto [inserted, member] = set.insert(Member{1, "first"});
    EXPECT_TRUE(inserted);
    EXPECT_EQ(member.tag, "first");
    auto [again, kept] = set.insert(Member{1, "second"});
    EXPECT_FALSE(again);
    EXPECT_EQ(kept.tag, "first");
    EXPECT_TRUE(set.contains(Member{1, ""}));
    EXPECT_EQ(set.remove(Member{2, ""}).has_value(), false);
    // The probe has an empty tag, so getting "first" back shows that remove returns the stored
    // member and not its argument.
    auto removed = set.remove(Member{1, ""});
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->tag, "first");
    EXPECT_FALSE(set.contains(Member{1, ""}));
}

TEST(LockTests, FailingBlockReleasesTheLock) {
    UnfairLock lock;
    // A failure that is returned and an exception that is thrown leave the block by different
    // routes; both have to unlock.
    auto failed = lock.locked([]() -> platform::Result<int> { return WTF("nope"); });
    ASSERT_TRUE(failed.isFailure());
    EXPECT_EQ(failed.error().localizedDescription(), "nope");
    EXPECT_THROW(lock.locked([]() -> int { throw std::runtime_error("thrown"); }), std::runtime_error);

    bool ranElsewhere = false;
    // A second thread has to take the lock, since a try on the same thread would prove less. If
    // the lock were still held, the join below would hang.
    std::thread other([&] { lock.locked([&] { ranElsewhere = true; }); });
    other.join();
    EXPECT_TRUE(ranElsewhere);
    EXPECT_TRUE(lock.try_lock());
    // A successful try_lock has to be matched by unlock before the lock is destroyed.
    lock.unlock();
}

TEST(LockTests, RecursiveLockNestsOnOneThreadAndExcludesOthers) {
    MutexRecursiveLock lock;
    std::atomic<bool> inside{false};
    std::atomic<bool> otherEntered{false};
    std::atomic<bool> overlap{false};
    std::thread other;
    lock.locked([&] {
        lock.locked([&] {
            inside = true;
            // Started while the lock is held twice, so the new thread has to wait in locked until
            // both holds are gone.
            other = std::thread([&] {
                lock.locked([&] {
                    if (inside) overlap = true;
                    otherEntered = true;
                });
            });
            // Give the other thread every chance to (wrongly) get in while the lock is held twice.
            for (int i = 0; i < 1000 && !otherEntered; ++i) std::this_thread::yield();
        });
        // Runs after the inner block has ended but with the outer one still open, the moment when
        // a lock that did not count its holds would already be free.
        EXPECT_FALSE(otherEntered.load()) << "the inner unlock must not release the outer hold";
        // Cleared before the outer hold ends. The other thread therefore sees inside as false if
        // it was kept out properly, and sets overlap if it was not.
        inside = false;
    });
    // The join has to stay outside the locked block: inside it, this thread would wait for one
    // that is itself waiting for the lock.
    other.join();
    EXPECT_TRUE(otherEntered.load());
    EXPECT_FALSE(overlap.load());
}

TEST(LockedTests, WrappedValueWithEitherLockKind) {
    for (LockType type : {LockType::unfair, LockType::recursive}) {
        Locked<int> value(0, type);
        onThreads(4, [&](int) {
            // The increment is a read followed by a write, so the whole of it runs under the
            // value's own lock; 4 threads times 1000 rounds gives 4000.
            for (int i = 0; i < 1000; ++i) value.lock().locked([&] { ++value.projectedValue(); });
        });
        EXPECT_EQ(value.wrappedValue(), 4000);
        value.setWrappedValue(7);
        EXPECT_EQ(value.projectedValue(), 7);
    }
}

TEST(SafeDictionaryTests, MissingKeyIsMadeOnceAndWrittenValuesWin) {
    std::atomic<int> calls{0};
    SafeDictionary<std::string, int> dict([&](const std::string& key) {
        ++calls;
        return static_cast<int>(key.size());
    });
    onThreads(8, [&](int) {
        // Eight threads ask for the same missing key, and the one that makes it must store 5
        // before the others look, or calls would go above 1.
        EXPECT_EQ(dict.get("three"), 5);
    });
    EXPECT_EQ(calls.load(), 1);
    dict.set("x", 42);
    // The closure would have given 1 for "x", so 42 together with an unchanged call count shows
    // that a written value is used as it is.
    EXPECT_EQ(dict.get("x"), 42);
    EXPECT_EQ(calls.load(), 1);
}
