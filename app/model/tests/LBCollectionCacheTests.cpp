// The tile data cache: tile entries, the record rules (first stored wins, restore never replaces,
// refresh thresholds, rebuild throttle, renames), the last-use date and content type rules, and the
// periodic cleanup as one table of cases.

#include "app/model/LBCollectionCache.h"

#include "platform/core/Clock.h"
#include "platform/core/FileOps.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/testsupport/TempHome.h"
#include "platform/testsupport/WaitScale.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include <set>
#include <thread>
#include <unordered_set>

namespace {

using lumbra::LBCollectionCache;
using lumbra::RecentFile;
using platform::Date;
using platform::URL;

URL fileURL(const std::string& path) { return URL::fileURLWithPath(path, false); }

RecentFile recordAt(const std::string& path, std::optional<Date> lastUse = std::nullopt) {
    RecentFile f;
    f.url = fileURL(path);
    f.name = f.url.lastPathComponent();
    f.lastUseDate = lastUse;
    f.addedToDirectoryDate = Date(700000000.0);
    return f;
}

void setModificationTime(const std::string& path, Date date) {
    const double unixSeconds = date.timeIntervalSince1970();
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(unixSeconds);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>((unixSeconds - static_cast<time_t>(unixSeconds)) * 1e9);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class TilePreviewCounter : public lumbra::TilePreview {
public:
    void loadThumbnail(int) override {}
    void cancelLoad() override {}
};

}  // namespace

TEST(TileDataCache, TileEntriesAreSharedAndTouched) {
    platform::ScopedManualClock clock;
    LBCollectionCache cache;
    int made = 0;
    cache.setPreviewFactory([&](const URL&) {
        ++made;
        return std::make_shared<TilePreviewCounter>();
    });
    auto first = cache.item(fileURL("/a/x.txt"));
    const Date firstAccess = first->lastAccessDate;
    clock->advanceSeconds(5);
    auto second = cache.item(fileURL("/a/x.txt"));
    EXPECT_EQ(first, second);
    EXPECT_EQ(made, 1);
    EXPECT_GT(second->lastAccessDate, firstAccess);
    EXPECT_NE(first->model, nullptr);
}

TEST(TileDataCache, RecordsFirstStoredWinsRestoreNeverReplacesReadsDoNotRenew) {
    platform::ScopedManualClock clock;
    LBCollectionCache cache;
    const std::string path = platform::test::writeFile("docs/a.txt", "x");
    const Date stored = Date::now();
    (void)cache.meta(fileURL(path));
    clock->advanceSeconds(1000);
    for (int i = 0; i < 3; ++i) (void)cache.meta(fileURL(path));
    // Still stored at the first moment: 801 s more and it is older than half an hour.
    clock->advanceSeconds(801);
    cache.evictMetadata();
    EXPECT_FALSE(cache.existingMeta(path)) << "entry stored at " << stored.timeIntervalSinceReferenceDate();

    cache.store(recordAt("/data/kept", Date(1.0)));
    RecentFile::PersistedMeta cold = recordAt("/data/kept", Date(2.0)).persisted();
    RecentFile::PersistedMeta fresh = recordAt("/data/new", Date(3.0)).persisted();
    cache.restore({cold, fresh});
    EXPECT_EQ(cache.existingMeta("/data/kept")->lastUseDate, Date(1.0));
    EXPECT_EQ(cache.existingMeta("/data/new")->lastUseDate, Date(3.0));

    // insertMissing keeps the old record but adds a missing type.
    cache.insertMissing({{recordAt("/data/kept", Date(9.0)), LBCollectionCache::FileTypeInfo{false, false, "text/plain"}}});
    EXPECT_EQ(cache.existingMeta("/data/kept")->lastUseDate, Date(1.0));
    EXPECT_EQ(cache.existingFileTypeInfo("/data/kept")->mimeType, "text/plain");
}

TEST(TileDataCache, RenameCarriesDateAndTypeAndDropsTheRest) {
    LBCollectionCache cache;
    cache.item(fileURL("/a/x.txt"));
    cache.store(recordAt("/a/x.txt"));
    cache.setCachedDate("/a/x.txt", Date(5.0));
    (void)cache.fileTypeInfo(fileURL("/a/x.txt"));
    cache.store(recordAt("/a/y.txt", Date(7.0)));
    cache.rename("/a/x.txt", "/a/y.txt");
    EXPECT_FALSE(cache.existingItem("/a/x.txt"));
    EXPECT_FALSE(cache.existingMeta("/a/x.txt"));
    EXPECT_FALSE(cache.hasCachedDate("/a/x.txt"));
    EXPECT_TRUE(cache.hasCachedDate("/a/y.txt"));
    EXPECT_TRUE(cache.existingFileTypeInfo("/a/y.txt"));
    EXPECT_FALSE(cache.existingFileTypeInfo("/a/x.txt"));
    EXPECT_EQ(cache.existingMeta("/a/y.txt")->lastUseDate, Date(7.0));
}

// A new extension makes a new type: the image renamed to a sound is typed again from its new name
// (the kind filters read this type), while a rename that keeps the extension keeps the type.
TEST(TileDataCache, ARenameToAnotherExtensionTypesTheItemAgain) {
    LBCollectionCache cache;
    const std::string sound = cache.fileTypeInfo(fileURL("/b/other.mp3")).mimeType;
    ASSERT_NE(cache.fileTypeInfo(fileURL("/a/shot.png")).mimeType, sound);
    cache.rename("/a/shot.png", "/a/shot.mp3");
    EXPECT_FALSE(cache.existingFileTypeInfo("/a/shot.mp3"));
    EXPECT_EQ(cache.fileTypeInfo(fileURL("/a/shot.mp3")).mimeType, sound);
    cache.rename("/a/shot.mp3", "/a/SHOT.MP3");
    EXPECT_TRUE(cache.existingFileTypeInfo("/a/SHOT.MP3"));
}

// A shown item (one with a tile entry) keeps its last-use date for the persistent Spotlight cache.
TEST(TileDataCache, LastUseDateOfAShownItemComesFromItsRecord) {
    LBCollectionCache cache;
    cache.store(recordAt("/a/shown.txt", Date(42.0)));
    cache.item(fileURL("/a/shown.txt"));
    EXPECT_EQ(cache.lastUseDate(fileURL("/a/shown.txt")), Date(42.0));
    cache.setCachedDate("/a/shown.txt", Date(50.0));
    EXPECT_EQ(cache.lastUseDate(fileURL("/a/shown.txt")), Date(50.0));
    EXPECT_EQ(cache.lastUseDate(fileURL("/a/unknown.txt")), std::nullopt);
    // The display date prefers the record's effective date over a restored one.
    EXPECT_EQ(cache.displayDate(fileURL("/a/shown.txt")), recordAt("/a/shown.txt").effectiveDate());
    cache.setCachedDate("/a/shown.txt", std::nullopt);
    EXPECT_FALSE(cache.hasCachedDate("/a/shown.txt"));
}

// The bulk question of the batch's carry-over answers as the display date does, whichever of a
// record's dates decide it: its appearance, an edit its rules may not count (a config file's, a
// generated name's), a restored date without a record, or nothing held at all.
TEST(TileDataCache, DisplayDatesAfterACutOffAgreeWithTheDisplayDates) {
    LBCollectionCache cache;
    const Date cutoff(700000300.0);
    struct Case {
        const char* path;
        std::optional<double> added, modified, restored;
    };
    const Case cases[] = {
        {"/a/appeared-after.txt", 700000400.0, std::nullopt, std::nullopt},
        {"/a/appeared-before.txt", 700000000.0, std::nullopt, std::nullopt},
        {"/a/edited-after.txt", 700000000.0, 700000500.0, std::nullopt},
        {"/a/edited-before.txt", 700000000.0, 700000200.0, std::nullopt},
        {"/a/settings.json", 700000000.0, 700000500.0, std::nullopt},
        {"/a/~$draft.docx", 700000000.0, 700000500.0, std::nullopt},
        {"/a/.config/app/state.ini", 700000000.0, 700000500.0, std::nullopt},
        {"/a/restored-after.txt", std::nullopt, std::nullopt, 700000400.0},
        {"/a/restored-before.txt", std::nullopt, std::nullopt, 700000100.0},
        {"/a/unknown.txt", std::nullopt, std::nullopt, std::nullopt},
    };
    std::vector<URL> urls;
    for (const auto& c : cases) {
        if (c.added) {
            RecentFile record = recordAt(c.path);
            record.addedToDirectoryDate = Date(*c.added);
            if (c.modified) record.contentModificationDate = Date(*c.modified);
            cache.store(record);
        }
        if (c.restored) cache.setCachedDate(c.path, Date(*c.restored));
        urls.push_back(fileURL(c.path));
    }
    const auto after = cache.displayDatesAfter(urls, cutoff);
    ASSERT_EQ(after.size(), urls.size());
    for (size_t i = 0; i < urls.size(); ++i) {
        SCOPED_TRACE(cases[i].path);
        const auto date = cache.displayDate(urls[i]);
        EXPECT_EQ(after[i], date && *date > cutoff);
    }
    EXPECT_TRUE(after[0]);
    EXPECT_FALSE(after[1]);
    EXPECT_TRUE(after[2]);
    EXPECT_FALSE(after[9]);
    // Asked of positions of the list, in any order and with repeats, each answer is its item's.
    const std::vector<size_t> at{9, 2, 0, 2, 4, 7};
    const auto atAfter = cache.displayDatesAfter(urls, at, cutoff);
    ASSERT_EQ(atAfter.size(), at.size());
    for (size_t j = 0; j < at.size(); ++j) EXPECT_EQ(atAfter[j], after[at[j]]) << "position " << at[j];
}

TEST(TileDataCache, ContentTypeComesFromTheLastComponent) {
    struct Case {
        std::string path;
        std::optional<std::string> type;
    };
    const Case cases[] = {
        {"/a/b/archive.tar.gz", platform::UTType::fromFilenameExtension("gz")->identifier()},
        {"/docs/v1.pdf/README", std::nullopt},
        {"/p/photo.JPG", platform::UTType::fromFilenameExtension("JPG")->identifier()},
        {"/p/Makefile", std::nullopt},
        {"", std::nullopt},
        {"/p/trailing.", std::nullopt},
    };
    for (const auto& c : cases) {
        auto type = LBCollectionCache::contentType(c.path);
        EXPECT_EQ(type ? std::optional<std::string>(type->identifier()) : std::nullopt, c.type) << c.path;
    }
}

TEST(TileDataCache, FileTypesOfFoldersPackagesAndMissingPaths) {
    LBCollectionCache cache;
    const std::string home = platform::test::tempHome();
    ASSERT_TRUE(platform::FileOps::createDirectories(home + "/Fonts.localized"));
    ASSERT_TRUE(platform::FileOps::createDirectories(home + "/Projects"));
    cache.fileTypeInfos({URL::fileURLWithPath(home + "/Fonts.localized", true), URL::fileURLWithPath(home + "/Projects", true),
                         fileURL(home + "/missing.txt")});
    auto localized = *cache.existingFileTypeInfo(home + "/Fonts.localized");
    EXPECT_TRUE(localized.isDirectory && localized.isPackage);
    auto projects = *cache.existingFileTypeInfo(home + "/Projects");
    EXPECT_TRUE(projects.isDirectory);
    EXPECT_FALSE(projects.isPackage);
    auto missing = *cache.existingFileTypeInfo(home + "/missing.txt");
    EXPECT_FALSE(missing.isDirectory || missing.isPackage);
}

TEST(TileDataCache, RefreshMetaNeedsMoreThanHalfASecond) {
    platform::ScopedManualClock clock;
    LBCollectionCache cache;
    const std::string path = platform::test::writeFile("w/report.txt", "x");
    const Date mtime(780000000.0);
    setModificationTime(path, mtime);
    for (const auto& [delta, rebuilds] : {std::pair{0.4, false}, std::pair{0.6, true}}) {
        RecentFile old = recordAt(path, Date(1.0));
        old.contentModificationDate = mtime - delta;
        cache.store(old);
        auto oldTile = cache.item(fileURL(path));
        EXPECT_EQ(cache.refreshMeta(fileURL(path)), rebuilds) << delta;
        EXPECT_EQ(cache.existingItem(path) != oldTile, rebuilds) << delta;
        EXPECT_EQ(cache.existingMeta(path)->addedToDirectoryDate, Date(700000000.0)) << "the added date is kept";
    }
    EXPECT_TRUE(cache.refreshMeta(fileURL(platform::test::writeFile("w/new.txt", "y")))) << "no record: rebuilds";
}

// A query's records are written a slice at a time: every one is held afterwards, each replacing
// the record held before for its path, and a type already known for a path stays.
TEST(TileDataCache, QueryRecordsReplaceTheHeldOnesAndAddTheRest) {
    platform::ScopedManualClock clock;
    LBCollectionCache cache;
    std::vector<std::pair<RecentFile, LBCollectionCache::FileTypeInfo>> items;
    for (int i = 0; i < 150; ++i) {
        const std::string path = "/data/q/f" + std::to_string(i) + ".txt";
        if (i % 2 == 0) {
            cache.store(recordAt(path, Date(1.0)));
            cache.fileTypeInfos({fileURL(path)});
        }
        items.emplace_back(recordAt(path, Date(2.0)), LBCollectionCache::FileTypeInfo{false, false, "text/x-query"});
    }
    cache.upsertQueryRecords(std::move(items));
    for (int i = 0; i < 150; ++i) {
        const std::string path = "/data/q/f" + std::to_string(i) + ".txt";
        ASSERT_TRUE(cache.existingMeta(path)) << path;
        EXPECT_EQ(cache.existingMeta(path)->lastUseDate, Date(2.0)) << path;
        EXPECT_EQ(cache.existingFileTypeInfo(path)->mimeType == "text/x-query", i % 2 == 1) << path;
    }
}

// A read made beside the held record builds none when refreshMeta would keep that record, and
// refreshes it as refreshMeta does otherwise. A record stored after the read that found the file
// unchanged (read later than it) stays.
TEST(TileDataCache, AReadOfAFileTheHeldRecordDescribesBuildsNoRecordAndChangesNothing) {
    platform::ScopedManualClock clock;
    LBCollectionCache cache;
    const std::string path = platform::test::writeFile("w/report.txt", "x");
    const Date mtime(780000000.0);
    setModificationTime(path, mtime);
    for (const auto& [delta, rebuilds] : {std::pair{0.4, false}, std::pair{0.6, true}}) {
        RecentFile old = recordAt(path, Date(1.0));
        old.contentModificationDate = mtime - delta;
        cache.store(old);
        auto read = cache.readFromDiskIfChanged(fileURL(path));
        EXPECT_EQ(read.unchanged, !rebuilds) << delta;
        EXPECT_EQ(read.model.url.path(), rebuilds ? path : "") << "a record only when it is needed";
        EXPECT_EQ(cache.refreshMeta(fileURL(path), std::move(read)), rebuilds) << delta;
        EXPECT_EQ(cache.existingMeta(path)->contentModificationDate, rebuilds ? mtime : mtime - delta) << delta;
    }
    RecentFile old = recordAt(path, Date(1.0));
    old.contentModificationDate = mtime;
    cache.store(old);
    auto read = cache.readFromDiskIfChanged(fileURL(path));
    ASSERT_TRUE(read.unchanged);
    old.contentModificationDate = mtime - 60;
    cache.store(old);
    EXPECT_FALSE(cache.refreshMeta(fileURL(path), std::move(read)));
    EXPECT_EQ(cache.existingMeta(path)->contentModificationDate, mtime - 60) << "the record stored since stays";
}

TEST(TileDataCache, RebuildIsThrottledOnlyAfterTheInitialLoad) {
    platform::ScopedManualClock clock;
    LBCollectionCache cache;
    const std::string path = platform::test::writeFile("r/a.txt", "x");
    auto tileAfterRebuild = [&] {
        cache.rebuild(fileURL(path));
        return cache.existingItem(path);
    };
    auto a = tileAfterRebuild();
    EXPECT_NE(tileAfterRebuild(), a) << "before the initial load every call rebuilds";
    cache.setInitialLoadComplete(true);
    auto b = tileAfterRebuild();
    clock->advanceSeconds(10);
    EXPECT_EQ(tileAfterRebuild(), b);
    clock->advanceSeconds(21);
    EXPECT_NE(tileAfterRebuild(), b);
}

// One tick of the cleanup. Entries are named by age in seconds.
TEST(TileDataCache, CleanupTable) {
    struct Case {
        const char* what;
        int fresh, stale, protectedStale, protectedOldestFresh;
        std::size_t remaining;
    };
    const Case cases[] = {
        {"16 stale entries are left whole", 0, 16, 0, 0, 16},
        {"17 stale: the least recent goes", 0, 17, 0, 0, 16},
        {"20 fresh, 10 stale of which 3 protected", 20, 10, 3, 0, 23},
        {"5 fresh, 25 stale: the 16 most recent stay", 5, 25, 0, 0, 16},
        {"500 fresh: trimmed to 350", 500, 0, 0, 0, 350},
        {"500 fresh, the 100 oldest protected", 500, 0, 0, 100, 450},
    };
    for (const auto& c : cases) {
        platform::ScopedManualClock clock;
        LBCollectionCache cache;
        std::unordered_set<std::string> keep;
        const int total = c.fresh + c.stale;
        // Oldest first: stale ones are 100+ s old, fresh ones under 60 s.
        for (int i = 0; i < total; ++i) {
            const std::string path = "/t/" + std::to_string(i);
            cache.item(fileURL(path));
            clock->advanceSeconds(i + 1 == c.stale ? 100.0 : 0.01);
            if (i < c.stale && i >= c.stale - c.protectedStale) keep.insert(path);
            if (i >= c.stale && i < c.stale + c.protectedOldestFresh) keep.insert(path);
        }
        cache.setProtectedPaths(keep);
        cache.evictItems();
        EXPECT_EQ(cache.tileCount(), c.remaining) << c.what;
        for (const auto& path : keep) EXPECT_TRUE(cache.existingItem(path)) << c.what << " " << path;
        if (c.stale == 17) {
            EXPECT_FALSE(cache.existingItem("/t/0")) << c.what;
        }
    }
}

TEST(TileDataCache, MetadataAgesOutAfterHalfAnHourUnlessProtected) {
    platform::ScopedManualClock clock;
    LBCollectionCache cache;
    cache.store(recordAt("/m/old"));
    cache.store(recordAt("/m/protected"));
    clock->advanceSeconds(2);
    cache.store(recordAt("/m/young"));
    cache.setProtectedPaths({"/m/protected"});
    clock->advanceSeconds(1799);
    cache.cleanup();
    EXPECT_FALSE(cache.existingMeta("/m/old"));
    EXPECT_TRUE(cache.existingMeta("/m/young"));
    EXPECT_TRUE(cache.existingMeta("/m/protected"));
    EXPECT_EQ(cache.metadataCount(), 2u);
}

// The cleanup finds old records by their storage date: records that share one date, records stored
// again later, and records removed or renamed between two ticks must leave it consistent.
TEST(TileDataCache, MetadataAgingFollowsEachRecordsLatestStore) {
    struct Case {
        const char* what;
        std::function<void(LBCollectionCache&)> between;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"many records of one date go together", [](LBCollectionCache&) {}, {"/m/young"}},
        {"a record stored again is aged from then",
         [](LBCollectionCache& c) {
             c.store(recordAt("/m/1", Date(5.0)));
             // The new record replaces the old one whole, not only its date.
             EXPECT_EQ(c.existingMeta("/m/1")->lastUseDate, Date(5.0));
             EXPECT_EQ(c.existingMeta("/m/1")->name, "1");
             c.ingest({fileURL("/m/2")});
             c.rebuild(fileURL("/m/3"));
         },
         {"/m/1", "/m/2", "/m/3", "/m/young"}},
        {"a record first stored wins and keeps its date",
         [](LBCollectionCache& c) {
             c.insertMissing({{recordAt("/m/1"), {}}});
             c.restore({recordAt("/m/2").persisted()});
         },
         {"/m/young"}},
        {"records removed, renamed and stored again between ticks",
         [](LBCollectionCache& c) {
             c.invalidateMeta(fileURL("/m/1"));
             c.rename("/m/2", "/m/renamed");
             c.store(recordAt("/m/1"));
         },
         {"/m/1", "/m/young"}},
    };
    for (const auto& c : cases) {
        platform::ScopedManualClock clock;
        LBCollectionCache cache;
        for (int i = 0; i < 50; ++i) cache.store(recordAt("/m/" + std::to_string(i)));
        clock->advanceSeconds(600);
        cache.store(recordAt("/m/young"));
        cache.evictMetadata();
        // What happens between the ticks happens 1600 s after the first records were stored.
        clock->advanceSeconds(1000);
        c.between(cache);
        clock->advanceSeconds(201);
        cache.evictMetadata();
        EXPECT_EQ(cache.metadataCount(), c.kept.size()) << c.what;
        for (const auto& path : c.kept) EXPECT_TRUE(cache.existingMeta(path)) << c.what << " " << path;
        // The survivors still age out later, once each.
        clock->advanceSeconds(3600);
        cache.evictMetadata();
        cache.evictMetadata();
        EXPECT_EQ(cache.metadataCount(), 0u) << c.what;
    }
}

TEST(TileDataCache, CleanupTimerFromABackgroundThreadIsMadeOnceOnTheMainQueue) {
    platform::ScopedManualClock clock;
    LBCollectionCache cache;
    std::thread([&] {
        cache.scheduleCleanup();
        cache.scheduleCleanup();
    }).join();
    cache.store(recordAt("/m/a"));
    clock->advanceSeconds(1801);
    platform::test::drainMainQueue();  // makes the timer
    EXPECT_EQ(cache.metadataCount(), 1u);
    clock->advanceSeconds(5.0);
    platform::test::drainMainQueue();  // one tick
    EXPECT_EQ(cache.metadataCount(), 0u);
}

// A pass reads records and types by item number; after every kind of change to what the cache
// holds, a numbered read gives what the plain reads by path give: a record replaced in place, an
// item removed and added again as a folder, a rename to another kind, records aged out.
// A pass over a burst's new files asks the file system for each one's type; the main thread's
// reads and stores of this cache must not wait for those questions. Each way of asking for a type
// not yet held is made to hang on the question: another thread still takes the cache's lock.
TEST(TileDataCache, ATypeReadThatHangsHoldsNoOtherUserOfTheCache) {
    struct Hang {
        std::mutex lock;
        std::condition_variable changed;
        bool asked = false, released = false;
    };
    struct Way {
        const char* what;
        std::function<void(LBCollectionCache&, const URL&)> ask;
    };
    const Way ways[] = {
        {"a list of types", [](LBCollectionCache& c, const URL& u) { (void)c.fileTypeInfoList({fileURL("/h/known.txt"), u}); }},
        {"one type", [](LBCollectionCache& c, const URL& u) { (void)c.fileTypeInfo(u); }},
        {"the types of a pass", [](LBCollectionCache& c, const URL& u) { c.fileTypeInfos({u}); }},
        {"a numbered read with its record held",
         [](LBCollectionCache& c, const URL& u) {
             c.setMeta(recordAt(u.path()), u);
             const std::string path = u.path();
             const auto number = c.itemNumbers({&path}).front();
             (void)c.readNumbered(number, u, path, [](const RecentFile&) {});
         }},
        {"a numbered read of a new item",
         [](LBCollectionCache& c, const URL& u) {
             const std::string path = u.path();
             const auto number = c.itemNumbers({&path}).front();
             (void)c.readNumbered(number, u, path, [](const RecentFile&) {});
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        auto hang = std::make_shared<Hang>();
        LBCollectionCache::Services services;
        services.readType = [hang](const URL& url) {
            LBCollectionCache::FileTypeInfo info;
            if (url.path() != "/h/new.jpg") return info;
            std::unique_lock guard(hang->lock);
            hang->asked = true;
            hang->changed.notify_all();
            hang->changed.wait(guard, [&] { return hang->released; });
            return info;
        };
        LBCollectionCache cache(services);
        (void)cache.fileTypeInfo(fileURL("/h/known.txt"));
        std::thread pass([&] { way.ask(cache, fileURL("/h/new.jpg")); });
        {
            std::unique_lock guard(hang->lock);
            ASSERT_TRUE(hang->changed.wait_for(guard, platform::test::scaled(std::chrono::seconds(5)), [&] { return hang->asked; }));
        }
        // The lock is taken on a thread of its own, so a failure ends the test instead of hanging it.
        auto taken = std::make_shared<std::atomic<bool>>(false);
        std::thread other([&cache, taken] {
            cache.lock().lock();
            cache.lock().unlock();
            *taken = true;
        });
        const auto until = std::chrono::steady_clock::now() + platform::test::scaled(std::chrono::seconds(5));
        while (!*taken && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        EXPECT_TRUE(*taken) << "the cache's lock was held while a type was read from the file system";
        {
            std::lock_guard guard(hang->lock);
            hang->released = true;
            hang->changed.notify_all();
        }
        pass.join();
        other.join();
        EXPECT_TRUE(cache.existingFileTypeInfo("/h/new.jpg").has_value());
    }
}

// A pass over a corpus takes the lock once per item (or per slice). A mutex lets the pass take it
// again the moment it let it go, before the main thread it woke runs: on a busy core the main
// thread's one read then waits for item after item. The pass gives way instead.
TEST(TileDataCache, TheMainThreadWaitsForOneHoldOfAPassNeverForTheRestOfIt) {
    ASSERT_TRUE(platform::isMainThread());
    struct Pass {
        std::mutex lock;
        std::condition_variable changed;
        bool holding = false, answered = false, mainWaitedForTheNextItem = false;
    };
    auto pass = std::make_shared<Pass>();
    const auto bound = platform::test::scaled(std::chrono::seconds(3));
    LBCollectionCache cache;
    const URL url = fileURL("/m/a.txt");
    cache.setMeta(recordAt(url.path()), url);
    const auto stored = cache.displayDate(url);
    ASSERT_TRUE(stored.has_value());
    // Where the pass gives way, it is held until the main thread has its answer.
    cache.lock().setYieldSeamForTesting([pass, bound] {
        std::unique_lock guard(pass->lock);
        pass->changed.wait_for(guard, bound, [&] { return pass->answered; });
    });
    std::thread worker([&cache, pass, bound] {
        cache.lock().lock();  // an item
        {
            std::lock_guard guard(pass->lock);
            pass->holding = true;
            pass->changed.notify_all();
        }
        const auto until = std::chrono::steady_clock::now() + bound;
        while (!cache.lock().mainThreadWaiting() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        cache.lock().unlock();
        cache.lock().lock();  // the next item, at once
        {
            // A slow item: the main thread has its answer before it, or waits for all of it.
            std::unique_lock guard(pass->lock);
            pass->mainWaitedForTheNextItem = !pass->changed.wait_for(guard, bound, [&] { return pass->answered; });
        }
        cache.lock().unlock();
    });
    {
        std::unique_lock guard(pass->lock);
        ASSERT_TRUE(pass->changed.wait_for(guard, bound, [&] { return pass->holding; }));
    }
    const auto date = cache.displayDate(url);
    {
        std::lock_guard guard(pass->lock);
        pass->answered = true;
        pass->changed.notify_all();
    }
    worker.join();
    EXPECT_EQ(date, stored);
    EXPECT_FALSE(pass->mainWaitedForTheNextItem) << "the main thread waited for the pass's next hold of the lock";
    EXPECT_FALSE(cache.lock().mainThreadWaiting());
}

TEST(TileDataCache, NumberedReadsFollowEveryChangeOfRecordAndType) {
    platform::ScopedManualClock clock;
    LBCollectionCache cache;
    using Type = LBCollectionCache::FileTypeInfo;
    auto recordDated = [](const std::string& path, double added) {
        RecentFile f = recordAt(path);
        f.addedToDirectoryDate = Date(added);
        return f;
    };
    cache.insertMissing({{recordDated("/n/a.txt", 1), Type{false, false, "text/plain"}},
                         {recordDated("/n/b.txt", 2), Type{false, false, "text/plain"}},
                         {recordDated("/n/c.png", 3), Type{false, false, "image/png"}}});
    std::vector<std::string> paths = {"/n/a.txt", "/n/b.txt", "/n/c.png", "/n/c.mp3"};
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"first reads", [] {}},
        {"a record replaced", [&] { cache.store(recordDated("/n/a.txt", 10)); }},
        {"removed, added again as a folder",
         [&] {
             cache.forget({"/n/b.txt"});
             cache.insertMissing({{recordDated("/n/b.txt", 20), Type{true, false, "inode/directory"}}});
         }},
        {"renamed to another kind",
         [&] {
             cache.rename("/n/c.png", "/n/c.mp3");
             cache.store(recordDated("/n/c.mp3", 30));
         }},
        {"records aged out",
         [&] {
             clock->advanceSeconds(LBCollectionCache::metadataAge + 1);
             cache.cleanup();
         }},
    };
    std::vector<LBCollectionCache::ItemNumber> before;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        std::vector<const std::string*> asked;
        for (const auto& p : paths) asked.push_back(&p);
        const auto numbers = cache.itemNumbers(asked);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const URL url = fileURL(paths[i]);
            std::optional<Date> numberedAdded;
            const bool numberedFolder = cache.readNumbered(numbers[i], url, paths[i], [&](const RecentFile& r) {
                numberedAdded = r.addedToDirectoryDate;
            });
            std::optional<Date> plainAdded;
            cache.readMeta(url, paths[i], [&](const RecentFile& r) { plainAdded = r.addedToDirectoryDate; });
            EXPECT_EQ(numberedAdded, plainAdded) << paths[i];
            EXPECT_EQ(numberedFolder, cache.isDirectory(url, paths[i])) << paths[i];
        }
        // A path removed and added again is a new item: nothing kept by its old number reaches it.
        if (!before.empty()) {
            EXPECT_EQ(numbers[1] != before[1], std::string(step.what) == "removed, added again as a folder");
        }
        before = numbers;
    }
    EXPECT_TRUE(cache.isDirectory(fileURL("/n/b.txt"), "/n/b.txt"));
    LBCollectionCache other;
    EXPECT_NE(other.numberSpace(), cache.numberSpace());
}

// A folder removed with its files, most of them never typed (each then counts as a possible
// folder): what lies at or below a removed path leaves, and nothing whose name merely begins with
// one (a sibling "/r/shots-2", a file "/r/a.txt.bak"); a removed path known as a file takes
// nothing below its name.
TEST(TileDataCache, ForgetTakesWhatLiesAtOrBelowTheRemovedPaths) {
    LBCollectionCache cache;
    using Type = LBCollectionCache::FileTypeInfo;
    const std::vector<std::string> held = {"/r/shots",         "/r/shots/1.jpg", "/r/shots/deep/2.jpg", "/r/shots-2",
                                           "/r/shots-2/3.jpg", "/r/a.txt",       "/r/a.txt.bak",        "/r/kept.txt",
                                           "/r/file",          "/r/file/x"};
    struct Case {
        const char* what;
        std::vector<std::string> removed;
        std::unordered_set<std::string> files;
        std::set<std::string> left;
    };
    const Case cases[] = {
        {"a folder with its files, none typed",
         {"/r/shots", "/r/shots/1.jpg", "/r/shots/deep", "/r/shots/deep/2.jpg", "/r/a.txt"},
         {},
         {"/r/shots-2", "/r/shots-2/3.jpg", "/r/a.txt.bak", "/r/kept.txt", "/r/file", "/r/file/x"}},
        {"a path the event names as a file",
         {"/r/file"},
         {"/r/file"},
         {"/r/shots", "/r/shots/1.jpg", "/r/shots/deep/2.jpg", "/r/shots-2", "/r/shots-2/3.jpg", "/r/a.txt",
          "/r/a.txt.bak", "/r/kept.txt", "/r/file/x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& path : held) cache.store(recordAt(path));
        cache.insertMissing({{recordAt("/r/kept.txt"), Type{false, false, "text/plain"}}});
        cache.forget(c.removed, c.files);
        std::set<std::string> left;
        for (const auto& path : held)
            if (cache.existingMeta(path)) left.insert(path);
        EXPECT_EQ(left, c.left);
        cache.forget(held, {});
    }
}
