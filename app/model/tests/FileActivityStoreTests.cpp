// The file-activity store: which date each source stores, trusted edits, pruning, the file's two
// forms, the debounced write and the flush, and what happens to a file it cannot read.

#include "app/model/FileActivityStore.h"
#include "app/model/PathKey.h"

#include "platform/core/Clock.h"
#include "platform/core/FileOps.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace {

using lumbra::FileActivityStore;
using Source = FileActivityStore::ActivitySource;
using platform::Date;
using platform::URL;

URL fileURL(const std::string& path) { return URL::fileURLWithPath(path, false); }

class FileActivityStoreTest : public ::testing::Test {
protected:
    platform::ScopedManualClock clock_{Date(800000000.0)};
    std::string path_ = FileActivityStore::defaultFilePath();

    static int modeOf(const std::string& path) {
        struct stat st{};
        return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    }
    bool fileExists() const { return std::filesystem::exists(path_); }
};

TEST_F(FileActivityStoreTest, EachSourceStoresItsDate) {
    FileActivityStore store(path_);
    const Date now = Date::now();
    const Date given = now - 100;
    struct Case {
        Source source;
        std::optional<Date> date;
        Date stored;
        bool result;
    };
    const Case cases[] = {
        {Source::created, given, given, false},   {Source::created, std::nullopt, now, false},
        {Source::dropped, given, given, false},   {Source::moved, given, now, true},
        {Source::renamed, std::nullopt, now, true}, {Source::spotlight, std::nullopt, Date::distantPast(), false},
        {Source::spotlight, given, given, false},
    };
    int i = 0;
    for (const auto& c : cases) {
        const URL url = fileURL("/home/ann/f" + std::to_string(i++) + ".txt");
        EXPECT_EQ(store.record(url, c.source, c.date), c.result) << static_cast<int>(c.source);
        EXPECT_EQ(store.activityDate(url), c.stored) << static_cast<int>(c.source);
    }
    // Keys are the standardised path, compared exactly.
    store.record(fileURL("/home/ann/X.txt"), Source::created, given);
    EXPECT_EQ(store.activityDate(fileURL("/home/ann/./X.txt")), given);
    EXPECT_EQ(store.activityDate(fileURL("/home/ann/x.txt")), Date::distantPast());
}

TEST_F(FileActivityStoreTest, UntrustedModificationsKeepTheOldDateAndNeverCreateAnEntry) {
    FileActivityStore store(path_);
    const URL url = fileURL("/home/ann/never.txt");  // nothing on disk: no recent content edit
    EXPECT_FALSE(store.record(url, Source::modified));
    EXPECT_TRUE(store.snapshot().empty());
    platform::test::drainMainQueue();
    clock_->advanceSeconds(10);
    platform::test::drainMainQueue();
    store.flush();
    EXPECT_EQ(platform::test::readFile(path_), "{}");  // only the flush wrote; the map stayed empty

    const Date created = Date::now() - 50;
    store.record(url, Source::created, created);
    EXPECT_TRUE(store.hasActivity(url));
    EXPECT_FALSE(store.record(url, Source::modified, Date::now()));
    EXPECT_EQ(store.activityDate(url), created);
    EXPECT_EQ(store.snapshot().at(url.path()).source, Source::modified);
    EXPECT_FALSE(store.hasActivity(url));
}

// Edits count only on files of content kinds whose content changed at most 900 s ago. The files
// live outside the test's temporary folder, whose "tmp" component marks everything in it as noise.
TEST_F(FileActivityStoreTest, AModificationIsTrustedUpTo900SecondsAfterTheFileChanged) {
    const std::string dir = "/dev/shm/lumbra-activity-" + std::to_string(::getpid());
    if (platform::FileOps::createDirectories(dir).isFailure()) GTEST_SKIP() << "no /dev/shm";
    FileActivityStore store(path_);
    struct Case {
        const char* name;
        double age;
        bool trusted;
    };
    const Case cases[] = {{"a.md", 900, true}, {"b.md", 901, false}, {"c.md", -30, true}, {"d.json", 10, false}};
    for (const Case& c : cases) {
        const std::string file = dir + "/" + c.name;
        platform::test::writeFile(file, "x");
        const double mtime = (Date::now() - c.age).timeIntervalSince1970();
        struct timeval times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
        ASSERT_EQ(::utimes(file.c_str(), times), 0);
        EXPECT_EQ(store.record(fileURL(file), Source::modified, Date(1)), c.trusted) << c.name;
        EXPECT_EQ(store.activityDate(fileURL(file)), c.trusted ? Date::now() : Date(1)) << c.name;
    }
    // The same decisions from a modification date read before: the date given decides, no file
    // is asked (none is there), and an unreadable file's edit is not trusted.
    for (const Case& c : cases)
        EXPECT_EQ(store.recordEdit(fileURL(dir + "/gone-" + c.name), Date::now() - c.age), c.trusted) << c.name;
    EXPECT_FALSE(store.recordEdit(fileURL(dir + "/gone-e.md"), std::nullopt));
    (void)platform::FileOps::removeItem(dir);
}

TEST_F(FileActivityStoreTest, MovesCarryTheEntryAndRemovesAlwaysSave) {
    FileActivityStore store(path_);
    store.move(fileURL("/a/none"), fileURL("/a/other"));
    platform::test::drainMainQueue();
    clock_->advanceSeconds(6);
    platform::test::drainMainQueue();
    store.flush();
    store.record(fileURL("/a/x.txt"), Source::created, Date(10));
    store.move(fileURL("/a/x.txt"), fileURL("/b/y.txt"));
    auto map = store.snapshot();
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at("/b/y.txt").url, fileURL("/b/y.txt"));
    EXPECT_EQ(map.at("/b/y.txt").activityDate, Date(10));
    EXPECT_EQ(map.at("/b/y.txt").source, Source::created);
    auto found = store.activities({fileURL("/b/y.txt"), fileURL("/a/x.txt"), fileURL("/b/./y.txt")});
    EXPECT_EQ(found.size(), 1u);
    // By position: each key's own entry's mark, the same key twice gives it twice, others none.
    const auto at = store.activityMarksAt({"/a/x.txt", "/b/y.txt", "/b/y.txt", ""});
    const FileActivityStore::ActivityMark moved{Date(10), Source::created};
    ASSERT_EQ(at.size(), 4u);
    EXPECT_EQ(at[0], std::nullopt);
    EXPECT_EQ(at[1], moved);
    EXPECT_EQ(at[2], moved);
    EXPECT_EQ(at[3], std::nullopt);
    store.remove(fileURL("/b/y.txt"));
    EXPECT_EQ(store.activityMarksAt({"/b/y.txt"}), std::vector<std::optional<FileActivityStore::ActivityMark>>(1));
    EXPECT_TRUE(store.snapshot().empty());
}

// A renamed folder takes the history of everything beneath it along; a sibling whose name merely
// begins the same keeps its own.
TEST_F(FileActivityStoreTest, AMovedFolderCarriesTheEntriesBeneathIt) {
    FileActivityStore store(path_);
    store.record(fileURL("/h/pics"), Source::created, Date(5));
    store.record(fileURL("/h/pics/a.png"), Source::created, Date(10));
    store.record(URL::fileURLWithPath("/h/pics/trip", true), Source::created, Date(11));
    store.record(fileURL("/h/pics/trip/b.png"), Source::dropped, Date(12));
    store.record(fileURL("/h/pics-old/c.png"), Source::created, Date(13));
    store.move(fileURL("/h/pics"), fileURL("/h/photos"));
    const auto map = store.snapshot();
    const std::set<std::string> keys = [&] {
        std::set<std::string> out;
        for (const auto& [key, activity] : map) out.insert(key);
        return out;
    }();
    EXPECT_EQ(keys, (std::set<std::string>{"/h/photos", "/h/photos/a.png", "/h/photos/trip", "/h/photos/trip/b.png",
                                           "/h/pics-old/c.png"}));
    ASSERT_TRUE(map.contains("/h/photos/trip/b.png"));
    EXPECT_EQ(map.at("/h/photos/trip/b.png").url, fileURL("/h/photos/trip/b.png"));
    EXPECT_EQ(map.at("/h/photos/trip/b.png").activityDate, Date(12));
    EXPECT_EQ(map.at("/h/photos/trip/b.png").source, Source::dropped);
    EXPECT_TRUE(map.at("/h/photos/trip").url.hasDirectoryPath());
    EXPECT_EQ(map.at("/h/photos/a.png").activityDate, Date(10));

    // A folder without an entry of its own carries its contents too, and gains none.
    store.remove(URL::fileURLWithPath("/h/photos/trip", true));
    store.move(fileURL("/h/photos/trip"), fileURL("/h/trip"));
    const auto after = store.snapshot();
    EXPECT_TRUE(after.contains("/h/trip/b.png"));
    EXPECT_FALSE(after.contains("/h/trip"));
    EXPECT_FALSE(after.contains("/h/photos/trip/b.png"));
}

TEST_F(FileActivityStoreTest, The10001stRecordPrunesTo30DaysAndThe5000Newest) {
    FileActivityStore store(path_);
    const Date now = Date::now();
    // 10,000 entries: 3,000 older than 30 days, 7,000 newer; none is pruned yet.
    for (int i = 0; i < 10000; ++i) {
        const double age = i < 3000 ? 40 * 86400.0 + i : i;  // seconds
        store.record(fileURL("/p/" + std::to_string(i)), Source::created, now - age);
    }
    EXPECT_EQ(store.snapshot().size(), 10000u);
    store.record(fileURL("/p/new"), Source::created, now);
    auto map = store.snapshot();
    ASSERT_EQ(map.size(), 5000u);
    EXPECT_TRUE(map.contains("/p/new"));
    EXPECT_TRUE(map.contains("/p/3000"));
    EXPECT_FALSE(map.contains("/p/2999"));
    EXPECT_FALSE(map.contains("/p/9999"));  // among the 7,000 recent ones, the oldest went
}

TEST_F(FileActivityStoreTest, OneWriteFiveSecondsAfterABurstAndFlushWritesLast) {
    {
        FileActivityStore store(path_);
        for (int i = 0; i < 5; ++i) {
            store.record(fileURL("/p/" + std::to_string(i) + ".txt"), Source::created, Date(1000.7 + i));
            platform::test::drainMainQueue();
            clock_->advanceSeconds(2);  // each change restarts the 5 s wait
            platform::test::drainMainQueue();
        }
        EXPECT_FALSE(fileExists());
        clock_->advanceSeconds(3);
        platform::test::drainMainQueue();
        ASSERT_TRUE(platform::test::runMainUntil([&] { return fileExists(); }));
        EXPECT_EQ(modeOf(path_), 0600);
        EXPECT_EQ(modeOf(std::filesystem::path(path_).parent_path()), 0700);

        store.record(fileURL("/p/last.txt"), Source::created, Date(5000));
        store.flush();  // writes at once, with the latest change
    }
    const std::string text = platform::test::readFile(path_);
    EXPECT_NE(text.find(R"("\/p\/last.txt":{"url":"file:\/\/\/p\/last.txt","activityDate":"2001-01-01T01:23:20Z","source":"created"})"),
              std::string::npos)
        << text;
    // Whole seconds: 1000.7 is written and read back as 1000.
    FileActivityStore reloaded(path_);
    EXPECT_EQ(reloaded.snapshot().size(), 6u);
    EXPECT_EQ(reloaded.activityDate(fileURL("/p/0.txt")), Date(1000));
}

TEST_F(FileActivityStoreTest, AStoreThatGoesFinishesItsSaveAndLeavesNoTempFile) {
    const auto folder = std::filesystem::path(path_).parent_path();
    const auto tempFiles = [&] {
        int n = 0;
        for (const auto& name : platform::test::namesIn(folder.string()))
            if (name.find(".tmp-") != std::string::npos) ++n;
        return n;
    };
    // Two moments a store can go with a save pending: during the 5 s pause, and with the write
    // handed to its queue (the timer fired; the main queue is not drained again before it goes).
    for (const bool timerFired : {false, true}) {
        std::filesystem::remove_all(folder);
        {
            FileActivityStore store(path_);
            for (int i = 0; i < 300; ++i)
                store.record(fileURL("/p/" + std::to_string(i) + ".txt"), Source::created, Date(1000 + i));
            platform::test::drainMainQueue();
            if (timerFired) {
                clock_->advanceSeconds(5);
                platform::test::drainMainQueue();
            }
        }
        ASSERT_TRUE(fileExists()) << "timer fired: " << timerFired;
        EXPECT_EQ(FileActivityStore(path_).snapshot().size(), 300u) << "timer fired: " << timerFired;
        EXPECT_EQ(tempFiles(), 0) << "timer fired: " << timerFired;
    }
}

TEST_F(FileActivityStoreTest, LegacyFormMigratesKeepingTheLaterDate) {
    const std::string legacy =
        R"([{"data":"AQI=","isFallback":false},{"itemID":{"data":"AQI=","isFallback":false},"url":"file:\/\/\/home\/a\/Doc.txt","activityDate":"2024-01-01T00:00:00Z","source":"created"},)"
        R"({"data":"AwQ=","isFallback":false},{"itemID":{"data":"AwQ=","isFallback":false},"url":"file:\/\/\/home\/a\/.\/Doc.txt","activityDate":"2024-02-01T00:00:00Z","source":"moved"},)"
        R"({"data":"BQY=","isFallback":true},{"itemID":{"data":"BQY=","isFallback":true},"url":"file:\/\/\/home\/a\/b.txt","activityDate":"2023-01-01T00:00:00Z","source":"spotlight"}])";
    platform::test::writeFile(path_, legacy);
    FileActivityStore store(path_);
    auto map = store.snapshot();
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("/home/a/Doc.txt").activityDate, *Date::fromISO8601("2024-02-01T00:00:00Z"));
    EXPECT_EQ(map.at("/home/a/Doc.txt").source, Source::moved);
    EXPECT_EQ(map.at("/home/a/b.txt").source, Source::spotlight);
    // Nothing is written until a save.
    EXPECT_EQ(platform::test::readFile(path_), legacy);
    store.flush();
    EXPECT_EQ(platform::test::readFile(path_).front(), '{');
}

// One entry the current form cannot read (an unknown source) used to empty the store and let the
// next save replace the file: now the file is kept aside, byte for byte, before anything is written.
TEST_F(FileActivityStoreTest, AnUnreadableFileIsKeptAsideBeforeTheStoreStartsEmpty) {
    const std::string seed =
        R"({"\/home\/a\/x.txt":{"url":"file:\/\/\/home\/a\/x.txt","activityDate":"2024-01-01T00:00:00Z","source":"opened"}})";
    platform::test::writeFile(path_, seed);
    const std::string folder = std::filesystem::path(path_).parent_path();
    {
        FileActivityStore store(path_);
        EXPECT_TRUE(store.snapshot().empty());
        store.record(fileURL("/home/a/y.txt"), Source::created, Date(1));
        store.flush();
    }
    std::string aside;
    for (const auto& name : platform::test::namesIn(folder))
        if (name.starts_with("FileActivityStore.json.corrupt-")) aside = folder + "/" + name;
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(platform::test::readFile(aside), seed);
    EXPECT_EQ(FileActivityStore(path_).snapshot().size(), 1u);
}

TEST_F(FileActivityStoreTest, NonUTF8PathsStayInMemoryAndExtremeDatesSaturate) {
    FileActivityStore store(path_);
    store.record(fileURL("/home/a/caf\xe9.txt"), Source::created, Date(5));
    store.record(fileURL("/home/a/plain.txt"), Source::created, Date(6));
    store.record(fileURL("/home/a/future.txt"), Source::spotlight, Date(1e300));
    store.record(fileURL("/home/a/past.txt"), Source::spotlight, Date(-1e300));
    store.record(fileURL("/home/a/old.txt"), Source::spotlight);  // the distant past
    store.flush();
    EXPECT_EQ(store.snapshot().size(), 5u);
    EXPECT_EQ(store.activityDate(fileURL("/home/a/caf\xe9.txt")), Date(5));
    FileActivityStore reloaded(path_);
    auto map = reloaded.snapshot();
    EXPECT_EQ(map.size(), 4u);
    EXPECT_EQ(map.at("/home/a/plain.txt").activityDate, Date(6));
    EXPECT_EQ(map.at("/home/a/old.txt").activityDate, Date::distantPast());  // exactly
    EXPECT_EQ(map.at("/home/a/past.txt").activityDate, Date::distantPast());
    EXPECT_EQ(map.at("/home/a/future.txt").activityDate.ISO8601Format(), "9999-12-31T23:59:59Z");
}

TEST_F(FileActivityStoreTest, AFailedWriteKeepsTheMapAndTheNextSaveRetries) {
    const std::string folder = std::filesystem::path(path_).parent_path();
    ASSERT_TRUE(platform::FileOps::createDirectories(folder).isSuccess());
    // A folder where the file should be makes every write fail.
    ASSERT_TRUE(platform::FileOps::createDirectories(path_).isSuccess());
    FileActivityStore store(path_);
    store.record(fileURL("/home/a/x.txt"), Source::created, Date(1));
    store.flush();
    EXPECT_EQ(store.snapshot().size(), 1u);
    ASSERT_TRUE(platform::FileOps::removeItem(path_).isSuccess());
    store.flush();
    EXPECT_EQ(FileActivityStore(path_).snapshot().size(), 1u);
}

TEST_F(FileActivityStoreTest, ConcurrentRecordsLoseNothing) {
    FileActivityStore store(path_);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                const URL url = fileURL("/t" + std::to_string(t) + "/" + std::to_string(i));
                store.record(url, Source::created, Date(i));
                if (i % 3 == 0) store.move(url, fileURL("/m" + std::to_string(t) + "/" + std::to_string(i)));
                (void)store.activities({url});
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(store.snapshot().size(), 2000u);
    platform::test::drainMainQueue();
    store.flush();
    EXPECT_EQ(FileActivityStore(path_).snapshot().size(), 2000u);
}

}  // namespace

// Removed files leave the store: at or below each removed path, only what is gone, and the prune
// at load drops every entry whose file is gone while an entry recorded meanwhile survives.
TEST_F(FileActivityStoreTest, RemovedFilesLeaveTheStoreLiveAndAtLoad) {
    const std::string root = platform::test::tempHome() + "/act";
    std::filesystem::create_directories(root + "/dir/sub");
    for (const char* name : {"/back.txt", "/kept.txt", "/dir-other.txt"}) std::ofstream(root + name) << "x";
    FileActivityStore store(path_);
    for (const char* name : {"/gone.txt", "/back.txt", "/kept.txt", "/dir", "/dir/a.txt", "/dir/sub/b.txt",
                             "/dir-other.txt", "/never.txt"})
        store.record(fileURL(root + name), Source::created, Date(100));
    std::filesystem::remove_all(root + "/dir");
    const auto keys = [&] {
        std::set<std::string> out;
        for (const auto& [key, activity] : store.snapshot()) out.insert(key.substr(root.size()));
        return out;
    };
    struct Case {
        std::vector<std::string> removed;
        std::size_t dropped;
        std::set<std::string> left;
    };
    const Case cases[] = {
        // back.txt was deleted and written again before the question: it stays.
        {{"/gone.txt", "/back.txt"}, 1, {"/back.txt", "/kept.txt", "/dir", "/dir/a.txt", "/dir/sub/b.txt", "/dir-other.txt", "/never.txt"}},
        // A folder takes everything below it, and nothing that merely begins with its name.
        {{"/dir"}, 3, {"/back.txt", "/kept.txt", "/dir-other.txt", "/never.txt"}},
        {{"/unknown.txt"}, 0, {"/back.txt", "/kept.txt", "/dir-other.txt", "/never.txt"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> paths;
        for (const auto& p : c.removed) paths.push_back(root + p);
        EXPECT_EQ(store.forget(paths), c.dropped);
        EXPECT_EQ(keys(), c.left);
    }

    // The prune: never.txt never existed. kept.txt is asked about while a new record for it is
    // made (it is gone on disk but was just written again): the newer entry stays.
    std::filesystem::remove(root + "/kept.txt");
    const auto exists = [&](const std::string& path) {
        if (path == root + "/kept.txt") store.record(fileURL(path), Source::created, Date(200));
        return std::filesystem::exists(path);
    };
    EXPECT_EQ(store.pruneMissing(exists), 1u);
    EXPECT_EQ(keys(), (std::set<std::string>{"/back.txt", "/kept.txt", "/dir-other.txt"}));
    EXPECT_EQ(store.snapshot().at(root + "/kept.txt").activityDate, Date(200));

    // The prune is saved: a new store reads what is left.
    store.flush();
    FileActivityStore reread(path_);
    EXPECT_EQ(reread.snapshot().size(), 3u);
}

// Changes that never pause for 5 s (a working session's churn) still reach the file 30 s after the
// first unsaved one, and the wait starts again after that write.
TEST_F(FileActivityStoreTest, AStreamOfChangesWithoutAPauseIsSavedWithin30Seconds) {
    FileActivityStore store(path_);
    const auto recordAt = [&](int second) {
        store.record(fileURL("/s/" + std::to_string(second) + ".txt"), Source::created, Date(100));
        platform::test::drainMainQueue();
    };
    int second = 0;
    for (; second < 26; second += 4) {
        recordAt(second);
        clock_->advanceSeconds(4);
        platform::test::drainMainQueue();
    }
    EXPECT_FALSE(fileExists()) << "before the longest wait";
    recordAt(second);
    clock_->advanceSeconds(2.5);  // 30.5 s after the first change, 2.5 s after the last
    platform::test::drainMainQueue();
    ASSERT_TRUE(platform::test::runMainUntil([&] { return fileExists(); }));
    store.flush();
    std::filesystem::remove(path_);
    // A new stream waits for its own first change again.
    recordAt(40);
    clock_->advanceSeconds(4);
    platform::test::drainMainQueue();
    recordAt(44);
    clock_->advanceSeconds(4);
    platform::test::drainMainQueue();
    EXPECT_FALSE(fileExists());
}
