/*
 * Pins how UTType answers for extensions, file names, paths, identifiers and MIME names, against
 * the system's MIME database. A table of extensions is checked against the full map of families,
 * so conformance is proved both where it must hold and where it must not. Further tests make real
 * directories, files and links under a temporary home, because the type of a path depends on what
 * is on disk. The behaviour once exit has been asked for is checked in a child process, since that
 * state can't be undone for the other tests.
 */
#include "platform/files/UTType.h"

#include "platform/dispatch/ExitQuiesce.h"
#include "platform/files/tests/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>

using namespace platform;
using namespace files_test;

namespace {

// The families by name, for the table below.
const std::map<std::string, const UTType*>& families() {
    // Built on first use and kept for the run. It holds addresses, so conformance is asked of the
    // very objects the accessors return.
    static const std::map<std::string, const UTType*> f{
        {"folder", &UTType::folder()},         {"directory", &UTType::directory()},
        {"package", &UTType::package()},       {"bundle", &UTType::bundle()},
        {"application", &UTType::application()}, {"data", &UTType::data()},
        {"image", &UTType::image()},           {"movie", &UTType::movie()},
        {"video", &UTType::video()},           {"audio", &UTType::audio()},
        {"audiovisual", &UTType::audiovisualContent()}, {"pdf", &UTType::pdf()},
        {"presentation", &UTType::presentation()}, {"spreadsheet", &UTType::spreadsheet()},
        {"rtf", &UTType::rtf()},               {"rtfd", &UTType::rtfd()},
        {"plainText", &UTType::plainText()},   {"epub", &UTType::epub()},
        {"webArchive", &UTType::webArchive()}, {"zip", &UTType::zip()},
        {"archive", &UTType::archive()},       {"diskImage", &UTType::diskImage()},
    };
    return f;
}

// Names in the last field must match keys of families(). A misspelt one is never looked up by
// itself: the real family is then expected not to conform, and the failure is reported under that
// family's name.
struct Row {
    const char* extension;
    const char* mime;  // expected identifier (Debian 12's shared-mime-info)
    std::vector<std::string> families;  // exactly the families the type conforms to
};

// Pinned to Debian 12's MIME database.
const std::vector<Row> kTable{
    {"jpg", "image/jpeg", {"data", "image"}},
    {"PNG", "image/png", {"data", "image"}},
    {"psd", "image/vnd.adobe.photoshop", {"data", "image"}},
    {"svg", "image/svg+xml", {"data", "image", "plainText"}},  // XML derives from text/plain
    {"mp4", "video/mp4", {"data", "audiovisual", "movie", "video"}},
    {"mov", "video/quicktime", {"data", "audiovisual", "movie", "video"}},
    {"mkv", "video/x-matroska", {"data", "audiovisual", "movie", "video"}},
    {"mp3", "audio/mpeg", {"data", "audiovisual", "audio"}},
    {"flac", "audio/flac", {"data", "audiovisual", "audio"}},
    {"pdf", "application/pdf", {"data", "pdf"}},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation",
     {"data", "presentation", "zip", "archive"}},
    {"odp", "application/vnd.oasis.opendocument.presentation", {"data", "presentation", "zip", "archive"}},
    {"key", "application/vnd.apple.keynote", {"data", "presentation", "zip", "archive"}},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", {"data", "spreadsheet", "zip", "archive"}},
    {"ods", "application/vnd.oasis.opendocument.spreadsheet", {"data", "spreadsheet", "zip", "archive"}},
    {"numbers", "application/vnd.apple.numbers", {"data", "spreadsheet", "zip", "archive"}},
    {"rtf", "application/rtf", {"data", "rtf", "plainText"}},
    {"txt", "text/plain", {"data", "plainText"}},
    {"md", "text/markdown", {"data", "plainText"}},
    {"epub", "application/epub+zip", {"data", "epub", "zip", "archive"}},
    {"mhtml", "application/x-mimearchive", {"data", "webArchive"}},
    {"webarchive", "com.apple.webarchive", {"data", "webArchive"}},
    {"zip", "application/zip", {"data", "zip", "archive"}},
    {"gz", "application/gzip", {"data", "archive"}},
    {"7z", "application/x-7z-compressed", {"data", "archive"}},
    {"rar", "application/vnd.rar", {"data", "archive"}},
    {"dmg", "application/x-apple-diskimage", {"data", "diskImage", "archive"}},
    {"iso", "application/x-cd-image", {"data", "diskImage", "archive"}},
    {"desktop", "application/x-desktop", {"data", "application", "plainText"}},
    {"AppImage", "application/vnd.appimage", {"data", "application"}},
};

// The extension's own case must not matter: "PNG" has to give image/png just as "jpg" gives
// image/jpeg.
TEST(UTTypeTest, FamiliesOfExtensionsPinnedToDebian12) {
    for (const auto& row : kTable) {
        SCOPED_TRACE(row.extension);
        const auto t = UTType::fromFilenameExtension(row.extension);
        // Stops the whole test on an empty result, since the lines below dereference it. Rows
        // after the failing one are then not checked.
        ASSERT_TRUE(t);
        EXPECT_EQ(t->identifier(), row.mime);
        // Walks all 22 families rather than the row's own list, so a conformance too many fails as
        // surely as a missing one. For "jpg", data and image must hold and the other 20 must not.
        for (const auto& [name, family] : families()) {
            const bool expected = std::find(row.families.begin(), row.families.end(), name) != row.families.end();
            EXPECT_EQ(t->conforms(*family), expected) << name;
        }
    }
}

// Directories are told apart by name as well as by kind: a plain one is a folder, one with a
// package extension is a package, and both are directories.
TEST(UTTypeTest, FolderTypesAndTheFamilyHierarchy) {
    const std::string home = test::tempHome();
    const auto folder = UTType::forFile(makeDir(home + "/plain"));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->identifier(), "inode/directory");
    EXPECT_TRUE(folder->conforms(UTType::folder()));
    EXPECT_TRUE(folder->conforms(UTType::directory()));
    EXPECT_FALSE(folder->conforms(UTType::package()));
    // Data means file content here, so a directory of any kind stays outside that branch.
    EXPECT_FALSE(folder->conforms(UTType::data()));

    // The same kind of item on disk as "plain"; only the .rtfd ending turns it into a package,
    // which also takes it out of folder().
    const auto rtfd = UTType::forFile(makeDir(home + "/Notes.rtfd"));
    ASSERT_TRUE(rtfd);
    EXPECT_EQ(rtfd->identifier(), "com.apple.rtfd");
    EXPECT_TRUE(rtfd->conforms(UTType::rtfd()));
    EXPECT_TRUE(rtfd->conforms(UTType::package()));
    EXPECT_TRUE(rtfd->conforms(UTType::directory()));
    EXPECT_FALSE(rtfd->conforms(UTType::folder()));
    EXPECT_FALSE(UTType::fromFilenameExtension("rtfd")->conforms(UTType::package()))  // asked as data
        << "an rtfd asked for as data is a dynamic data type";

    EXPECT_TRUE(UTType::video().conforms(UTType::movie()));
    EXPECT_TRUE(UTType::movie().conforms(UTType::audiovisualContent()));
    EXPECT_TRUE(UTType::zip().conforms(UTType::archive()));
    EXPECT_TRUE(UTType::diskImage().conforms(UTType::archive()));
    // Conformance runs one way, from the special type to the general one: every zip is an archive,
    // but not the reverse.
    EXPECT_FALSE(UTType::archive().conforms(UTType::zip()));
    EXPECT_TRUE(UTType::zip().isSubtype(UTType::data()));
    // isSubtype is strict, so a type is not a subtype of itself.
    EXPECT_FALSE(UTType::zip().isSubtype(UTType::zip()));
    EXPECT_TRUE(UTType::data().isSupertype(UTType::image()));
}

TEST(UTTypeTest, IdentifiersAliasesDynamicTypesAndContent) {
    EXPECT_EQ(UTType::fromIdentifier("application/x-pdf")->identifier(), "application/pdf");
    // An alias must yield an equal type, not merely the same identifier text, so that types can be
    // compared however they were asked for.
    EXPECT_EQ(*UTType::fromIdentifier("application/x-pdf"), *UTType::fromIdentifier("application/pdf"));
    EXPECT_EQ(*UTType::fromIdentifier("public.image"), UTType::image());
    EXPECT_FALSE(UTType::fromIdentifier("no/such-type"));
    EXPECT_FALSE(UTType::fromIdentifier(""));
    EXPECT_EQ(UTType::fromIdentifier("image/jpeg")->preferredMIMEType(), "image/jpeg");
    // A family spans many MIME types, so it has no single one to prefer, while a concrete type
    // such as image/jpeg returns its own.
    EXPECT_FALSE(UTType::image().preferredMIMEType());
    // MIME ancestry counts as conformance.
    EXPECT_TRUE(UTType::fromFilenameExtension("docx")->conforms(*UTType::fromIdentifier("application/zip")));

    EXPECT_FALSE(UTType::fromFilenameExtension(""));
    // An unknown extension is not a failure: it gives a dynamic type that conforms to data and
    // nothing more specific such as image. Only the empty extension gives no type.
    const auto unknown = UTType::fromFilenameExtension("zzqqxx");
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(unknown->isDynamic());
    EXPECT_TRUE(unknown->conforms(UTType::data()));
    EXPECT_FALSE(unknown->conforms(UTType::image()));
    // The identifier of a dynamic type must lead back to an equal type, so it can be stored as
    // text and read again later.
    EXPECT_EQ(*UTType::fromIdentifier(unknown->identifier()), *unknown);
    // An extension whose type does not conform to what is asked gives a dynamic type that does.
    const auto asImage = UTType::fromFilenameExtension("txt", UTType::image());
    ASSERT_TRUE(asImage);
    EXPECT_TRUE(asImage->isDynamic());
    EXPECT_TRUE(asImage->conforms(UTType::image()));

    // By name unless asked to look inside.
    const std::string png = test::tempHome() + "/picture.txt";
    // The array contains zero bytes, so the string below is built with an explicit size. Built
    // from the pointer alone it would end at the first zero, after eight bytes.
    const unsigned char header[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    writeText(png, std::string(reinterpret_cast<const char*>(header), sizeof header));
    EXPECT_EQ(UTType::forFile(png)->identifier(), "text/plain");
    // With the second argument set, the content wins over the name: the same file is text/plain by
    // its .txt ending and image/png by its bytes.
    EXPECT_EQ(UTType::forFile(png, true)->identifier(), "image/png");
    EXPECT_FALSE(UTType::forFile(test::tempHome() + "/missing"));
    const std::string link = test::tempHome() + "/link.png";
    ASSERT_EQ(::symlink(png.c_str(), link.c_str()), 0);
    // The link is typed as itself. Neither its .png name nor the text file name of its target
    // counts.
    EXPECT_EQ(UTType::forFile(link)->identifier(), "inode/symlink");
    // The longer ending wins: ".tar.gz" is a compressed tar, where ".gz" alone would give
    // application/gzip.
    EXPECT_EQ(UTType::forFileName("archive.tar.gz").identifier(), "application/x-compressed-tar");
}

}  // namespace

namespace {

// Once the exit is asked for (platform/dispatch/ExitQuiesce.h), a database not yet loaded is not
// loaded (nor asked while another thread may still be loading it): types come from their names.
// The exit is for good, so this runs in a child process of its own, which never loaded it.
[[noreturn]] void typesDuringTheExit() {
    // Leaves through _Exit, so no static destructors or exit handlers run in the child. Status 1
    // is what makes the parent's expectation fail, and the message says which check broke.
    auto fail = [](const char* what) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::_Exit(1);
    };
    (void)closeWorkerPoolsForExit(std::chrono::milliseconds(0));
    // Has to come after the close above, which is what puts the process into its exiting state.
    // Asked earlier, this call could load the database and the checks below would prove nothing.
    if (UTType::loadDatabase()) fail("the database was loaded after the exit was asked for");
    // Without the database no extension can be looked up, so even "report.pdf" falls back to the
    // general binary type.
    if (UTType::forFileName("report.pdf").identifier() != "application/octet-stream") fail("a file name was looked up");
    // A MIME name carries its family in its own text, so image/png still conforms to image and
    // data with nothing loaded.
    const auto png = UTType::fromMIMEType("image/png");
    if (!png || !png->conforms(UTType::image()) || !png->conforms(UTType::data())) fail("a MIME name lost its families");
    // The true argument says the name is a directory's; that alone must be enough to make it a
    // folder.
    if (!UTType::forFileName("Notes", true).conforms(UTType::folder())) fail("a folder is no folder");
    std::_Exit(0);
}

}  // namespace

TEST(UTTypeExit, TypesDuringTheExitComeFromTheirNamesWithoutTheDatabase) {
    // The threadsafe style runs the test program afresh for the child instead of continuing from a
    // plain fork, which would inherit a database already loaded by an earlier test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(typesDuringTheExit(), ::testing::ExitedWithCode(0), "");
}
