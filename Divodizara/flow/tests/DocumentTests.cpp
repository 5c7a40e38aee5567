/*
 * Checks how a stored value is loaded, changed and written back by documents and in-memory data
 * objects. An in-memory store records the writes, and a manual clock controls the one-second
 * window that thins them out: the first value goes out at once, later ones replace each other
 * until the window ends or the object is freed. Other tests use a real file and user defaults to
 * show what happens to content that cannot be decoded. Tests that move the clock after a set first
 * call settle, so that the value has reached the window by then.
 */
#include "Divodizara/flow/Document.h"

#include "platform/core/Clock.h"
#include "platform/core/FileOps.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace Vodu = divodizara::Vodu;
using platform::test::drainMainQueue;
using platform::test::runMainUntil;

// A back end in memory that records every write.
struct VDStore {
    // Guards the two fields below, because the closures may run on another queue than the test.
    // Tests that preset the stored value do so before they make the object that reads it.
    std::mutex mutex;
    std::optional<platform::Result<int>> stored;  // what a read answers; empty: nothing stored
    std::vector<int> writes;

    std::vector<int> written() {
        std::lock_guard lock(mutex);
        return writes;
    }
    platform::Result<int> read() {
        std::lock_guard lock(mutex);
        // An empty store answers with the error of a missing file. Objects under test treat this
        // as nothing stored, unlike the error from corrupt(), which means that a value is there
        // but cannot be read.
        if (!stored) return platform::Error(std::string(platform::ErrorDomain::cocoa), platform::CocoaError::fileReadNoSuchFile);
        return *stored;
    }
    platform::Result<void> write(int value) {
        std::lock_guard lock(mutex);
        writes.push_back(value);
        // Reads that come after a write answer with the written value.
        stored = value;
        return {};
    }
    Vodu::IO<int> io(const std::shared_ptr<VDStore>& self) {
        // Both closures hold the store by shared pointer, so a write made while a document is
        // being freed still finds it.
        return Vodu::IO<int>([self] { return self->read(); }, [self](const int& v) { return self->write(v); });
    }
    Vodu::MemDataIO<int> memIO(const std::shared_ptr<VDStore>& self) {
        return Vodu::MemDataIO<int>([self] { return self->read(); }, [self](const int& v) { return self->write(v); });
    }
};

platform::Error corrupt() { return platform::Error(std::string(platform::ErrorDomain::cocoa), platform::CocoaError::coderReadCorrupt); }

class VoduDocumentTest : public ::testing::Test {
protected:
    // Time moves only through advanceSeconds, so a window stays open for as long as a test needs
    // it.
    platform::ScopedManualClock clock;
    std::shared_ptr<VDStore> store = std::make_shared<VDStore>();

    // Values pass a few hops on the object's serial queue before they reach the one-second window;
    // waiting for the queue that many times lets every value already set arrive there.
    static void settle(const platform::DispatchQueuePtr& queue) {
        for (int hop = 0; hop < 4; ++hop) queue->sync([] {});
    }
    void waitForWrites(std::size_t count) {
        ASSERT_TRUE(runMainUntil([&] { return store->written().size() >= count; })) << store->written().size();
    }
};

TEST_F(VoduDocumentTest, MissingValueStartsWithDefaultAndBurstsWriteFirstAndLast) {
    auto errors = divodizara::ErrorPool::make();
    auto document = Vodu::Document<int>::make(store->io(store), 7, errors, "counts / a");
    EXPECT_EQ(document->content(), 7);
    EXPECT_EQ(document->pool()->queue()->label(), "Vodu.Document.counts / a");
    // The missing value is reported as an error although the document goes on with its default 7.
    ASSERT_TRUE(runMainUntil([&] { return errors->errors().size() == 1; })) << "the read failure reaches errors";
    drainMainQueue();
    EXPECT_TRUE(store->written().empty()) << "making a document writes nothing";

    // 1 is written at once and opens the window; 2, 3, 4 and 5 arrive while it is open, each
    // replacing the one held back, so its end writes 5.
    for (int v : {1, 2, 3, 4, 5}) document->setContent(v);
    EXPECT_EQ(document->content(), 5) << "read right after set";
    waitForWrites(1);
    // Without this wait the clock could move on before 5 has reached the window, and the write
    // expected next might not come.
    settle(document->pool()->queue());
    clock->advanceSeconds(1.0);
    waitForWrites(2);
    drainMainQueue();
    EXPECT_EQ(store->written(), (std::vector<int>{1, 5})) << "the values in between are never written";

    document->setContent(5);  // the same value again still writes
    settle(document->pool()->queue());
    // The clock is moved inside the condition because the repeated 5 may fall into the window
    // opened by the previous write. It stops moving once the third write is there.
    ASSERT_TRUE(runMainUntil([&] {
        if (store->written().size() < 3) clock->advanceSeconds(1.0);  // ends whatever window is open
        return store->written().size() >= 3;
    }));
    EXPECT_EQ(store->written().back(), 5);
}

TEST_F(VoduDocumentTest, FreedDocumentWritesTheValueStillHeldBack) {
    store->stored = platform::Result<int>(0);
    auto document = Vodu::Document<int>::make(store->io(store), 0, nullptr, "flush");
    document->setContent(1);
    waitForWrites(1);
    // 2 is held back and then replaced by 3, so freeing the document writes 3 and 2 is lost.
    document->setContent(2);
    document->setContent(3);
    drainMainQueue();
    document.reset();  // the window is still open: 3 is held back
    waitForWrites(2);
    EXPECT_EQ(store->written(), (std::vector<int>{1, 3}));
}

TEST_F(VoduDocumentTest, AnnouncesChangesAndErrors) {
    auto document = Vodu::Document<int>::make(store->io(store), 0, nullptr, "announce");
    int announced = 0;
    auto cancellable = document->objectWillChange.sink([&](const platform::Void&) { ++announced; });
    // Waiting for the announcement of the failed read first keeps it apart from the one caused by
    // the set below, so the counts 1 and 2 are exact.
    ASSERT_TRUE(runMainUntil([&] { return announced == 1; })) << "the read failure is announced";
    auto binding = document->contentBinding();
    // A set through the binding acts like setContent: it is announced, it can be read back at
    // once, and it reaches the store.
    binding.set(4);
    ASSERT_TRUE(runMainUntil([&] { return announced == 2; }));
    EXPECT_EQ(binding.get(), 4);
    waitForWrites(1);
}

TEST_F(VoduDocumentTest, CorruptFileIsKeptAsideBeforeItIsReplaced) {
    const std::string path = platform::test::tempHome() + "/doc.json";
    ASSERT_TRUE(platform::FileOps::writeFileAtomically(path, std::string_view("{not json")).isSuccess());
    auto document = Vodu::flow<int>().document(platform::URL::fileURLWithPath(path), 9);
    EXPECT_EQ(document->content(), 9);
    // The copy exists as soon as the document is made, before any new value could replace the
    // original file.
    EXPECT_EQ(platform::FileOps::readFile(path + ".unreadable").value(), "{not json");
    EXPECT_EQ(document->pool()->errorPool()->errors().size(), 1u);

    document->setContent(12);
    ASSERT_TRUE(runMainUntil([&] {
        auto text = platform::FileOps::readFile(path);
        return text.isSuccess() && text.value() == "12";
    }));
    EXPECT_EQ(platform::FileOps::readFile(path + ".unreadable").value(), "{not json");
}

TEST_F(VoduDocumentTest, UndecodableUserDefaultsTextIsKeptAside) {
    auto defaults = std::make_shared<platform::UserDefaults>(platform::test::tempHome() + "/doc-defaults.json");
    // The stored text is valid JSON, but for a string and not for an int, so decoding fails and
    // the document starts with 2.
    defaults->set(platform::DefaultsValue(std::string("\"text\"")), "count");
    auto document = Vodu::flow<int>().document(std::string("count"), 2, nullptr, defaults);
    EXPECT_EQ(document->label(), "userDefaults.count");
    EXPECT_EQ(document->content(), 2);
    EXPECT_EQ(defaults->stringForKey("count.unreadable"), "\"text\"");
    document->setContent(6);
    ASSERT_TRUE(runMainUntil([&] { return defaults->stringForKey("count") == std::optional<std::string>("6"); }));

    auto fresh = Vodu::flow<int>().document(std::string("absent"), 1, nullptr, defaults);
    EXPECT_FALSE(defaults->stringForKey("absent.unreadable")) << "nothing stored is nothing to keep aside";
}

TEST_F(VoduDocumentTest, UnreadableValueThatCannotBeKeptAsideIsNeverOverwritten) {
    // This document has no means of keeping the old value aside, so writing is blocked for good.
    // The test tries each way a write could get out: the set itself, the end of the window, and
    // the flush when the document is freed.
    store->stored = platform::Result<int>(corrupt());
    auto document = Vodu::Document<int>::make(store->io(store), 0, nullptr, "blocked");
    document->setContent(1);
    settle(document->pool()->queue());
    clock->advanceSeconds(1.0);
    document.reset();
    drainMainQueue();
    EXPECT_TRUE(store->written().empty());
}

TEST_F(VoduDocumentTest, MemDataWritesDefaultBackOnlyWhenNothingWasStored) {
    // A plain document writes nothing when it is made; this object writes its default 3 back,
    // because the store was empty.
    auto data = Vodu::MemData<int>::make(store->memIO(store), 3);
    waitForWrites(1);
    EXPECT_EQ(store->written(), std::vector<int>{3}) << "a store without a value gets one";
    auto other = Vodu::MemData<int>::make(store->memIO(store), 3);
    // The label ends in the object's own id, so two objects of the same value type still have
    // different queue labels.
    EXPECT_NE(data->queueLabel(), other->queueLabel());
    EXPECT_EQ(data->queueLabel(), "Vodu.MemData.int." + data->id().uuidString());

    auto unreadable = std::make_shared<VDStore>();
    unreadable->stored = platform::Result<int>(corrupt());
    int keptAside = 0;
    // Success from this closure tells the object that the old value is kept, which allows later
    // writes; it has run once by the time make returns.
    auto kept = Vodu::MemData<int>::make(unreadable->memIO(unreadable), 3, nullptr, [&]() -> platform::Result<void> {
        ++keptAside;
        return {};
    });
    EXPECT_EQ(keptAside, 1);
    EXPECT_EQ(kept->content(), 3);
    int refreshed = 0;
    auto model = kept->newRefreshVM();
    auto cancellable = model->objectWillChange.sink([&](const platform::Void&) { ++refreshed; });
    // A default written by mistake would get out during these steps, either directly or at the end
    // of the window.
    drainMainQueue();
    settle(kept->pool()->queue());
    clock->advanceSeconds(1.0);
    drainMainQueue();
    EXPECT_TRUE(unreadable->written().empty()) << "no default over an unreadable value";
    kept->setContent(4);
    // The set gives one write and one refresh. The counter would be higher if loading had
    // refreshed the model too.
    ASSERT_TRUE(runMainUntil([&] { return unreadable->written().size() == 1 && refreshed == 1; }));
    EXPECT_EQ(unreadable->written(), std::vector<int>{4});

    auto blocked = std::make_shared<VDStore>();
    blocked->stored = platform::Result<int>(corrupt());
    auto never = Vodu::MemData<int>::make(blocked->memIO(blocked), 3);  // nothing to keep it aside with
    never->setContent(5);
    settle(never->pool()->queue());
    clock->advanceSeconds(1.0);
    never.reset();
    drainMainQueue();
    EXPECT_TRUE(blocked->written().empty());
}

}  // namespace
