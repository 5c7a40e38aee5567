/*
 * Covers storage that creates objects on demand, keyed by type and id, and project ids that map a
 * path to one shared storage and pool. Objects are compared by pointer, so equality means the same
 * instance was handed out again. The storage passes its owner and pool to the making closure, and
 * does so once per key even when threads race. Project storages are found by normalised path and
 * live for the whole process, which is why the error test needs a fresh path.
 */
#include "Divodizara/flow/Pool.h"
#include "Divodizara/flow/ProjectID.h"
#include "Divodizara/flow/Storage.h"

#include "Divodizara/core/Errors.h"
#include "platform/core/UUID.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace Vodu = divodizara::Vodu;

namespace {
struct PSTNote {
    explicit PSTNote(std::string text) : text(std::move(text)) {}
    std::string text;
};
struct PSTOther {};

// A new storage with a pool of its own for each call, so objects and counts do not carry over
// between tests or rounds.
Vodu::Storage<std::string>::Ptr makeStorage() {
    return Vodu::Storage<std::string>::make("owner", Vodu::Pool::make(platform::DispatchQueue::make("pst")));
}
}  // namespace

TEST(VoduStorage, LazyInitMakesOncePerTypeAndIdUntilRemoved) {
    auto storage = makeStorage();
    int made = 0;
    // Numbering the notes through made shows how often the closure really ran: 1 for "a", 2 for
    // "b", and 3 when "a" is made again after its removal.
    auto make = [&](const std::string& owner, const std::shared_ptr<Vodu::Pool>& pool) {
        ++made;
        EXPECT_EQ(owner, "owner");
        EXPECT_EQ(pool, storage->pool());
        return std::make_shared<PSTNote>("n" + std::to_string(made));
    };
    auto first = storage->lazyInit<PSTNote>("a", make);
    EXPECT_EQ(storage->lazyInit<PSTNote>("a", make), first);
    EXPECT_EQ(made, 1);
    EXPECT_NE(storage->lazyInit<PSTNote>("b", make), first);  // another id
    auto other = storage->lazyInit<PSTOther>("a", [](auto&&, auto&&) { return std::make_shared<PSTOther>(); });
    EXPECT_EQ(storage->lazyInit<PSTNote>("a", make), first);  // another type did not replace it
    EXPECT_EQ(made, 2);

    storage->remove<PSTNote>("a");
    // Removing an id that was never made is allowed and has no effect.
    storage->remove<PSTNote>("never");
    auto again = storage->lazyInit<PSTNote>("a", make);
    // The variable first still owns the removed note, so its address cannot be reused and the
    // pointers differ for certain.
    EXPECT_NE(again, first);
    EXPECT_EQ(made, 3);
    // Removal is by type as well as id: the PSTOther under "a" survived the removal of the PSTNote
    // under "a".
    EXPECT_EQ(storage->lazyInit<PSTOther>("a", [](auto&&, auto&&) { return std::make_shared<PSTOther>(); }), other);
}

TEST(VoduStorage, ConcurrentRequestsShareOneObjectAndMayNest) {
    for (int round = 0; round < 20; ++round) {
        auto storage = makeStorage();
        std::atomic<int> made{0};
        std::vector<std::shared_ptr<PSTNote>> got(8);
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([&, i] {
                // All eight threads ask for the same key and one closure runs; the others get its
                // object. The nested lazyInit runs while the outer one is unfinished, so it would
                // deadlock if the storage held a non-recursive lock around the closure.
                got[i] = storage->lazyInit<PSTNote>("x", [&](auto&&, auto&&) {
                    ++made;
                    // a making closure may use the storage for another object
                    storage->lazyInit<PSTOther>("x", [](auto&&, auto&&) { return std::make_shared<PSTOther>(); });
                    return std::make_shared<PSTNote>("x");
                });
            });
        }
        for (auto& t : threads) t.join();
        EXPECT_EQ(made.load(), 1);
        for (const auto& g : got) EXPECT_EQ(g, got[0]);
    }
}

TEST(VoduProjectID, TrailingSlashPathsShareOneStorageAndQueue) {
    const Vodu::ProjectID plain("/tmp/pst-project");
    const Vodu::ProjectID slash("/tmp/pst-project/");
    const Vodu::ProjectID fromURL(platform::URL::fileURLWithPath("/tmp/pst-project/", true));
    EXPECT_EQ(plain, slash);
    EXPECT_EQ(plain, fromURL);
    // One trailing slash is removed, not all of them: "/tmp/a//" keeps one, and "/" becomes the
    // empty path.
    EXPECT_EQ(Vodu::ProjectID("/tmp/a//").path, "/tmp/a/");
    EXPECT_EQ(Vodu::ProjectID("/").path, "");
    EXPECT_EQ(plain.storage(), slash.storage());
    EXPECT_EQ(plain.pool(), fromURL.pool());
    EXPECT_EQ(plain.pool()->queue()->label(), "Vodu.ProjectID./tmp/pst-project");
    EXPECT_NE(Vodu::ProjectID("/tmp/pst-other").pool(), plain.pool());

    std::vector<std::shared_ptr<Vodu::Storage<Vodu::ProjectID>>> got(8);
    std::vector<std::thread> threads;
    // The first requests for a path race here, and each thread fills its own slot; one storage
    // must come out for all.
    for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { got[i] = Vodu::ProjectID("/tmp/pst-race").storage(); });
    for (auto& t : threads) t.join();
    for (const auto& g : got) EXPECT_EQ(g, got[0]);
}

TEST(VoduProjectID, CodesAsPathAndCollectsErrors) {
    const Vodu::ProjectID project("/tmp/pst-coded");
    auto json = platform::encodeJSON(project);
    ASSERT_TRUE(json.isSuccess());
    // The encoder writes each slash as \/, which is valid JSON and decodes to the same path.
    EXPECT_EQ(json.value(), R"({"path":"\/tmp\/pst-coded"})");
    auto back = platform::decodeJSON<Vodu::ProjectID>(json.value());
    ASSERT_TRUE(back.isSuccess());
    EXPECT_EQ(back.value(), project);

    // project storages live for the whole process: a path of its own for each run
    const Vodu::ProjectID failing("/tmp/pst-errors-" + platform::UUID().uuidString());
    EXPECT_FALSE(failing.pool()->hasRecentError());
    failing.send(divodizara::WTF("broken", 0));
    // The error is passed on through the main queue, so the flag is checked after that queue has
    // been drained.
    platform::test::drainMainQueue();
    EXPECT_TRUE(failing.pool()->hasRecentError());
}
