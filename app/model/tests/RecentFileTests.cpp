// The recent-file record: names, kinds and use dates from the disk and from query results, the
// date rules, the folder chains and the persisted form.

#include "app/model/EditBatchTracker.h"
#include "app/model/MountedVolumes.h"
#include "app/model/PlacePaths.h"
#include "app/model/RecentFile.h"

#include "platform/core/Clock.h"
#include "platform/core/FileOps.h"
#include "platform/core/JSONCoding.h"
#include "platform/files/MetadataItem.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <string>
#include <vector>

namespace {

using lumbra::PlacePaths;
using lumbra::RecentFile;
using platform::Date;
using platform::URL;

std::vector<std::string> paths(const std::vector<URL>& urls) {
    std::vector<std::string> out;
    for (const auto& u : urls) out.push_back(u.path());
    return out;
}

class RecentFileTest : public ::testing::Test {
protected:
    platform::ScopedManualClock clock_;
    std::string home_ = PlacePaths::current()->home;
};

TEST_F(RecentFileTest, NamesDropAppExactlyAndUnwrapPlaceholders) {
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {{"/Applications/Safari.app", "Safari"},
                          {"/Applications/Safari.APP", "Safari.APP"},
                          {"/home/ann/.Report.pdf.icloud", "Report.pdf"},
                          {"/home/ann/.icloud", ".icloud"},
                          {"/home/ann/notes.txt", "notes.txt"}};
    for (const auto& c : cases) EXPECT_EQ(RecentFile(URL::fileURLWithPath(c.path, false)).name, c.name) << c.path;

    // An application installed per user is a desktop entry: its tile reads the entry's name, from
    // the disk and from a query result alike; an entry that gives none reads as its file.
    const std::string apps = platform::test::tempHome() + "/.local/share/applications/";
    const URL notes = URL::fileURLWithPath(
        platform::test::writeFile(apps + "e2e-field-notes.desktop", "[Desktop Entry]\nType=Application\nName=Field Notes\nExec=true\n"),
        false);
    EXPECT_EQ(RecentFile(notes).name, "Field Notes");
    platform::MetadataItem::Stat stat;
    stat.mode = S_IFREG | 0644;
    EXPECT_EQ(RecentFile(platform::MetadataItem(notes.path(), stat, std::nullopt), notes).name, "Field Notes");
    const URL nameless = URL::fileURLWithPath(platform::test::writeFile(apps + "tool.desktop", "[Desktop Entry]\nExec=true\n"), false);
    EXPECT_EQ(RecentFile(nameless).name, "tool");
}

TEST_F(RecentFileTest, BuiltFromDiskAFolderUsesTheFolderRuleAndAFileItsLatestDate) {
    const std::string file = platform::test::writeFile("Docs/a.txt", "x");
    RecentFile record(URL::fileURLWithPath(file, false));
    EXPECT_FALSE(record.isDirectory);
    EXPECT_FALSE(record.displayDateDir);
    ASSERT_TRUE(record.lastUseDate && record.contentModificationDate && record.addedToDirectoryDate);
    EXPECT_EQ(*record.lastUseDate, std::max(*record.contentModificationDate, *record.addedToDirectoryDate));
    EXPECT_FALSE(record.downloadedDate);
    EXPECT_FALSE(record.fsContentChangeDate);

    RecentFile folder(URL::fileURLWithPath(home_ + "/Docs", true));
    EXPECT_TRUE(folder.isDirectory);
    EXPECT_TRUE(folder.displayDateDir);
    ASSERT_TRUE(folder.lastUseDate);

    // Nothing at the path: every date absent, no use date, not a directory.
    RecentFile missing(URL::fileURLWithPath(home_ + "/gone.txt", false));
    EXPECT_FALSE(missing.isDirectory);
    EXPECT_FALSE(missing.lastUseDate);
    EXPECT_FALSE(missing.addedToDirectoryDate || missing.fsCreationDate || missing.contentModificationDate);
    EXPECT_EQ(missing.appearanceDate(), Date::distantPast());
    EXPECT_EQ(missing.latestDate(), Date::distantPast());
}

TEST_F(RecentFileTest, FromAQueryResultFilesTakeTheLaterOfModifiedAndAdded) {
    platform::MetadataItem::Stat stat;
    stat.mode = S_IFREG | 0644;
    stat.mtime = Date(1000);
    stat.ctime = Date(1500);
    stat.btime = Date(500);
    platform::MetadataItem item("/home/ann/x.txt", stat, Date(2000));
    RecentFile record(item, URL::fileURLWithPath("/home/ann/x.txt", false));
    EXPECT_FALSE(record.isDirectory);
    EXPECT_EQ(record.lastUseDate, Date(2000));
    EXPECT_EQ(record.addedToDirectoryDate, Date(2000));
    EXPECT_EQ(record.contentModificationDate, Date(1000));
    EXPECT_EQ(record.fsContentChangeDate, Date(1000));
    EXPECT_EQ(record.attributeChangeDate, Date(1500));
    EXPECT_EQ(record.creationDate, Date(500));

    stat.mode = S_IFDIR | 0755;
    platform::MetadataItem folder("/home/ann/Tool.app", stat, Date(300));
    RecentFile app(folder, URL::fileURLWithPath("/home/ann/Tool.app", true));
    EXPECT_TRUE(app.isDirectory);
    EXPECT_EQ(app.name, "Tool");
    // Folder rule: the later of first (content creation 500) and added (300).
    EXPECT_EQ(app.lastUseDate, Date(500));
    EXPECT_EQ(app.displayDateDir, Date(500));
}

TEST_F(RecentFileTest, AVolumeRootRecordIsDatedByItsMountDate) {
    const URL root = URL::fileURLWithPath(PlacePaths::current()->volumeRoots.front() + "Disk", true);
    RecentFile volume = RecentFile::volumeRoot(root, Date(42));
    EXPECT_EQ(volume.name, "Disk");
    EXPECT_TRUE(volume.isDirectory && volume.isExternalVolume);
    for (const auto& d : {volume.displayDateDir, volume.lastUseDate, volume.creationDate, volume.addedToDirectoryDate,
                          volume.fsCreationDate, volume.contentModificationDate, volume.attributeChangeDate})
        EXPECT_EQ(d, Date(42));
    EXPECT_FALSE(volume.downloadedDate || volume.fsContentChangeDate);
    EXPECT_FALSE(volume.isPersistable());
    // A plain record on a volume is not persisted either.
    RecentFile onVolume;
    onVolume.url = URL::fileURLWithPath(root.path() + "/a.txt", false);
    EXPECT_FALSE(onVolume.isPersistable());
}

// A record learns that its URL is a mounted volume's root only from the volumes it is handed (the
// drives watcher in the application); a path on no mounted volume stays an ordinary record.
TEST_F(RecentFileTest, AVolumeRootIsRecognisedFromTheMountedVolumesItIsHanded) {
    struct Volumes : lumbra::MountedVolumes {
        std::vector<std::pair<URL, Date>> list;
        std::vector<std::pair<URL, Date>> mountedVolumeList() const override { return list; }
    };
    const std::string volumeRoot = PlacePaths::current()->volumeRoots.front();
    const URL disk = URL::fileURLWithPath(volumeRoot + "Disk", true);
    Volumes volumes;
    volumes.list = {{disk, Date(42)}};

    const RecentFile mounted(disk, {.drives = &volumes});
    EXPECT_TRUE(mounted.isExternalVolume);
    EXPECT_EQ(mounted.lastUseDate, Date(42));
    EXPECT_FALSE(RecentFile(URL::fileURLWithPath(volumeRoot + "Other", true), {.drives = &volumes}).isExternalVolume);
    volumes.list.clear();
    EXPECT_FALSE(RecentFile(disk, {.drives = &volumes}).isExternalVolume);
}

TEST_F(RecentFileTest, AppearanceAndLatestDates) {
    RecentFile r;
    r.url = URL::fileURLWithPath("/home/ann/a.txt", false);
    r.attributeChangeDate = Date(10);
    EXPECT_EQ(r.appearanceDate(), Date(10));
    r.creationDate = Date(5);
    EXPECT_EQ(r.appearanceDate(), Date(5));  // created comes before attribute change
    r.downloadedDate = Date(50);
    r.lastUseDate = Date(99);                // neither last use nor the folder date count
    EXPECT_EQ(r.latestDate(), Date(50));

    // A cloud-storage folder has no dates; a file there is dated normally.
    const std::string cloud = PlacePaths::current()->cloudRoots.front();
    RecentFile folder = r;
    folder.url = URL::fileURLWithPath(cloud + "/Project", true);
    folder.isDirectory = true;
    EXPECT_EQ(folder.appearanceDate(), Date::distantPast());
    EXPECT_EQ(folder.latestDate(), Date::distantPast());
    RecentFile file = r;
    file.url = URL::fileURLWithPath(cloud + "/Project/a.txt", false);
    EXPECT_EQ(file.appearanceDate(), Date(5));
}

TEST_F(RecentFileTest, EffectiveDateTakesOnlyTrustedEditsWithTheirLead) {
    const Date t = Date::now() - 1000;
    struct Case {
        const char* path;
        double editAfter;
        bool lifted;
    };
    const Case cases[] = {
        {"/home/ann/n.md", 2.0, true},
        {"/home/ann/n.md", 1.9, false},
        {"/home/ann/c.toml", 4.9, false},
        {"/home/ann/c.toml", 5.0, true},
        {"/home/ann/d.json", 60, false},  // not a content kind
        {"/home/ann/web/node_modules/x.js", 60, false},
        {"/home/ann/package-lock.json", 60, false},
        {"/home/ann/n.md", -30, false},   // an edit before the appearance never counts
    };
    lumbra::EditBatchTracker batches;  // its own marks: another test's batch never counts here
    for (const auto& c : cases) {
        RecentFile r;
        r.url = URL::fileURLWithPath(c.path, false);
        r.addedToDirectoryDate = t;
        r.contentModificationDate = t + c.editAfter;
        EXPECT_EQ(r.effectiveDate(batches), c.lifted ? t + c.editAfter : t) << c.path << " +" << c.editAfter;
    }
    // A file marked in an edit batch keeps its appearance.
    for (int i = 0; i < 8; ++i) batches.recordEdit("/home/ann/b/" + std::to_string(i) + ".md", t);
    RecentFile batched;
    batched.url = URL::fileURLWithPath("/home/ann/b/3.md", false);
    batched.addedToDirectoryDate = t;
    batched.fsContentChangeDate = t + 60;
    EXPECT_EQ(batched.effectiveDate(batches), t);
}

TEST_F(RecentFileTest, ChainsStopAtTheDisplayRoot) {
    const auto places = PlacePaths::current();
    const std::string cloud = places->cloudRoots.front();
    const std::string volume = places->volumeRoots.front();
    struct Case {
        std::string path;
        std::vector<std::string> chain;
    };
    const std::vector<Case> cases = {
        {home_ + "/Documents/a/b.txt", {home_ + "/Documents", home_ + "/Documents/a", home_ + "/Documents/a/b.txt"}},
        {cloud + "/x/y.pdf", {cloud, cloud + "/x", cloud + "/x/y.pdf"}},
        {volume + "Disk/a/b.txt", {volume + "Disk", volume + "Disk/a", volume + "Disk/a/b.txt"}},
        {"/opt/tool/bin/run", {"/opt", "/opt/tool", "/opt/tool/bin", "/opt/tool/bin/run"}},
        {"/notes.txt", {"/notes.txt"}},
        {home_, {home_}},
        // The home rule is a plain prefix match, as written: a sibling home that starts with the
        // same text is chained one level below it too.
        {home_ + "x/Docs/a.txt", {home_ + "x/Docs", home_ + "x/Docs/a.txt"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(paths(RecentFile::ancestorChain(URL::fileURLWithPath(c.path, false))), c.chain) << c.path;

    // The breadcrumbs drop a file, keep a folder, and are empty for a file at the top of the disk.
    platform::test::writeFile("Documents/a/b.txt", "x");
    EXPECT_EQ(paths(RecentFile::breadcrumbChain(URL::fileURLWithPath(home_ + "/Documents/a/b.txt", false))),
              (std::vector<std::string>{home_ + "/Documents", home_ + "/Documents/a"}));
    EXPECT_EQ(paths(RecentFile::breadcrumbChain(URL::fileURLWithPath(home_ + "/Documents/a", true))),
              (std::vector<std::string>{home_ + "/Documents", home_ + "/Documents/a"}));
    EXPECT_TRUE(RecentFile::breadcrumbChain(URL::fileURLWithPath("/no-such-notes.txt", false)).empty());
}

TEST_F(RecentFileTest, EqualityAndHashFollowTheURLOnly) {
    RecentFile a, b;
    a.url = b.url = URL::fileURLWithPath("/home/ann/a", false);
    a.addedToDirectoryDate = Date(1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<RecentFile>()(a), std::hash<RecentFile>()(b));
    RecentFile dir = a;
    dir.url = URL::fileURLWithPath("/home/ann/a", true);
    EXPECT_NE(a, dir);  // a directory URL differs from the file URL of the same path...
    EXPECT_EQ(std::hash<RecentFile>()(a), std::hash<RecentFile>()(dir));  // ...but hashes alike
}

TEST_F(RecentFileTest, PersistedFormDecodesAndRoundTrips) {
    using Meta = RecentFile::PersistedMeta;
    struct Case {
        const char* json;
        bool ok;
    };
    const Case cases[] = {
        {R"({"path":"/a","name":"a","isDirectory":false})", true},
        {R"({"path":"/a","isDirectory":false})", false},                       // name missing
        {R"({"path":"/a","name":"a","isDirectory":"no"})", false},             // wrong type
        {R"({"path":"/a","name":"a","isDirectory":true,"lastUseDate":null,"extra":1})", true},
        {R"({"path":"/a","name":"a","isDirectory":true,"lastUseDate":"2001-01-01"})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::decodeJSON<Meta>(c.json).isSuccess(), c.ok) << c.json;

    auto zero = platform::decodeJSON<Meta>(R"({"path":"/a","name":"a","isDirectory":false,"lastUseDate":0})");
    ASSERT_TRUE(zero.isSuccess());
    EXPECT_EQ(zero.value().lastUseDate, Date(0));  // 2001-01-01 00:00:00 UTC
    EXPECT_FALSE(zero.value().creationDate);

    RecentFile r;
    r.url = URL::fileURLWithPath("/home/ann/Docs", true);
    r.name = "Docs";
    r.isDirectory = true;
    r.creationDate = Date(-12.5);
    r.displayDateDir = Date(3.25);
    auto text = platform::encodeJSON(r.persisted());
    ASSERT_TRUE(text.isSuccess());
    EXPECT_EQ(text.value(),
              R"({"path":"\/home\/ann\/Docs","name":"Docs","isDirectory":true,"creationDate":-12.5,"displayDateDir":3.25})");
    RecentFile back = RecentFile::fromPersisted(platform::decodeJSON<Meta>(text.value()).value());
    EXPECT_EQ(back.url, r.url);
    EXPECT_EQ(back.persisted(), r.persisted());
    EXPECT_FALSE(back.isExternalVolume);
}

}  // namespace
