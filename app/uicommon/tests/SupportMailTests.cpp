// The activity log, the error and diagnostic reports (home folders masked) and the mail links.

#include "app/base/Config.h"
#include "app/base/DiagLog.h"
#include "app/uicommon/SupportMail.h"

#include "platform/basalt/ConfigUserDefaults.h"
#include "platform/core/Clock.h"
#include "platform/core/URL.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace {

using lumbra::DiagLog;
using platform::test::tempHome;

// Counts overlapping matches too, as each search resumes one character after the last hit: "aa" is
// found twice in "aaa". An empty `what` matches at every position and gives the text's size plus
// one.
std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The decoded query items of a mailto link.
std::map<std::string, std::string> mailParts(const platform::URL& url) {
    // Splits the query at "&" before decoding, so an unescaped "&" inside a value shows up as an
    // extra key. When a key repeats, the last value wins.
    std::map<std::string, std::string> parts;
    const std::string text = url.absoluteString();
    // With a start position of 0, rfind tries just the beginning of the text, so this is a
    // starts-with check. A mismatch is reported and the parsing still goes on.
    EXPECT_EQ(text.rfind("mailto:support@qendro.com?", 0), 0u) << text;
    const std::string query = text.substr(text.find('?') + 1);
    std::size_t from = 0;
    // The bound is inclusive, so an empty query, or one ending in "&", yields an item with an
    // empty key. After the last item `from` is size + 1, which ends the loop.
    while (from <= query.size()) {
        const std::size_t end = std::min(query.find('&', from), query.size());
        const std::string item = query.substr(from, end - from);
        // An item without "=" leaves eq at npos. The key is then the whole item, and eq + 1 wraps
        // to 0, so the value is the whole item as well.
        const std::size_t eq = item.find('=');
        parts[item.substr(0, eq)] = platform::removingPercentEncoding(item.substr(eq + 1)).value_or("<bad>");
        from = end + 1;
    }
    return parts;
}

// The log is shared by the whole process, so it is emptied on both sides of each test: lines left
// by another test would change the counts and add an activity section to a report expected to have
// none.
class SupportMailLogTest : public ::testing::Test {
protected:
    void SetUp() override { DiagLog::shared().clear(); }
    void TearDown() override { DiagLog::shared().clear(); }
    platform::ScopedManualClock clock_;
};

TEST_F(SupportMailLogTest, TheLogKeepsTheLast120LinesAndTheReportTheLast30) {
    const char* oldZone = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer getenv returned. An empty optional
    // means TZ was unset, which differs from set but empty, and decides between setenv and
    // unsetenv below.
    const std::optional<std::string> savedZone = oldZone ? std::optional<std::string>(oldZone) : std::nullopt;
    ::setenv("TZ", "UTC", 1);
    clock_->setNow(platform::Date::fromTimeIntervalSince1970(1738314300));  // 2025-01-31 09:05:00 UTC
    // One line more than the log keeps: event 1 falls out and event 2 becomes the oldest. The
    // clock stands still, so all lines bear the same time.
    for (int i = 1; i <= 121; ++i) DiagLog::shared().log("eject", "event " + std::to_string(i));
    // The zone is put back before the first ASSERT, which would leave the function early on
    // failure and let UTC leak into later tests. The entries are read after this, so their UTC
    // stamps must have been formatted while logging.
    if (savedZone) ::setenv("TZ", savedZone->c_str(), 1);
    else ::unsetenv("TZ");

    const auto entries = DiagLog::shared().entries();
    ASSERT_EQ(entries.size(), 120u);
    EXPECT_EQ(entries.front(), "09:05:00  [eject] event 2");
    EXPECT_EQ(entries.back(), "09:05:00  [eject] event 121");

    // The report takes the newest 30 of the 120 kept lines: 121 - 30 + 1 = 92, so event 92 comes
    // right under the heading and event 91 is absent.
    const std::string report = lumbra::composeErrorReport({"Disk is busy", std::nullopt, std::nullopt, "NSCocoaErrorDomain", 47});
    EXPECT_NE(report.find("———  recent activity  ———\n09:05:00  [eject] event 92\n"), std::string::npos);
    EXPECT_EQ(report.find("event 91\n"), std::string::npos);
    EXPECT_NE(report.find("event 121\n\n(Anonymous:"), std::string::npos);
    EXPECT_EQ(occurrences(report, "[eject]"), 30u);
}

TEST_F(SupportMailLogTest, TheErrorReportListsOnlyWhatIsKnown) {
    // The whole text is compared, so an "Operation" or "Context" line for an absent value, or an
    // activity heading over an empty log, would fail here.
    const std::string bare = lumbra::composeErrorReport({"Could not move", std::nullopt, std::nullopt, "NSPOSIXErrorDomain", 13});
    EXPECT_EQ(bare,
              "Please describe what you were doing when this happened:\n\n\n"
              "Error: NSPOSIXErrorDomain 13\n"
              "Message: Could not move\n\n"
              "(Anonymous: operations and error codes only — no file names, paths, or contents.)");

    // A single logged line is enough to bring in the activity section that the report above went
    // without.
    DiagLog::shared().log("delete", "ok");
    const std::string full = lumbra::composeErrorReport({"Could not move", "trash", "grid", "NSPOSIXErrorDomain", -2});
    EXPECT_NE(full.find("Error: NSPOSIXErrorDomain -2\nMessage: Could not move\nOperation: trash\nContext: grid\n\n"
                        "———  recent activity  ———\n"),
              std::string::npos);
}

TEST(SupportMailMaskTest, EveryHomeFolderIsMasked) {
    // Homes passed in are replaced whole by "~", wherever they lie. The /Users, /home, /media and
    // /run/media cases match none of them: there the folder name after the prefix becomes "user"
    // and the rest of the path stays.
    const std::vector<std::string> homes{"/srv/people/olena", "/tmp/h"};
    struct Case {
        const char* text;
        const char* masked;
    };
    const Case cases[] = {
        {"/Users/someone/Documents/x.txt", "/Users/user/Documents/x.txt"},
        {"/Users/Shared", "/Users/user"},
        {"open /home/alice/Downloads/a b.pdf failed", "open /home/user/Downloads/a b.pdf failed"},
        {"/home/алиса/x", "/home/user/x"},
        {"eject /media/alice/USB STICK", "eject /media/user/USB STICK"},
        {"/run/media/alice/disk/f", "/run/media/user/disk/f"},
        {"/srv/people/olena/notes.txt and /srv/people/olena", "~/notes.txt and ~"},
        {"/srv/people/olenka/x", "/srv/people/olenka/x"},  // another folder that only starts alike
        {"/tmp/h/a\n/tmp/hx", "~/a\n/tmp/hx"},
        {"/homework/a /mnt/data", "/homework/a /mnt/data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(lumbra::maskHomeFolders(c.text, homes), c.masked);
    }
    // The root as a home would mangle every path: it is not masked.
    EXPECT_EQ(lumbra::maskHomeFolders("/etc/x", {"/"}), "/etc/x");
}

TEST_F(SupportMailLogTest, TheErrorReportMasksTheRealHome) {
    // The home goes in by two routes, a logged line and the error's message, and has to be masked
    // in both. No list of homes is passed here, so the composer finds the home itself.
    DiagLog::shared().log("error", "cannot read " + tempHome() + "/secret/plan.txt");
    const std::string report =
        lumbra::composeErrorReport({"No access to " + tempHome() + "/secret", std::nullopt, std::nullopt, "d", 1});
    EXPECT_EQ(report.find(tempHome()), std::string::npos) << report;
    EXPECT_NE(report.find("Message: No access to ~/secret\n"), std::string::npos);
    EXPECT_NE(report.find("cannot read ~/secret/plan.txt"), std::string::npos);
}

TEST(SupportMailLinkTest, SubjectAndBodyCarryTheBuildAndFooterAndCannotAddFields) {
    // Both texts hold characters that separate fields in a query. Left unescaped, the subject
    // would end at "bug " with " more" as a key of its own, and the body would yield a "cc" entry
    // and be overwritten by "x".
    auto parts = mailParts(lumbra::openSupportMail("bug & more", "line1\nbody=x&cc=evil@example.com"));
    // Checked before the lookups, because operator[] on the map adds an entry for a key that is
    // missing.
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts["subject"], lumbra::supportBuildLine() + " — bug & more");
    EXPECT_EQ(parts["body"], "line1\nbody=x&cc=evil@example.com\n\n" + lumbra::diagnosticsFooter());
    EXPECT_EQ(lumbra::supportBuildLine().rfind("Lumbra ", 0), 0u);
    EXPECT_NE(lumbra::diagnosticsFooter().find("———  diagnostics (please keep)  ———\nBuild: Lumbra "), std::string::npos);
    EXPECT_NE(lumbra::diagnosticsFooter().find(" GB"), std::string::npos);

    // No subject: the build line alone; no body: two line breaks before the footer.
    parts = mailParts(lumbra::openSupportMail("", ""));
    EXPECT_EQ(parts["subject"], lumbra::supportBuildLine());
    EXPECT_EQ(parts["body"], "\n\n" + lumbra::diagnosticsFooter());
}

class SupportMailReportTest : public ::testing::Test {
protected:
    // Declared before config_, whose initializer uses it; members are initialized in the order of
    // declaration.
    std::shared_ptr<platform::UserDefaults> defaults_ =
        std::make_shared<platform::UserDefaults>(tempHome() + "/.config/support-mail-test/defaults.json");
    lumbra::Config config_{std::make_shared<basalt::ConfigUserDefaults>(defaults_)};
};

TEST_F(SupportMailReportTest, WatchFoldersAndPipelineFacts) {
    config_.watchListJSON.setValue("[]");
    std::string report = lumbra::composeDiagnosticReport({}, config_);
    EXPECT_NE(report.find("=== Lumbra Diagnostic Report ===\nGenerated: "), std::string::npos);
    EXPECT_NE(report.find("\nBundle: com.qendro.Lumbra\n"), std::string::npos);
    EXPECT_NE(report.find("diskAccess: false\nWatch folders (0):\n  (watch list is EMPTY)\n\n--- Recents pipeline ---"),
              std::string::npos);
    // Default-constructed facts print as they are: -1 for both counts and a date in year 1.
    EXPECT_NE(report.find("last canonical query: rawSpotlight=-1  afterFilter/group=-1  at 0001-01-01 00:00:00 +0000"),
              std::string::npos);
    EXPECT_NE(report.find("\ntime scope: all\nspotlightDaysAnal: 150 days\n"), std::string::npos);
    EXPECT_TRUE(report.ends_with("\n=== end ==="));

    const std::string present = tempHome() + "/Work";
    // These two empty folders are the "2 items" expected for the present watch folder; the missing
    // one is never created.
    std::filesystem::create_directories(present + "/a");
    std::filesystem::create_directories(present + "/b");
    const std::string missing = tempHome() + "/Gone";
    config_.watchListJSON.setValue(*lumbra::Config::encodeURLs(
        {platform::URL::fileURLWithPath(present, true), platform::URL::fileURLWithPath(missing, true)}));
    config_.ignoredExtensionsJSON.setValue("[\"tmp\",\"log\"]");
    // Text that is not JSON must count as no ignored folders and leave the rest of the report
    // intact, while the two extensions above count as 2.
    config_.ignoredDirsJSON.setValue("not json");
    lumbra::DiagnosticFacts facts;
    facts.diskAccess = true;
    facts.recentsReady = true;
    facts.recentsDisplayed = 12;
    facts.recentsAll = 340;
    facts.images = 5;
    facts.rawSpotlight = 400;
    facts.afterFilterGroup = 340;
    // The report prints this instant with a +0000 offset, so unlike the log test this one needs no
    // TZ change.
    facts.lastQueryDate = platform::Date::fromTimeIntervalSince1970(1738314300);
    facts.timeScope = "d7";
    report = lumbra::composeDiagnosticReport(facts, config_);
    EXPECT_NE(report.find("Watch folders (2):\n  " + present + "  exists:yes  access:OK  read:2 items\n  " + missing +
                          "  exists:NO  access:NO ACCESS  read:FAILED\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("recentsReady: true\nrecentsDisplayed (grid): 12\nrecentsAll (corpus): 340\n"
                          "categories: imgs=5  docs=0  video=0  audio=0\n"
                          "last canonical query: rawSpotlight=400  afterFilter/group=340  at 2025-01-31 09:05:00 +0000\n"
                          "time scope: d7\n"),
              std::string::npos);
    EXPECT_NE(report.find("ignore config: ignoredDirs=0  ignoredFiles=0  ignoredExts=2\n"), std::string::npos);
}

TEST_F(SupportMailReportTest, TheSupportQuestionCarriesTheMaskedReport) {
    std::optional<platform::URL> opened;
    // Stands in for the mail program: it records the link and reports success. The ASSERT after
    // each send relies on it having been called before sendSupportMail returns, and on `opened`
    // being reset between sends.
    const lumbra::MailOpener open = [&](const platform::URL& url) {
        opened = url;
        return true;
    };
    lumbra::DiagnosticFacts facts;
    facts.recentsAll = 77;
    lumbra::sendSupportMail(true, open, [facts] { return facts; });
    ASSERT_TRUE(opened);
    auto parts = mailParts(*opened);
    EXPECT_NE(parts["body"].find("\n\n\n=== Lumbra Diagnostic Report ==="), std::string::npos);
    EXPECT_NE(parts["body"].find("recentsAll (corpus): 77"), std::string::npos);
    EXPECT_EQ(parts["body"].find(tempHome() + "/"), std::string::npos) << "the home folder must be masked";
    EXPECT_EQ(parts["subject"], lumbra::supportBuildLine() + " — support");

    // Without facts the report shows the initial values.
    opened.reset();
    lumbra::sendSupportMail(true, open);
    ASSERT_TRUE(opened);
    EXPECT_NE(mailParts(*opened)["body"].find("recentsAll (corpus): 0\n"), std::string::npos);

    opened.reset();
    // The facts callback fails the test if it is called at all. ADD_FAILURE does not leave the
    // lambda, so it still has to return a value.
    lumbra::sendSupportMail(false, open, [] {
        ADD_FAILURE() << "a mail without the report gathers no facts";
        return lumbra::DiagnosticFacts{};
    });
    ASSERT_TRUE(opened);
    EXPECT_EQ(mailParts(*opened)["body"].find("Diagnostic Report"), std::string::npos);
}

}  // namespace
