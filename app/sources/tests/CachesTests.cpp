#include "app/sources/CacheFile.h"
#include "app/sources/ColdMetaStore.h"
#include "app/sources/SpotlightPersistentCache.h"
#include "app/sources/tests/SourcesTestSupport.h"

#include "app/model/LBCollectionCache.h"
#include "app/noise/AppWhitelist.h"
#include "app/base/Config.h"

#include "platform/basalt/ConfigUserDefaults.h"
#include "platform/core/Clock.h"
#include "platform/core/FileOps.h"
#include "platform/dispatch/ExitQuiesce.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

using namespace lumbra;

namespace {

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

struct CacheFixture {
    platform::ScopedManualClock clock;
    std::string folder = test::makeDir(test::homePath("cachefolder"));
    std::shared_ptr<platform::UserDefaults> defaults = std::make_shared<platform::UserDefaults>(test::homePath("c.json"));
    Config config{std::make_shared<basalt::ConfigUserDefaults>(defaults)};
    LBCollectionCache tiles;
    AppWhitelist whitelist;
    SpotlightPersistentCache cache{[this] {
        SpotlightPersistentCache::Services s;
        s.folder = [this] { return folder; };
        s.config = &config;
        s.tileCache = &tiles;
        s.whitelist = &whitelist;
        s.filterURLs = [](std::vector<platform::URL> urls) { return urls; };
        return s;
    }()};

    std::vector<platform::URL> urls(size_t n) {
        std::vector<platform::URL> out;
        for (size_t i = 0; i < n; ++i) out.push_back(platform::URL::fileURLWithPath("/data/f" + std::to_string(i)));
        return out;
    }
    std::optional<SpotlightPersistentCache::CachedData> file() {
        auto text = platform::FileOps::readFile(cache.filePath());
        if (!text) return std::nullopt;
        auto data = platform::decodeJSON<SpotlightPersistentCache::CachedData>(text.value());
        if (!data) return std::nullopt;
        return data.value();
    }
};

}  // namespace

TEST(SourcesPersistentCache, SignatureOfListsIgnoresOrder) {
    EXPECT_EQ(SpotlightPersistentCache::signature({}, {}, {}, {}), "b8853a2");
    EXPECT_EQ(SpotlightPersistentCache::signature({"/b", "/a"}, {"/x"}, {"log", "tmp"}, {}),
              SpotlightPersistentCache::signature({"/a", "/b"}, {"/x"}, {"tmp", "log"}, {}));
    EXPECT_NE(SpotlightPersistentCache::signature({"/a"}, {}, {"log"}, {}),
              SpotlightPersistentCache::signature({"/a"}, {}, {"log", "md"}, {}));
}

TEST(SourcesPersistentCache, AgeSignatureAndMetadataCap) {
    CacheFixture f;
    f.cache.save(f.urls(600));
    auto file = f.file();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->urls.size(), 600u);
    EXPECT_EQ(file->metadata.size(), 500u);
    EXPECT_FALSE(file->whitelistedApps.has_value());
    {
        struct stat st {};
        ASSERT_EQ(::stat(f.cache.filePath().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    f.clock->advanceSeconds(86399);
    auto loaded = f.cache.load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->size(), 600u);
    f.clock->advanceSeconds(1);
    EXPECT_FALSE(f.cache.load());

    f.cache.save(f.urls(3));
    f.config.ignoredExtensionsJSON.setValue("[\"log\",\"md\"]");
    EXPECT_FALSE(f.cache.load());  // the ignore lists changed
}

// A save is written later than its list was made: it is signed with the lists the list was made
// under, and one made under lists changed since is not written, so it neither passes for the new
// lists' list nor replaces the file written for them meanwhile.
TEST(SourcesPersistentCache, ASaveMadeUnderListsChangedSinceIsNotWritten) {
    CacheFixture f;
    const Config::Lists before = f.config.lists();
    f.config.watchListJSON.setValue(Config::encodeURLs({platform::URL::fileURLWithPath("/data/new", true)}).value());
    EXPECT_EQ(f.cache.watchListSignature(), SpotlightPersistentCache::signature(f.config.lists()));
    EXPECT_NE(SpotlightPersistentCache::signature(before), SpotlightPersistentCache::signature(f.config.lists()));

    f.cache.save(f.urls(2), before);
    EXPECT_FALSE(std::filesystem::exists(f.cache.filePath())) << "made for the old watch list";
    f.cache.save(f.urls(3), f.config.lists());
    f.cache.save(f.urls(2), before);
    auto loaded = f.cache.load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->size(), 3u) << "the file written for the lists now stays";
}

TEST(SourcesPersistentCache, CorruptOversizedAndNonUTF8) {
    CacheFixture f;
    test::makeFile(f.cache.filePath(), "{\"urls\": [1, 2");
    EXPECT_FALSE(f.cache.load());
    auto names = namesIn(f.folder);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("spotlight_cache_v4.json.corrupt-", 0), 0u) << names[0];

    auto list = f.urls(2);
    list.push_back(platform::URL::fileURLWithPath(std::string("/data/bad\xfe name")));
    f.cache.save(list);
    auto file = f.file();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->urls, (std::vector<std::string>{"/data/f0", "/data/f1"}));
}

TEST(SourcesPersistentCache, RemoveAndWhitelistedApps) {
    CacheFixture f;
    EXPECT_NO_FATAL_FAILURE(f.cache.updateWhitelistedApps());
    EXPECT_FALSE(std::filesystem::exists(f.cache.filePath()));  // no file made

    const auto app = test::makeFile(test::homePath("Applications/Tool.AppImage"));
    f.whitelist.insert(app);
    f.whitelist.insert("/gone/Old.AppImage");
    f.cache.save(f.urls(3));
    ASSERT_TRUE(f.file()->whitelistedApps);

    // A path only in the metadata: the file stays as it is.
    auto before = platform::FileOps::readFile(f.cache.filePath()).value();
    f.cache.remove({"/not/listed"});
    EXPECT_EQ(platform::FileOps::readFile(f.cache.filePath()).value(), before);
    f.cache.remove({"/data/f1"});
    EXPECT_EQ(f.file()->urls, (std::vector<std::string>{"/data/f0", "/data/f2"}));

    // Load puts the existing application in front, once; the gone one is dropped.
    AppWhitelist fresh;
    f.whitelist.remove(app);
    auto loaded = f.cache.load();
    ASSERT_TRUE(loaded);
    size_t hits = 0;
    for (const auto& u : *loaded) hits += u.path() == app;
    EXPECT_EQ(hits, 1u);
    auto snapshot = f.whitelist.snapshot();
    EXPECT_NE(std::find(snapshot.begin(), snapshot.end(), app), snapshot.end());

    f.whitelist.remove(app);
    f.whitelist.remove("/gone/Old.AppImage");
    f.cache.updateWhitelistedApps();
    EXPECT_FALSE(f.file()->whitelistedApps.has_value());
}

namespace {

RecentFile record(const std::string& path, std::optional<platform::Date> modified, std::optional<platform::Date> downloaded = {}) {
    RecentFile r;
    r.url = platform::URL::fileURLWithPath(path);
    r.name = r.url.lastPathComponent();
    r.contentModificationDate = modified;
    r.downloadedDate = downloaded;
    return r;
}

}  // namespace

TEST(SourcesColdMeta, WindowCapVersionAndCorruptFiles) {
    platform::ScopedManualClock clock;
    const auto folder = test::makeDir(test::homePath("cold"));
    auto where = [&] { return folder; };
    const auto now = platform::Clock::current().now();
    LBCollectionCache tiles;
    tiles.store(record("/data/old", now + -151 * 86400.0));
    tiles.store(record("/data/downloaded-only", std::nullopt, now + -10 * 86400.0));
    tiles.store(record("/data/recent", now + -1 * 86400.0));
    tiles.store(record(std::string("/data/bad\xff"), now));
    ColdMetaStore::save(150, &tiles, where);
    auto payload = platform::decodeJSON<ColdMetaStore::Payload>(platform::FileOps::readFile(ColdMetaStore::fileURL(where)).value());
    ASSERT_TRUE(payload);
    ASSERT_EQ(payload.value().entries.size(), 1u);
    EXPECT_EQ(payload.value().entries[0].path, "/data/recent");

    LBCollectionCache many;
    for (int i = 0; i < 12001; ++i) many.store(record("/m/" + std::to_string(i), now));
    ColdMetaStore::save(150, &many, where);
    LBCollectionCache back;
    ColdMetaStore::load(&back, where, [](const std::string&) { return true; });
    EXPECT_EQ(back.persistableMetas().size(), 12000u);

    // Another version is ignored; a file without savedAt is set aside.
    test::makeFile(ColdMetaStore::fileURL(where), "{\"version\":2,\"savedAt\":1,\"entries\":[{\"path\":\"/v2\",\"name\":\"v2\",\"isDirectory\":false}]}");
    LBCollectionCache v2;
    ColdMetaStore::load(&v2, where, [](const std::string&) { return true; });
    EXPECT_TRUE(v2.persistableMetas().empty());
    test::makeFile(ColdMetaStore::fileURL(where), "{\"version\":1,\"entries\":[]}");
    ColdMetaStore::load(&v2, where);
    EXPECT_TRUE(v2.persistableMetas().empty());
    const auto names = namesIn(folder);
    ASSERT_EQ(names.size(), 1u);  // kept aside, not deleted
    EXPECT_EQ(names[0].rfind("cold_meta_v1.json.corrupt-", 0), 0u) << names[0];
}

// The store's text is made record by record, never as one tree of every record (which an encoding
// stopped at the exit would have to free), and is the payload's own encoding; a stop asked for
// before a record ends it without a text.
TEST(SourcesColdMeta, TheTextIsMadeRecordByRecordAndStopsBetweenRecords) {
    platform::ScopedManualClock clock;
    const auto now = platform::Clock::current().now();
    for (const int count : {0, 1, 250}) {
        SCOPED_TRACE(count);
        ColdMetaStore::Payload payload;
        payload.savedAt = now;
        LBCollectionCache tiles;
        for (int i = 0; i < count; ++i) tiles.store(record("/r/" + std::to_string(i) + "/a\"b", now));
        payload.entries = tiles.persistableMetas();
        int asked = 0;
        const auto text = ColdMetaStore::encodeStopping(payload, [&] { return ++asked, false; });
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, platform::encodeJSON(payload).value());
        EXPECT_EQ(asked, count) << "asked before each record";
        for (const int stopAfter : {0, count / 2, count - 1}) {
            if (stopAfter < 0 || stopAfter >= count) continue;
            asked = 0;
            EXPECT_FALSE(ColdMetaStore::encodeStopping(payload, [&] { return ++asked > stopAfter; }));
            EXPECT_EQ(asked, stopAfter + 1);
        }
    }
}

// A decode stopped on the way (the process is ending) says so and leaves the file as it is, at
// every point of the parse and of the decoding of the records; a file that does not decode is still
// set aside, also when the decode may be stopped.
TEST(SourcesColdMeta, AStoppedDecodeLeavesTheFileInPlaceAndACorruptOneIsSetAside) {
    platform::ScopedManualClock clock;
    const auto folder = test::makeDir(test::homePath("cold-stop"));
    auto where = [&] { return folder; };
    const auto now = platform::Clock::current().now();
    LBCollectionCache tiles;
    for (int i = 0; i < 300; ++i) tiles.store(record("/s/" + std::to_string(i), now));
    ColdMetaStore::save(150, &tiles, where);
    const std::string path = ColdMetaStore::fileURL(where);
    const auto written = platform::FileOps::readFile(path);
    ASSERT_TRUE(written);

    int questions = 0;
    const auto counting = [&] { return ++questions, false; };
    const auto whole = cachefile::decode<ColdMetaStore::Payload>(path, "test", counting);
    ASSERT_TRUE(whole.value);
    EXPECT_FALSE(whole.stopped);
    EXPECT_EQ(whole.value->entries.size(), 300u);
    // From the first question to the last: within the parse, within the decoding of the records.
    for (const int stopAfter : {0, 1, questions / 3, questions / 2, questions - 1}) {
        SCOPED_TRACE(stopAfter);
        int asked = 0;
        const auto decoded = cachefile::decode<ColdMetaStore::Payload>(path, "test", [&] { return ++asked > stopAfter; });
        EXPECT_TRUE(decoded.stopped);
        EXPECT_FALSE(decoded.value);
        EXPECT_EQ(asked, stopAfter + 1) << "nothing asked or decoded after the stop";
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{ColdMetaStore::fileName}) << "nothing set aside";
        EXPECT_EQ(platform::FileOps::readFile(path).value(), written.value());
    }

    test::makeFile(path, written.value().substr(0, written.value().size() / 2));
    const auto damaged = cachefile::decode<ColdMetaStore::Payload>(path, "test", [] { return false; });
    EXPECT_FALSE(damaged.stopped);
    EXPECT_FALSE(damaged.value);
    const auto names = namesIn(folder);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("cold_meta_v1.json.corrupt-", 0), 0u) << names[0];
}

namespace {

// Once the exit is asked for, neither a save nor a load does its long part: the file keeps what it
// held, and the tile cache gets nothing from it (so the close of the worker pools does not wait for
// either). The exit is for good, so this runs in a child process.
[[noreturn]] void coldMetaAtTheExit() {
    auto fail = [](const std::string& what) {
        std::fprintf(stderr, "broken: %s\n", what.c_str());
        std::_Exit(1);
    };
    platform::ScopedManualClock clock;
    const auto folder = test::makeDir(test::homePath("cold-exit"));
    auto where = [&] { return folder; };
    const auto now = platform::Clock::current().now();
    LBCollectionCache before;
    before.store(record("/data/kept", now));
    ColdMetaStore::save(150, &before, where);
    const auto written = platform::FileOps::readFile(ColdMetaStore::fileURL(where));
    if (!written) fail("no store written before the exit");

    (void)platform::closeWorkerPoolsForExit(std::chrono::milliseconds(0));
    LBCollectionCache later;
    later.store(record("/data/later", now));
    ColdMetaStore::save(150, &later, where);
    const auto after = platform::FileOps::readFile(ColdMetaStore::fileURL(where));
    if (!after || after.value() != written.value())
        fail("a save at the exit wrote the store");
    LBCollectionCache back;
    ColdMetaStore::load(&back, where, [](const std::string&) { return true; });
    if (!back.persistableMetas().empty()) fail("a load at the exit filled the tile cache");
    const auto kept = platform::FileOps::readFile(ColdMetaStore::fileURL(where));
    if (!kept || kept.value() != written.value() || namesIn(folder).size() != 1)
        fail("a load at the exit moved the store aside");
    std::_Exit(0);
}

}  // namespace

TEST(SourcesColdMeta, NeitherSaveNorLoadRunsOnceTheExitIsAskedFor) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(coldMetaAtTheExit(), ::testing::ExitedWithCode(0), "");
}

// Records of removed files leave the tile cache with the removal (a folder takes everything
// below it), so the cold file does not carry them; what was removed while the application was not
// running is left out at the next load.
TEST(SourcesColdMeta, RemovedFilesLeaveTheCacheAndAreLeftOutAtLoad) {
    platform::ScopedManualClock clock;
    const auto folder = test::makeDir(test::homePath("cold"));
    auto where = [&] { return folder; };
    const auto now = platform::Clock::current().now();
    const auto kept = test::makeFile(test::homePath("c/kept.txt"));
    const auto laterGone = test::makeFile(test::homePath("c/later.txt"));
    LBCollectionCache tiles;
    for (const auto& path : {kept, laterGone, test::homePath("c/dir/a.txt"), test::homePath("c/dir/sub/b.txt"),
                             test::homePath("c/dir-other.txt")})
        tiles.store(record(path, now));
    tiles.setCachedDate(test::homePath("c/dir/a.txt"), now);
    EXPECT_EQ(tiles.forget({test::homePath("c/dir")}), 2u);
    EXPECT_FALSE(tiles.hasCachedDate(test::homePath("c/dir/a.txt")));
    ColdMetaStore::save(150, &tiles, where);
    const auto payload =
        platform::decodeJSON<ColdMetaStore::Payload>(platform::FileOps::readFile(ColdMetaStore::fileURL(where)).value());
    ASSERT_TRUE(payload);
    std::set<std::string> saved;
    for (const auto& e : payload.value().entries) saved.insert(e.path);
    EXPECT_EQ(saved, (std::set<std::string>{kept, laterGone, test::homePath("c/dir-other.txt")}));

    std::filesystem::remove(laterGone);
    LBCollectionCache back;
    ColdMetaStore::load(&back, where);
    std::set<std::string> restored;
    for (const auto& e : back.persistableMetas()) restored.insert(e.path);
    EXPECT_EQ(restored, (std::set<std::string>{kept}));
}
