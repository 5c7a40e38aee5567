#include "platform/files/FirstSeenRecord.h"

#include "platform/core/FileOps.h"
#include "platform/core/Logger.h"
#include "platform/files/MetadataItem.h"
#include "platform/files/tests/FilesTestSupport.h"
#include "platform/testsupport/BadFiles.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

namespace platform {
namespace {

namespace fs = std::filesystem;

// The record's delayed save runs on its own queue seconds after a change, so a test's last change
// (a live query's, a test's own) is saved as the test ends, before its home is removed: a save
// running meanwhile would write into the home as it goes and leave it behind.
[[maybe_unused]] const bool savedBeforeTheHomeGoes = [] {
    test::beforeHomeRemoved([] { FirstSeenRecord::shared().flush(); });
    return true;
}();

std::string recordFile(const std::vector<std::pair<std::string, double>>& entries) {
    nlohmann::json all = nlohmann::json::object();
    for (const auto& [path, date] : entries) all[path] = date;
    return nlohmann::json{{"version", 1}, {"entries", all}}.dump();
}

// Makes the record load again from the (same) store path, as a restart would.
void reloadRecord() {
    const std::string state = test::tempHome() + "/.local/state";
    ::setenv("XDG_STATE_HOME", (test::tempHome() + "/elsewhere").c_str(), 1);
    FirstSeenRecord::shared().snapshot();
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
}

TEST(FirstSeenRecordReliability, AFileThatCannotBeReadIsNeverWrittenOver) {
    const double now = Date::now().timeIntervalSinceReferenceDate();
    const std::string path = FirstSeenRecord::storePath();
    const std::string original = recordFile({{"/d/one", now - 30}, {"/d/two", now - 20}, {"/d/three", now - 10}});
    for (int err : {EACCES, EIO}) {
        SCOPED_TRACE(err);
        test::writeFile(path, original);
        FileOps::detail::failReadsForTesting(path, err);
        ScopedLogCapture logs;
        reloadRecord();
        auto& record = FirstSeenRecord::shared();
        EXPECT_EQ(record.lookup("/d/one"), std::nullopt);  // runs in memory meanwhile
        record.record({{"/d/new", Date(now)}});
        record.flush();
        record.record({{"/d/newer", Date(now)}});
        record.flush();
        EXPECT_EQ(test::readFile(path), original);
        EXPECT_EQ(record.lookup("/d/new"), Date(now));
        const auto messages = logs.messages();
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(), [](const std::string& m) { return m.find("cannot read") != std::string::npos; }), 1)
            << "logged once, not at every save";

        // Once it reads again, the next save holds both.
        FileOps::detail::failReadsForTesting(path, 0);
        record.flush();
        auto saved = nlohmann::json::parse(test::readFile(path))["entries"];
        for (const char* key : {"/d/one", "/d/two", "/d/three", "/d/new", "/d/newer"}) EXPECT_TRUE(saved.contains(key)) << key;
        EXPECT_EQ(record.lookup("/d/two"), Date(now - 20));
    }
}

TEST(FirstSeenRecordReliability, PathsThatAreNotUTF8KeepTheirDates) {
    const double now = Date::now().timeIntervalSinceReferenceDate();
    const std::vector<std::string> paths = {"/home/u/caf\xe9.txt", "/home/u/\xed\xa0\x80.txt", "/home/u/caf\xc3\xa9.txt"};
    auto& record = FirstSeenRecord::shared();
    for (size_t i = 0; i < paths.size(); ++i) record.record({{paths[i], Date(now - double(i))}});
    record.flush();
    reloadRecord();
    for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(record.lookup(paths[i]), Date(now - double(i))) << i;
    // The Latin-1 name is not read back as its U+FFFD look-alike.
    EXPECT_EQ(record.lookup("/home/u/caf\xef\xbf\xbd.txt"), std::nullopt);
}

TEST(FirstSeenRecordReliability, ADeeplyNestedFileIsSetAside) {
    const std::string path = FirstSeenRecord::storePath();
    test::writeFile(path, "{\"entries\": " + std::string(20000, '[') + std::string(20000, ']') + "}");
    reloadRecord();
    EXPECT_TRUE(FirstSeenRecord::shared().snapshot()->empty());
    EXPECT_FALSE(fs::exists(path));
    size_t asides = 0;
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
        asides += e.path().filename().string().starts_with("first-seen-v1.json.corrupt-");
    EXPECT_EQ(asides, 1u);
}

// A change makes the next record with the record's lock let go: while one is held in the middle of
// its pass, the look-ups the main thread makes (a file's item, MetadataItem::forPath, dated by the
// record) answer at once from the record as it stood, and the change is seen once it ends.
TEST(FirstSeenRecordThreads, ALookUpNeverWaitsForAChangeInItsPass) {
    const double now = Date::now().timeIntervalSinceReferenceDate();
    const Date before(now - 50), after(now - 10);
    const std::string dir = test::tempHome() + "/seen";
    const std::string moved = files_test::writeText(dir + "/moved.txt"), kept = files_test::writeText(dir + "/kept.txt"),
                      gone = files_test::writeText(dir + "/gone.txt"), fresh = files_test::writeText(dir + "/fresh.txt");
    struct Case {
        const char* name;
        std::function<void(FirstSeenRecord&)> change;
        std::string path;  // a file whose date the change sets or takes away
        std::optional<Date> was, becomes;
    };
    const std::vector<Case> cases = {
        {"record", [&](FirstSeenRecord& r) { r.record({{fresh, after}}); }, fresh, std::nullopt, after},
        {"record over an entry", [&](FirstSeenRecord& r) { r.record({{kept, after}}); }, kept, before, after},
        {"move", [&](FirstSeenRecord& r) { r.move(dir + "/old-name.txt", moved); }, moved, std::nullopt, before},
        {"forget", [&](FirstSeenRecord& r) { r.forget({gone}); }, gone, before, std::nullopt},
    };
    auto& record = FirstSeenRecord::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        record.forget({moved, kept, gone, fresh});
        record.record({{dir + "/old-name.txt", before}, {kept, before}, {gone, before}});
        files_test::HeldWorker held;
        record.setWriterSeamForTesting(held.seam());
        std::thread writer([&] { c.change(record); });
        const bool reached = held.reached();
        auto answers = std::make_shared<std::pair<std::optional<Date>, std::optional<Date>>>();
        const bool answered = reached && test::endsWithin(
                                             [answers, path = c.path] {
                                                 answers->first = FirstSeenRecord::shared().lookup(path);
                                                 if (auto item = MetadataItem::forPath(path)) answers->second = item->dateAdded();
                                             },
                                             std::chrono::seconds(10));
        held.release();
        writer.join();
        record.setWriterSeamForTesting(nullptr);
        ASSERT_TRUE(reached) << "the change never began its pass";
        ASSERT_TRUE(answered) << "a look-up waited for the change held in its pass";
        EXPECT_EQ(answers->first, c.was);
        if (c.was) EXPECT_EQ(answers->second, *c.was);
        EXPECT_EQ(record.lookup(c.path), c.becomes);
    }
}

// Changes from several threads at once (the event queues of two live queries, a save joining what
// a file that read again holds) each build on the one before: none is lost.
TEST(FirstSeenRecordThreads, ChangesFromSeveralThreadsAreAllKept) {
    const double now = Date::now().timeIntervalSinceReferenceDate();
    auto& record = FirstSeenRecord::shared();
    constexpr int writers = 6, each = 150;
    std::vector<std::string> doomed;  // 30 a writer, forgotten five at a time
    std::vector<std::pair<std::string, Date>> seeded;
    for (int i = 0; i < writers * 30; ++i) {
        doomed.push_back("/threads/doomed-" + std::to_string(i));
        seeded.emplace_back(doomed.back(), Date(now));
    }
    record.record(seeded);
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < each; ++i) {
                const std::string path = "/threads/" + std::to_string(w) + "-" + std::to_string(i);
                record.record({{path + ".tmp", Date(now - i)}});
                record.move(path + ".tmp", path);
                if (i % 25 == 0) {
                    const auto first = doomed.begin() + w * 30 + i / 25 * 5;
                    record.forget({first, first + 5});
                }
            }
        });
    for (auto& t : threads) t.join();
    const auto snap = record.snapshot();
    for (int w = 0; w < writers; ++w)
        for (int i = 0; i < each; ++i) {
            const std::string path = "/threads/" + std::to_string(w) + "-" + std::to_string(i);
            ASSERT_TRUE(snap->contains(path)) << path;
            EXPECT_EQ(snap->at(path), Date(now - i)) << path;
            EXPECT_FALSE(snap->contains(path + ".tmp")) << path;
        }
    for (const auto& path : doomed) EXPECT_FALSE(snap->contains(path)) << path;
}

}  // namespace
}  // namespace platform
