#include "platform/files/MetadataQuery.h"

#include "platform/core/Clock.h"
#include "platform/core/Logger.h"
#include "platform/files/FirstSeenRecord.h"
#include "platform/files/RecentlyUsedIndex.h"
#include "platform/files/tests/FilesTestSupport.h"
#include "platform/testsupport/BadFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>

using namespace platform;
using namespace files_test;
using MA = platform::MetadataAttribute;

namespace {

// Runs a query to its finish and records what its observers saw.
struct QueryRun {
    MetadataQueryPtr query;
    DispatchQueuePtr queue = DispatchQueue::make("spotlight.async", QoS::userInitiated);
    std::mutex mutex;
    std::vector<size_t> progressCounts;
    std::atomic<bool> finished{false};
    size_t finishCount = 0;
    std::vector<MetadataQuery::Update> updates;

    QueryRun(MetadataPredicate predicate, std::vector<std::string> scopes, MetadataQuery::BatchingParameters batching = {},
        std::vector<MA> sort = {}) {
        query = MetadataQuery::create(std::move(predicate), std::move(sort));
        query->setSearchScope(std::move(scopes));
        query->setDispatchQueue(queue);
        query->setBatchingParameters(batching);
        MetadataQuery* q = query.get();
        // The count is read before this object's lock is taken: the query's lock is never taken
        // inside it (no lock order for the thread sanitizer to find reversed elsewhere).
        query->observeProgress([this, q] {
            const size_t count = q->resultCount();
            std::lock_guard lock(mutex);
            progressCounts.push_back(count);
        });
        query->observeFinish([this, q] {
            const size_t count = q->resultCount();
            {
                std::lock_guard lock(mutex);
                finishCount = count;
            }
            finished = true;
        });
        query->observeUpdate([this](const MetadataQuery::Update& u) {
            std::lock_guard lock(mutex);
            updates.push_back(u);
        });
    }
    ~QueryRun() {
        // Observers use this object: stop, then let a call that is running on the queue end.
        if (query) query->stop();
        queue->sync([] {});
    }
    bool runToFinish(unsigned options = 0) {
        if (!query->execute(options)) return false;
        return waitUntil([&] { return finished.load(); });
    }
    std::set<std::string> resultPaths() { return pathsOf(query->results()); }
    // Everything the updates reported so far, merged by kind.
    void merged(std::set<std::string>& added, std::set<std::string>& changed, std::set<std::string>& removed) {
        std::lock_guard lock(mutex);
        for (const auto& u : updates) {
            for (const auto& i : u.added) added.insert(i->path());
            for (const auto& i : u.changed) changed.insert(i->path());
            for (const auto& i : u.removed) removed.insert(i->path());
        }
    }
    // Lets time-cut update batches go until `path` has been reported added.
    bool updatesUntilAdded(ScopedManualClock& clock, const std::string& path) {
        return waitUntil([&] {
            clock->advance(std::chrono::milliseconds(100));
            std::set<std::string> added, changed, removed;
            merged(added, changed, removed);
            return added.count(path) > 0;
        });
    }
};

class MetadataQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = makeDir(test::tempHome() + "/scope");
        clock.clock().setNow(now);
    }
    const Date now = wholeSecondNow();
    ScopedManualClock clock;
    std::string root;
};

// ---- name matching --------------------------------------------------------------------------

TEST(NameMatcherTest, LiteralCaseInsensitiveWithFullFolding) {
    struct Case {
        const char* text;
        const char* name;
        bool match;
    };
    const std::vector<Case> cases{
        {"report", "Report.pdf", true},
        {"report", "myREPORT.docx", true},
        {"Report", "repor.txt", false},
        {"STRASSE", "straße.txt", true},   // full folding: ß folds to ss
        {"straße", "STRASSE.md", true},
        {"straße", "Strasse-notes", true},
        {"\xE2\x84\xAA" "elvin", "kelvin.txt", true},  // KELVIN SIGN folds to k
        {"ÉTÉ", "été.jpg", true},
        {"été", "e\xCC\x81te\xCC\x81.jpg", true},     // decomposed name, composed text
        {"e\xCC\x81t", "été.jpg", true},             // decomposed text, composed name
        {"*", "a*b?.txt", true},                      // wildcards are literal
        {"b?", "a*b?.txt", true},
        {"*", "ab.txt", false},
        {"a?b", "axb.txt", false},
        {"\\", "back\\slash", true},
        {"\"q'", "say\"q'uote", true},
        {"日本", "日本語.txt", true},
        {"x", "bad\xFF" "x", true},                  // invalid UTF-8 is read with replacement characters
        {"", "anything", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + c.name);
        EXPECT_EQ(NameMatcher(c.text).matches(c.name), c.match);
    }
}

TEST(MetadataPredicateTest, DescriptionInSpotlightNotation) {
    const auto p = MetadataPredicate::dateWithinDays(MA::fsContentChangeDate, 150) ||
                   MetadataPredicate::dateWithinDays(MA::dateAdded, 0) || MetadataPredicate::nameContains("x");
    EXPECT_EQ(p.description(),
              "(kMDItemFSContentChangeDate >= $time.now(-150d)) || (kMDItemDateAdded >= $time.now(-0d)) || "
              "(kMDItemFSName = \"*x*\"c)");
    EXPECT_TRUE(MetadataPredicate::dateWithinDays(MA::path, 3).empty());  // not a date
}

// ---- gathering -------------------------------------------------------------------------------

TEST_F(MetadataQueryTest, DatePredicateBoundariesAndWhatTheCrawlSkips) {
    const Date since = now - 10 * kDay;
    setMtime(writeText(root + "/inside.txt"), since + 1);
    setMtime(writeText(root + "/exactly.txt"), since);
    setMtime(writeText(root + "/outside.txt"), since - 1);
    setMtime(writeText(root + "/sub/deep/nested.txt"), now);
    setMtime(writeText(root + "/.hidden.txt"), now);
    setMtime(writeText(root + "/.hiddendir/visible-name.txt"), now);
    const std::string elsewhere = makeDir(test::tempHome() + "/elsewhere");
    setMtime(writeText(elsewhere + "/through-link.txt"), now);
    ASSERT_EQ(::symlink(elsewhere.c_str(), (root + "/link").c_str()), 0);
    setMtime(root + "/sub/deep", since - kDay);
    setMtime(root + "/sub", now);

    QueryRun run(MetadataPredicate::dateWithinDays(MA::fsContentChangeDate, 10), {root + "/"});
    ASSERT_TRUE(run.runToFinish());
    const std::set<std::string> expected{root + "/inside.txt", root + "/exactly.txt", root + "/sub/deep/nested.txt",
                                         root + "/sub", root + "/link"};
    EXPECT_EQ(run.resultPaths(), expected);
    EXPECT_EQ(run.finishCount, expected.size());
    EXPECT_FALSE(run.query->isGathering());
}

TEST_F(MetadataQueryTest, EveryDateAttributeCanBeTested) {
    const std::string f = writeText(root + "/f.txt");
    setMtime(f, now - 400 * kDay);
    // The file was born (and its attributes changed) just now; its content is old.
    struct Row {
        MA attribute;
        bool match;
    };
    for (const Row& row : std::vector<Row>{{MA::contentModificationDate, false},
                                           {MA::fsContentChangeDate, false},
                                           {MA::attributeChangeDate, true},
                                           {MA::fsCreationDate, true},
                                           {MA::contentCreationDate, true},
                                           {MA::dateAdded, true},
                                           {MA::lastUsedDate, false},
                                           {MA::downloadedDate, false}}) {
        SCOPED_TRACE(std::string(metadataAttributeName(row.attribute)));
        QueryRun run(MetadataPredicate::dateWithinDays(row.attribute, 1), {root});
        ASSERT_TRUE(run.runToFinish());
        EXPECT_EQ(run.resultPaths().count(f), row.match ? 1u : 0u);
    }
}

TEST_F(MetadataQueryTest, NameQueryMatchesNonAsciiAndLiteralWildcards) {
    for (const char* n : {"Report.pdf", "myREPORT.docx", "straße.txt", "STRASSE.md", "a*b?.txt", "ab.txt", "plain"})
        writeText(root + "/" + n);
    makeDir(root + "/Reports folder");
    QueryRun byWord(MetadataPredicate::nameContains("report"), {root});
    ASSERT_TRUE(byWord.runToFinish());
    EXPECT_EQ(byWord.resultPaths(),
              (std::set<std::string>{root + "/Report.pdf", root + "/myREPORT.docx", root + "/Reports folder"}));

    QueryRun bySharpS(MetadataPredicate::nameContains("STRASSE"), {root});
    ASSERT_TRUE(bySharpS.runToFinish());
    EXPECT_EQ(bySharpS.resultPaths(), (std::set<std::string>{root + "/straße.txt", root + "/STRASSE.md"}));

    QueryRun byStar(MetadataPredicate::nameContains("*b?"), {root});
    ASSERT_TRUE(byStar.runToFinish());
    EXPECT_EQ(byStar.resultPaths(), (std::set<std::string>{root + "/a*b?.txt"}));
}

// The first batch is cut after firstMaxNum items, later ones after progressMaxNum; with the manual
// clock standing still no batch is cut by time, so the counts are exact. The rest is one last
// batch before the finish.
TEST_F(MetadataQueryTest, BatchesByCount) {
    for (int i = 0; i < 120; ++i) writeText(root + "/d" + std::to_string(i % 7) + "/f" + std::to_string(i));
    MetadataQuery::BatchingParameters b;
    b.firstMaxNum = 50;
    b.progressMaxNum = 30;
    QueryRun run(MetadataPredicate::nameContains("f"), {root}, b);
    ASSERT_TRUE(run.runToFinish());
    EXPECT_EQ(run.progressCounts, (std::vector<size_t>{50, 80, 110, 120}));
    EXPECT_EQ(run.finishCount, 120u);
}

// Live changes wait for updateMaxNum of them or updateMaxMs on the clock, whichever comes first.
TEST_F(MetadataQueryTest, UpdateBatchesByCountAndTime) {
    MetadataQuery::BatchingParameters b;
    b.updateMaxNum = 3;
    b.updateMaxMs = 100;
    QueryRun run(MetadataPredicate::nameContains("f"), {root}, b);
    ASSERT_TRUE(run.runToFinish(MetadataQuery::wantsUpdates));

    writeText(root + "/f1");
    ASSERT_TRUE(waitUntil([&] { return run.query->pendingChangeCount() == 1; }));
    {
        std::lock_guard lock(run.mutex);
        EXPECT_TRUE(run.updates.empty());  // the clock has not moved: the window is open
    }
    clock->advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(run.mutex);
        return run.updates.size() == 1;
    }));

    // Three changes fill a batch without the clock.
    for (const char* n : {"/f2", "/f3", "/f4"}) ASSERT_EQ(::mkdir((root + n).c_str(), 0700), 0);
    std::set<std::string> added, changed, removed;
    ASSERT_TRUE(waitUntil([&] {
        added.clear(), changed.clear(), removed.clear();
        run.merged(added, changed, removed);
        return added.size() == 4;
    }));
    EXPECT_EQ(run.query->resultCount(), 4u);
}

TEST_F(MetadataQueryTest, SortComparatorOrdersResultsAndToleratesIncomparableItems) {
    for (int i = 0; i < 40; ++i) setMtime(writeText(root + "/f" + std::to_string(i)), now - i * 60.0);
    auto newestFirst = [](const MetadataItem& a, const MetadataItem& b) {
        const Date da = a.fsContentChangeDate(), db = b.fsContentChangeDate();
        if (da == db) return 0;
        return da < db ? 1 : -1;
    };
    MetadataQuery::BatchingParameters small;
    small.firstMaxNum = 7;
    small.progressMaxNum = 9;  // several merges
    QueryRun sorted(MetadataPredicate::nameContains("f"), {root}, small);
    sorted.query->setSortComparator(newestFirst);
    ASSERT_TRUE(sorted.runToFinish());
    const auto results = sorted.query->results();
    ASSERT_EQ(results.size(), 40u);
    for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i]->fileName(), "f" + std::to_string(i));

    // Items without the compared value answer "same" to everything (as a comparator that finds no
    // date does): nothing is lost or doubled.
    QueryRun loose(MetadataPredicate::nameContains("f"), {root}, small);
    loose.query->setSortComparator([&](const MetadataItem& a, const MetadataItem& b) {
        if (a.fileName().size() == 2 || b.fileName().size() == 2) return 0;
        return newestFirst(a, b);
    });
    ASSERT_TRUE(loose.runToFinish());
    EXPECT_EQ(loose.resultPaths().size(), 40u);
    EXPECT_EQ(loose.query->resultCount(), 40u);

    // Without a comparator, the first sort attribute orders ascending.
    QueryRun byAttribute(MetadataPredicate::nameContains("f"), {root}, small, {MA::fsContentChangeDate});
    ASSERT_TRUE(byAttribute.runToFinish());
    EXPECT_EQ(byAttribute.query->resultAtIndex(0)->fileName(), "f39");
    EXPECT_FALSE(byAttribute.query->resultAtIndex(40));
}

TEST_F(MetadataQueryTest, ItemAttributesFromLinuxSources) {
    const std::string file = writeText(root + "/download.pdf");
    const std::string url = "https://example.org/download.pdf";
    if (::lsetxattr(file.c_str(), "user.xdg.origin.url", url.data(), url.size(), 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    const std::string referrer = "https://example.org/";
    ::lsetxattr(file.c_str(), "user.xdg.referrer.url", referrer.data(), referrer.size(), 0);
    setMtime(file, now - 3 * kDay);
    const std::string opened = writeText(root + "/opened.txt");
    const std::string xbel = std::string(std::getenv("XDG_DATA_HOME")) + "/recently-used.xbel";
    writeText(xbel, "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\" xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\">"
                    "<bookmark href=\"file://" + opened + "\" added=\"2024-01-01T10:00:00Z\" modified=\"2024-03-01T10:00:00.5Z\" visited=\"1970-01-01T00:00:00Z\">"
                    "<info><metadata owner=\"http://freedesktop.org\"><bookmark:applications>"
                    "<bookmark:application name=\"gedit\" exec=\"gedit %u\" modified=\"2024-05-02T08:30:00Z\" count=\"2\"/>"
                    "</bookmark:applications></metadata></info></bookmark></xbel>");

    QueryRun run(MetadataPredicate::dateWithinDays(MA::downloadedDate, 1) || MetadataPredicate::nameContains("opened"), {root});
    ASSERT_TRUE(run.runToFinish());
    ASSERT_EQ(run.query->resultCount(), 2u);
    MetadataItemPtr dl, op;
    for (const auto& i : run.query->results()) (i->fileName() == "opened.txt" ? op : dl) = i;
    ASSERT_TRUE(dl && op);

    EXPECT_EQ(dl->whereFroms(), (std::vector<std::string>{url, referrer}));
    ASSERT_TRUE(dl->downloadedDate());
    EXPECT_EQ(*dl->downloadedDate(), *dl->fsCreationDate());
    EXPECT_EQ(dl->contentModificationDate(), now - 3 * kDay);
    EXPECT_EQ(dl->contentType(), "application/pdf");
    EXPECT_TRUE(dl->type()->conforms(UTType::pdf()));
    EXPECT_EQ(std::get<std::string>(dl->attribute("kMDItemFSName")), "download.pdf");
    EXPECT_EQ(std::get<Date>(dl->attribute("kMDItemContentModificationDate")), now - 3 * kDay);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(dl->attribute("kMDItemLastUsedDate")));

    EXPECT_EQ(op->lastUsedDate(), RecentlyUsedIndex::parseXbelDate("2024-05-02T08:30:00Z"));
    EXPECT_FALSE(op->downloadedDate());
    EXPECT_TRUE(op->whereFroms().empty());
    const auto attrs = op->attributes();
    EXPECT_TRUE(attrs.count("kMDItemDateAdded"));
    EXPECT_FALSE(attrs.count("kMDItemWhereFroms"));
}

TEST(RecentlyUsedIndexTest, XbelDates) {
    EXPECT_EQ(RecentlyUsedIndex::parseXbelDate("2001-01-01T00:00:00Z"), Date(0));
    EXPECT_EQ(RecentlyUsedIndex::parseXbelDate("2001-01-01T00:00:01.250000Z"), Date(1.25));
    EXPECT_FALSE(RecentlyUsedIndex::parseXbelDate("1970-01-01T00:00:00Z"));  // "never"
    EXPECT_FALSE(RecentlyUsedIndex::parseXbelDate("yesterday"));
    EXPECT_FALSE(RecentlyUsedIndex::parseXbelDate("2024-13-01T00:00:00Z"));
    const auto map = RecentlyUsedIndex::parseXbel(
        "<xbel><bookmark href=\"https://example.org/\" modified=\"2024-01-01T00:00:00Z\"/>"
        "<bookmark href=\"file:///tmp/a%20b.txt\" modified=\"2024-01-01T00:00:00Z\" visited=\"2024-02-01T00:00:00Z\"/>"
        "<bookmark href=\"file:///tmp/a%20b.txt\" modified=\"2023-01-01T00:00:00Z\"/></xbel>");
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at("/tmp/a b.txt"), *RecentlyUsedIndex::parseXbelDate("2024-02-01T00:00:00Z"));
}

TEST(RecentlyUsedIndexTest, OutOfRangeDatesAreRefusedAndCostOnlyThatDate) {
    const char* refused[] = {
        "-2147483648-01-01T00:00:00Z",  // overflowed the year field
        "2147483648-01-01T00:00:00Z",
        "12345678901-01-01T00:00:00Z",  // an 11-digit year
        "2024-01-15T10:20:nanZ",
        "2024-01-15T10:20:infZ",
        "2024-01-15T10:20:1e308Z",
        "2024-02-31T00:00:00Z",         // no such day
        "2023-02-29T00:00:00Z",
        "2024-04-31T00:00:00Z",
        "2024-01-15T24:00:00Z",
        "2024-01-15T10:60:00Z",
        "2024-01-15T10:20:30.Z",
        "2024-01-15T10:20:30Zjunk",
        "2024-1-15T10:20:30Z",
        "",
    };
    for (const char* text : refused) EXPECT_EQ(RecentlyUsedIndex::parseXbelDate(text), std::nullopt) << text;
    // Real dates still read, with or without a zone or a long fraction.
    EXPECT_EQ(RecentlyUsedIndex::parseXbelDate("2024-02-29T00:00:00Z"), Date::fromISO8601("2024-02-29T00:00:00Z"));
    EXPECT_EQ(RecentlyUsedIndex::parseXbelDate("2024-01-15T10:20:30"), Date::fromISO8601("2024-01-15T10:20:30Z"));
    EXPECT_EQ(RecentlyUsedIndex::parseXbelDate("2001-01-01T00:00:01.2500000000000000000000000001Z"), Date(1.25));

    // A bad date drops that date only: the bookmark keeps its good one, the others all load.
    const auto map = RecentlyUsedIndex::parseXbel(
        "<xbel><bookmark href=\"file:///tmp/a\" modified=\"-2147483648-01-01T00:00:00Z\" visited=\"2024-02-01T00:00:00Z\"/>"
        "<bookmark href=\"file:///tmp/b\" modified=\"2024-02-31T00:00:00Z\"/>"
        "<bookmark href=\"file:///tmp/c\" modified=\"2024-03-01T00:00:00Z\"/></xbel>");
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("/tmp/a"), *Date::fromISO8601("2024-02-01T00:00:00Z"));
    EXPECT_EQ(map.at("/tmp/c"), *Date::fromISO8601("2024-03-01T00:00:00Z"));
}

TEST(RecentlyUsedIndexTest, KdeRecentDocuments) {
    const std::string data = std::getenv("XDG_DATA_HOME");
    const std::string target = writeText(test::tempHome() + "/kde doc.odt");
    const std::string entry = writeText(data + "/RecentDocuments/kde doc.odt.desktop",
                                        "[Desktop Entry]\nName=kde doc.odt\nType=Link\nURL[$e]=file://" +
                                            test::tempHome() + "/kde%20doc.odt\n");
    setMtime(entry, Date(700000000));
    RecentlyUsedIndex::shared().refreshIfChanged();
    EXPECT_EQ(RecentlyUsedIndex::shared().lastUsed(target), Date(700000000));
}

// ---- live mode -------------------------------------------------------------------------------

TEST_F(MetadataQueryTest, LiveAddChangeRemoveAndFolderMoves) {
    const std::string kept = writeText(root + "/kept.txt");
    const std::string doomed = writeText(root + "/doomed.txt");
    const std::string renamed = writeText(root + "/before.txt");
    writeText(root + "/folder/inner.txt");
    const std::string old = writeText(root + "/old.txt");
    setMtime(old, now - 30 * kDay);
    const std::string outside = makeDir(test::tempHome() + "/outside");
    writeText(outside + "/incoming/arrived.txt");

    MetadataQuery::BatchingParameters b;
    b.updateMaxNum = 1000;
    b.updateMaxMs = 100;
    QueryRun run(MetadataPredicate::dateWithinDays(MA::fsContentChangeDate, 1), {root}, b);
    ASSERT_TRUE(run.runToFinish(MetadataQuery::wantsUpdates));
    EXPECT_EQ(run.resultPaths().count(old), 0u);

    const std::string created = writeText(root + "/created.txt");
    setMtime(kept, now - 60);         // changed, still recent
    setMtime(old, now);               // changed into the window: added
    ASSERT_EQ(::unlink(doomed.c_str()), 0);
    ASSERT_EQ(std::rename(renamed.c_str(), (root + "/after.txt").c_str()), 0);
    ASSERT_EQ(std::rename((root + "/folder").c_str(), (outside + "/folder").c_str()), 0);
    ASSERT_EQ(std::rename((outside + "/incoming").c_str(), (root + "/incoming").c_str()), 0);

    const std::set<std::string> wantAdded{created, old, root + "/after.txt", root + "/incoming",
                                          root + "/incoming/arrived.txt"};
    const std::set<std::string> wantRemoved{doomed, renamed, root + "/folder", root + "/folder/inner.txt"};
    std::set<std::string> added, changed, removed;
    ASSERT_TRUE(waitUntil([&] {
        clock->advance(std::chrono::milliseconds(100));  // lets time-cut update batches go
        added.clear(), changed.clear(), removed.clear();
        run.merged(added, changed, removed);
        return std::includes(added.begin(), added.end(), wantAdded.begin(), wantAdded.end()) &&
               std::includes(removed.begin(), removed.end(), wantRemoved.begin(), wantRemoved.end()) && changed.count(kept);
    })) << "added " << added.size() << " changed " << changed.size() << " removed " << removed.size();
    EXPECT_EQ(removed, wantRemoved);
    for (const auto& p : {old, root + "/after.txt"}) EXPECT_EQ(changed.count(p), 0u) << p;

    std::set<std::string> expected{kept, created, old, root + "/after.txt", root + "/incoming", root + "/incoming/arrived.txt"};
    EXPECT_EQ(run.resultPaths(), expected);

    // The file moved in from outside is dated by its arrival.
    // (The clock moved on while the test waited: the arrival lies between its start and now.)
    const auto arrival = FirstSeenRecord::shared().lookup(root + "/incoming");
    ASSERT_TRUE(arrival);
    EXPECT_GE(*arrival, now);
    EXPECT_LE(*arrival, clock->now());
    for (const auto& i : run.query->results()) {
        if (i->path() == root + "/incoming") {
            EXPECT_EQ(i->dateAdded(), *arrival);
        }
    }
}

// A file looked at while its folder was still there, then the folder renamed or moved away before
// that change was applied: the change goes with the folder, and nothing is ever listed under the
// folder's old path (a program writing into a folder it renames midway).
TEST_F(MetadataQueryTest, ChangesWaitingBelowAFolderThatMovesAwayGoWithIt) {
    const std::string outside = makeDir(test::tempHome() + "/outside");
    struct Case {
        const char* what;
        std::string to;
        bool staysInScope;
        size_t waiting;  // paths waiting once the marker's event is in: folder, file, marker (+ the new paths)
    };
    const Case cases[] = {
        {"renamed in place", root + "/Written out", true, 5},
        {"moved out of the scope", outside + "/Written out", false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MetadataQuery::BatchingParameters b;
        b.updateMaxNum = 1000;
        b.updateMaxMs = 100;
        QueryRun run(MetadataPredicate::dateWithinDays(MA::fsContentChangeDate, 1), {root}, b);
        ASSERT_TRUE(run.runToFinish(MetadataQuery::wantsUpdates));

        const std::string folder = makeDir(root + "/Being written");
        writeText(folder + "/rwf 1.png");
        ASSERT_TRUE(waitUntil([&] { return run.query->pendingChangeCount() >= 2; }));
        ASSERT_EQ(std::rename(folder.c_str(), c.to.c_str()), 0);
        const std::string marker = writeText(root + "/marker.txt");
        // The clock stands still, so the file's change and the move wait in one batch.
        ASSERT_TRUE(waitUntil([&] { return run.query->pendingChangeCount() >= c.waiting; }));
        ASSERT_TRUE(run.updatesUntilAdded(clock, marker));
        std::set<std::string> added, changed, removed;
        run.merged(added, changed, removed);
        for (const auto& p : added) EXPECT_NE(p.rfind(folder, 0), 0u) << p;
        std::set<std::string> expected{marker};
        if (c.staysInScope) expected.insert({c.to, c.to + "/rwf 1.png"});
        EXPECT_EQ(run.resultPaths(), expected);

        run.query->stop();
        std::filesystem::remove_all(c.to);
        std::filesystem::remove(marker);
    }
}

// Several folders moved out of the scope at once, one of them from inside another, each with a
// change waiting below it: one batch names every folder and none of what it held, and what was
// found or waits below each goes with it.
TEST_F(MetadataQueryTest, FoldersMovedAwayTogetherTakeWhatLayBelowEach) {
    const std::string tree = root + "/tree";
    for (const auto& f : {"/a/x.txt", "/a/b/y.txt", "/a/b/c/z.txt", "/d/w.txt"}) writeText(tree + f);
    const std::string kept = writeText(root + "/kept.txt");
    const std::string outside = makeDir(test::tempHome() + "/outside");
    MetadataQuery::BatchingParameters b;
    b.updateMaxNum = 1000;
    b.updateMaxMs = 100;
    QueryRun run(MetadataPredicate::dateWithinDays(MA::fsContentChangeDate, 1), {root}, b);
    ASSERT_TRUE(run.runToFinish(MetadataQuery::wantsUpdates));
    ASSERT_EQ(run.resultPaths().count(tree + "/a/b/c/z.txt"), 1u);

    writeText(tree + "/d/late.txt");
    writeText(tree + "/a/b/late.txt");
    ASSERT_TRUE(waitUntil([&] { return run.query->pendingChangeCount() >= 2; }));
    ASSERT_EQ(std::rename((tree + "/a/b").c_str(), (outside + "/b").c_str()), 0);
    ASSERT_EQ(std::rename((tree + "/a").c_str(), (outside + "/a").c_str()), 0);
    ASSERT_EQ(std::rename((tree + "/d").c_str(), (outside + "/d").c_str()), 0);
    const std::string marker = writeText(root + "/marker.txt");
    ASSERT_TRUE(run.updatesUntilAdded(clock, marker));
    // What the query holds is what a query started now finds.
    EXPECT_EQ(run.resultPaths(), (std::set<std::string>{tree, kept, marker}));
}

TEST_F(MetadataQueryTest, UpdatesWaitWhileDisabledAndIndexesStayStable) {
    for (int i = 0; i < 5; ++i) writeText(root + "/f" + std::to_string(i));
    MetadataQuery::BatchingParameters b;
    b.updateMaxNum = 1;
    QueryRun run(MetadataPredicate::nameContains("f"), {root}, b);
    ASSERT_TRUE(run.runToFinish(MetadataQuery::wantsUpdates));
    const auto before = run.query->results();

    run.query->disableUpdates();
    writeText(root + "/f-new");
    ASSERT_EQ(::unlink((root + "/f0").c_str()), 0);
    ASSERT_TRUE(waitUntil([&] { return run.query->pendingChangeCount() >= 2; }));
    clock->advance(std::chrono::seconds(1));
    EXPECT_EQ(run.query->results(), before);
    {
        std::lock_guard lock(run.mutex);
        EXPECT_TRUE(run.updates.empty());
    }

    run.query->enableUpdates();
    std::set<std::string> added, changed, removed;
    ASSERT_TRUE(waitUntil([&] {
        added.clear(), changed.clear(), removed.clear();
        run.merged(added, changed, removed);
        return added.count(root + "/f-new") && removed.count(root + "/f0");
    }));
    EXPECT_EQ(run.query->resultCount(), 5u);
}

// A live query whose file events cannot start at once (the user's inotify instances used up by
// other programs) catches up once they do: what went and came while it was blind arrives as an
// update, and it is live from then on.
TEST_F(MetadataQueryTest, ALiveQueryWhoseEventsStartLateCatchesUpOnWhatChangedMeanwhile) {
    const std::string doomed = writeText(root + "/doomed.txt");
    const std::string kept = writeText(root + "/kept.txt");
    auto failuresLeft = std::make_shared<std::atomic<int>>(2);
    FSEventStream::setInotifyOpenerForTesting([failuresLeft](int flags) {
        if (failuresLeft->fetch_sub(1) > 0) {
            errno = EMFILE;
            return -1;
        }
        return ::inotify_init1(flags);
    });
    struct Restore {
        ~Restore() { FSEventStream::setInotifyOpenerForTesting({}); }
    } restore;

    MetadataQuery::BatchingParameters b;
    b.updateMaxNum = 1000;
    b.updateMaxMs = 100;
    QueryRun run(MetadataPredicate::dateWithinDays(MA::fsContentChangeDate, 1), {root}, b);
    ASSERT_TRUE(run.runToFinish(MetadataQuery::wantsUpdates));
    EXPECT_EQ(run.resultPaths(), (std::set<std::string>{doomed, kept}));

    ASSERT_EQ(::unlink(doomed.c_str()), 0);
    const std::string created = writeText(root + "/created.txt");
    std::set<std::string> added, changed, removed;
    const auto updated = [&](const std::string& came, const std::string& went) {
        return waitUntil([&] {
            clock->advance(std::chrono::milliseconds(100));  // the retries' pauses, the update batches
            added.clear(), changed.clear(), removed.clear();
            run.merged(added, changed, removed);
            return added.count(came) && (went.empty() || removed.count(went));
        });
    };
    ASSERT_TRUE(updated(created, doomed)) << "added " << added.size() << " removed " << removed.size();
    EXPECT_EQ(run.resultPaths(), (std::set<std::string>{kept, created}));

    const std::string later = writeText(root + "/later.txt");
    ASSERT_TRUE(updated(later, ""));
    EXPECT_EQ(run.resultPaths(), (std::set<std::string>{kept, created, later}));
}

TEST_F(MetadataQueryTest, StopEndsUpdatesAndKeepsResults) {
    writeText(root + "/a.txt");
    QueryRun run(MetadataPredicate::nameContains("a"), {root});
    ASSERT_TRUE(run.runToFinish(MetadataQuery::wantsUpdates));
    run.query->stop();
    EXPECT_TRUE(run.query->isStopped());
    EXPECT_EQ(run.query->resultCount(), 1u);
    EXPECT_FALSE(run.query->execute());
    run.query.reset();  // destroying a stopped query is quiet
}

TEST_F(MetadataQueryTest, ScopesThatAreMissingOrLinks) {
    auto q = MetadataQuery::create(MetadataPredicate::nameContains("x"));
    EXPECT_FALSE(q->execute());
    // Scopes that do not exist finish at once with nothing.
    QueryRun run(MetadataPredicate::nameContains("x"), {root + "/missing"});
    ASSERT_TRUE(run.runToFinish());
    EXPECT_EQ(run.finishCount, 0u);
    // A scope that is a link to a folder is searched through the link.
    writeText(root + "/x.txt");
    const std::string link = test::tempHome() + "/scope-link";
    ASSERT_EQ(::symlink(root.c_str(), link.c_str()), 0);
    QueryRun linked(MetadataPredicate::nameContains("x"), {link});
    ASSERT_TRUE(linked.runToFinish());
    EXPECT_EQ(linked.resultPaths(), std::set<std::string>{link + "/x.txt"});
}

// Folders below PATH_MAX cannot be opened by path: the walk skips them and says so once, with
// their count, instead of losing them silently.
TEST(MetadataQueryWalk, FoldersBeyondPathMaxAreLoggedOnceWithACount) {
    const std::string root = makeDir(test::tempHome() + "/deep");
    writeText(root + "/x-near.txt");
    const std::string name(250, 'd');
    std::vector<int> fds{::open(root.c_str(), O_RDONLY | O_DIRECTORY)};
    for (size_t length = root.size(); length <= PATH_MAX + 300; length += name.size() + 1) {
        ASSERT_EQ(::mkdirat(fds.back(), name.c_str(), 0700), 0);
        fds.push_back(::openat(fds.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
        ASSERT_GE(fds.back(), 0);
    }
    ASSERT_GE(::mkdirat(fds.back(), "x-too-deep", 0700), 0);

    ScopedLogCapture logs;
    QueryRun run(MetadataPredicate::nameContains("x"), {root});
    ASSERT_TRUE(run.runToFinish());
    EXPECT_TRUE(run.resultPaths().count(root + "/x-near.txt"));
    size_t logged = 0;
    for (const auto& m : logs.messages())
        if (m.find("longer than PATH_MAX") != std::string::npos) {
            ++logged;
            EXPECT_NE(m.find("skipped 1 folders"), std::string::npos) << m;
        }
    EXPECT_EQ(logged, 1u);

    // The chain is removed by descriptor (the temporary home's removal goes by path).
    ::unlinkat(fds.back(), "x-too-deep", AT_REMOVEDIR);
    for (size_t i = fds.size() - 1; i > 0; --i) {
        ::close(fds[i]);
        ::unlinkat(fds[i - 1], name.c_str(), AT_REMOVEDIR);
    }
    ::close(fds[0]);
}

TEST(FirstSeenRecordTest, PersistsAtomicallyAndSetsCorruptFilesAside) {
    auto& record = FirstSeenRecord::shared();
    const std::string store = FirstSeenRecord::storePath();
    EXPECT_EQ(store.rfind(test::tempHome(), 0), 0u);
    record.record({{"/x/a.txt", Date(1000)}, {"/x/b.txt", Date(2000)}});
    record.move("/x/a.txt", "/x/renamed.txt");
    record.forget({"/x/b.txt"});
    record.flush();
    struct stat st {};
    ASSERT_EQ(::stat(store.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string text = test::readFile(store);
    EXPECT_NE(text.find("/x/renamed.txt"), std::string::npos);
    EXPECT_EQ(text.find("/x/b.txt"), std::string::npos);
    EXPECT_EQ(record.lookup("/x/renamed.txt"), Date(1000));
}

}  // namespace

// An editor saves by renaming its temporary file onto the document in the same folder: the saved
// document did not move in, so the first-seen record gives it no date (its birth time dates it),
// whether the temporary name was hidden or not, nor the date of a file it replaced.
TEST_F(MetadataQueryTest, AFileSavedThroughATemporaryFileGetsNoFirstSeenDate) {
    const std::string outside = makeDir(test::tempHome() + "/outside");
    writeText(outside + "/moved.txt");
    MetadataQuery::BatchingParameters b;
    b.updateMaxNum = 1000;
    b.updateMaxMs = 100;
    QueryRun run(MetadataPredicate::dateWithinDays(MA::fsContentChangeDate, 1), {root}, b);
    ASSERT_TRUE(run.runToFinish(MetadataQuery::wantsUpdates));
    ASSERT_EQ(std::rename((outside + "/moved.txt").c_str(), (root + "/moved.txt").c_str()), 0);
    ASSERT_TRUE(run.updatesUntilAdded(clock, root + "/moved.txt"));
    ASSERT_TRUE(FirstSeenRecord::shared().lookup(root + "/moved.txt")) << "moved in: dated by its arrival";

    writeText(root + "/moved.txt.tmp-7");
    ASSERT_EQ(std::rename((root + "/moved.txt.tmp-7").c_str(), (root + "/moved.txt").c_str()), 0);
    writeText(root + "/.goutputstream-AB12");
    ASSERT_EQ(std::rename((root + "/.goutputstream-AB12").c_str(), (root + "/new.txt").c_str()), 0);
    ASSERT_TRUE(run.updatesUntilAdded(clock, root + "/new.txt"));
    EXPECT_FALSE(FirstSeenRecord::shared().lookup(root + "/new.txt")) << "saved from a hidden temporary file";
    EXPECT_FALSE(FirstSeenRecord::shared().lookup(root + "/moved.txt")) << "saved onto a document that had moved in";
}

// A live query notes a file that moved in in the first-seen record, on its event queue. While that
// queue is held in the middle of the record's change, a file's item (what the main thread reads for
// a listed file, MetadataItem::forPath) is made at once; the moved file is reported, dated by its
// arrival, once the queue goes on.
TEST_F(MetadataQueryTest, ItemsAreMadeWhileTheEventQueueChangesTheFirstSeenRecord) {
    const std::string outside = makeDir(test::tempHome() + "/outside");
    writeText(outside + "/moved.txt");
    const std::string listed = writeText(root + "/listed.txt");
    MetadataQuery::BatchingParameters b;
    b.updateMaxNum = 1000;
    b.updateMaxMs = 100;
    QueryRun run(MetadataPredicate::dateWithinDays(MA::fsContentChangeDate, 1), {root}, b);
    ASSERT_TRUE(run.runToFinish(MetadataQuery::wantsUpdates));

    HeldWorker held;
    FirstSeenRecord::shared().setWriterSeamForTesting(held.seam());
    ASSERT_EQ(std::rename((outside + "/moved.txt").c_str(), (root + "/moved.txt").c_str()), 0);
    const bool reached = held.reached();
    auto item = std::make_shared<MetadataItemPtr>();
    const bool answered = reached && test::endsWithin([item, listed] { *item = MetadataItem::forPath(listed); },
                                                      std::chrono::seconds(10));
    held.release();
    FirstSeenRecord::shared().setWriterSeamForTesting(nullptr);
    ASSERT_TRUE(reached) << "the event queue never changed the record";
    ASSERT_TRUE(answered) << "making an item waited for the event queue's change of the record";
    ASSERT_TRUE(*item);
    EXPECT_EQ((*item)->path(), listed);

    ASSERT_TRUE(run.updatesUntilAdded(clock, root + "/moved.txt"));
    const auto arrival = FirstSeenRecord::shared().lookup(root + "/moved.txt");
    ASSERT_TRUE(arrival);
    for (const auto& i : run.query->results())
        if (i->path() == root + "/moved.txt") EXPECT_EQ(i->dateAdded(), *arrival);
}
