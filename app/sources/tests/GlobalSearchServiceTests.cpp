/*
 * Runs name searches of GlobalSearchService over files made in a temporary home and checks which
 * paths come back, in what order, and what subscribers are handed. All tests but the last go
 * through SearchFixture, whose run() starts a search, turns the main queue until isSearching
 * falls, and returns the hits relative to home. That set forgets order, so the last test builds
 * its own service with the sort stores and reads the list directly. Results arrive through the
 * main queue, so a test has to turn it before it reads them.
 */
#include "app/sources/GlobalSearchService.h"
#include "app/sources/tests/SourcesTestSupport.h"

#include "app/base/Config.h"
#include "app/model/LBCollectionCache.h"
#include "app/model/FileActivityStore.h"
#include "platform/basalt/ConfigUserDefaults.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <set>
#include <thread>

using namespace lumbra;

namespace {

// The service's home callback reads the fixture through this, so home is declared ahead of service
// and a fixture must stay where it was built.
struct SearchFixture {
    std::string home = test::makeDir(test::homePath("searchhome"));
    GlobalSearchService service{GlobalSearchService::Services{[this] { return home; }, nullptr}};

    // Call this on the main thread: from another thread search() is only queued, and the wait
    // could end before it has begun. Cutting home.size() + 1 characters drops the home and its
    // slash, so home + "/Docs/a.pdf" becomes "Docs/a.pdf"; each hit must therefore lie below home.
    std::set<std::string> run(const std::string& text) {
        service.search(text);
        EXPECT_TRUE(platform::test::runMainUntil([&] { return !service.isSearching.get(); }));
        std::set<std::string> out;
        for (const auto& u : service.results.get()) out.insert(u.path().substr(home.size() + 1));
        return out;
    }
};

}  // namespace

TEST(SourcesNameSearch, KindsLibraryRulesAndCase) {
    SearchFixture f;
    for (auto rel : {"report.pdf", "Docs/MyREPORT.docx", "Library/CloudStorage/Dropbox/report-cloud.pdf",
                     "Library/Preferences/report.pdf", "code/node_modules/report.md", "build/CMakeFiles/report.txt",
                     "report-noext", "report.ics", "report.xyzunknown", ".report-hidden.txt", "unrelated.pdf"})
        test::makeFile(f.home + "/" + rel);
    // A directory, so the expected set also proves that folders are hits and not files alone.
    test::makeDir(f.home + "/Reports.folder");
    EXPECT_EQ(f.run("report"), (std::set<std::string>{"report.pdf", "Docs/MyREPORT.docx",
                                                      "Library/CloudStorage/Dropbox/report-cloud.pdf", "report.ics",
                                                      "Reports.folder"}));
}

TEST(SourcesNameSearch, TextIsLiteralAndShortTextsRunNothing) {
    SearchFixture f;
    test::makeFile(f.home + "/we\"ird*name?.txt");
    test::makeFile(f.home + "/weXirdYname.txt");
    test::makeFile(f.home + "/back\\slash.txt");
    EXPECT_EQ(f.run("\"ird*"), (std::set<std::string>{"we\"ird*name?.txt"}));
    // Read as a regular expression, e?. would match every file here; taken literally it fits only
    // the name that has those three characters in a row.
    EXPECT_EQ(f.run("e?."), (std::set<std::string>{"we\"ird*name?.txt"}));
    EXPECT_EQ(f.run("\\sl"), (std::set<std::string>{"back\\slash.txt"}));
    // The search before this one left a hit in results, so the empty list below shows that a
    // one-letter text also clears the old answer, without starting a query.
    f.service.search("w");
    EXPECT_EQ(f.service.currentQueryForTesting(), nullptr);
    EXPECT_FALSE(f.service.isSearching.get());
    EXPECT_TRUE(f.service.results.get().empty());
}

TEST(SourcesNameSearch, KeepsAtMost800) {
    SearchFixture f;
    // All 1000 names match. run() returns a set, so a count of 800 also means 800 different paths.
    for (int i = 0; i < 1000; ++i) test::makeFile(f.home + "/many/cap" + std::to_string(i) + ".txt");
    EXPECT_EQ(f.run("cap").size(), 800u);
}

TEST(SourcesNameSearch, ALateOldQueryPublishesNothing) {
    SearchFixture f;
    test::makeFile(f.home + "/report.pdf");
    f.service.search("report");
    // Held here because the next search replaces the service's current query, and the old one is
    // needed again to deliver it late.
    auto old = f.service.currentQueryForTesting();
    ASSERT_TRUE(old);
    // Nothing matches "zzzz", so a hit seen after this point could come only from the old query.
    EXPECT_TRUE(f.run("zzzz").empty());
    // The old query's collection arriving now changes nothing.
    f.service.collectForTesting(old);
    // Anything the late collection had queued for the main thread gets its turn before the checks.
    platform::test::drainMainQueue();
    EXPECT_TRUE(f.service.results.get().empty());
    EXPECT_FALSE(f.service.isSearching.get());
}

TEST(SourcesNameSearch, SearchFromABackgroundThreadRunsOnMain) {
    SearchFixture f;
    test::makeFile(f.home + "/report.pdf");
    // join() waits for the call to return but does not turn the main queue, which is why no query
    // exists yet on the next line.
    std::thread([&] { f.service.search("report"); }).join();
    EXPECT_EQ(f.service.currentQueryForTesting(), nullptr);  // not yet: one main-queue turn later
    platform::test::drainMainQueue();
    EXPECT_TRUE(f.service.currentQueryForTesting());
    EXPECT_TRUE(platform::test::runMainUntil([&] { return !f.service.isSearching.get(); }));
    ASSERT_EQ(f.service.results.get().size(), 1u);
}

// Every subscriber is handed the one answer, and a reader still holding it when a later search
// publishes its own keeps what it was given.
TEST(SourcesNameSearch, AnAnswerIsSharedAndALaterSearchLeavesItAsItWas) {
    SearchFixture f;
    test::makeFile(f.home + "/alpha-one.txt");
    test::makeFile(f.home + "/alpha-two.txt");
    test::makeFile(f.home + "/beta-one.txt");
    std::vector<SharedList<platform::URL>> first, second;
    // dropFirst() skips the value handed over on subscribing. One entry after the first search and
    // two after the second then mean one publication per search, with no empty list in between.
    auto a = f.service.results.publisher().dropFirst().sink([&](const SharedList<platform::URL>& r) { first.push_back(r); });
    auto b = f.service.results.publisher().dropFirst().sink([&](const SharedList<platform::URL>& r) { second.push_back(r); });

    EXPECT_EQ(f.run("alpha"), (std::set<std::string>{"alpha-one.txt", "alpha-two.txt"}));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0].shared(), second[0].shared()) << "one list for both subscribers, not a copy each";
    // Copies the elements out, so a later change made inside the shared list would show up as a
    // difference.
    const std::vector<platform::URL> given = first[0].items();

    EXPECT_EQ(f.run("beta"), (std::set<std::string>{"beta-one.txt"}));
    EXPECT_EQ(first[0].items(), given) << "the answer a reader holds is not changed by the next search";
    EXPECT_EQ(first[0].size(), 2u);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1].size(), 1u);
}

TEST(SourcesNameSearch, HitsComeInTheRecentsListsOrderNotByModificationDate) {
    const std::string home = test::makeDir(test::homePath("orderhome"));
    auto defaults = std::make_shared<platform::UserDefaults>(test::homePath("order.json"));
    Config config{std::make_shared<basalt::ConfigUserDefaults>(defaults)};
    LBCollectionCache tiles;
    FileActivityStore activities(test::homePath("order-activity.json"));
    GlobalSearchService::Services services;
    services.home = [home] { return home; };
    services.config = &config;
    services.sortStores.tileCache = &tiles;
    services.sortStores.activities = &activities;
    // The service gets plain pointers to config, tiles and activities, so they are declared before
    // it and destroyed after it.
    GlobalSearchService service(services);

    // By modification date "newer" comes first; the user created "older" just now, so the
    // recents list shows it first.
    const std::string older = test::makeFile(home + "/plan-older.txt");
    const std::string newer = test::makeFile(home + "/plan-newer.txt");
    // An ASSERT inside a lambda leaves only the lambda, so the test itself runs on after a failed
    // utimensat.
    const auto setMtime = [](const std::string& path, time_t seconds) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    setMtime(older, 1577836800);  // 2020
    setMtime(newer, 1609459200);  // 2021
    activities.record(platform::URL::fileURLWithPath(older), FileActivityStore::ActivitySource::created);

    service.search("plan-");
    ASSERT_TRUE(platform::test::runMainUntil([&] { return !service.isSearching.get(); }));
    std::vector<std::string> got;
    // Collected into a vector, since a set would sort the paths and hide the order under test.
    for (const auto& u : service.results.get()) got.push_back(u.path());
    EXPECT_EQ(got, (std::vector<std::string>{older, newer}));
}
