/*
 * Exercises Clipboard by writing through it and reading back through Pasteboard and, for files and
 * images, through Qt's own clipboard. The clipboard is shared by the whole process, so the fixture
 * puts a known text there before each test. That text serves two purposes: it must vanish when new
 * content is accepted and survive when a request is refused. Files and folders come from a
 * temporary home.
 */
#include "Divodizara/system/Clipboard.h"

#include "platform/testsupport/TempHome.h"
#include "platform/ui/Pasteboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <filesystem>

using divodizara::Clipboard;
using platform::Pasteboard;
using platform::URL;

namespace {

// Fixture giving each test a clipboard that holds "previous" and helpers for files that really
// exist.
class SysClipboard : public ::testing::Test {
protected:
    void SetUp() override { Clipboard::set(std::optional<std::string>("previous")); }
    static Pasteboard& board() { return Pasteboard::general(); }
    // Creates the file before naming it, because copying skips paths that don't exist.
    static URL file(const std::string& relative) {
        return URL::fileURLWithPath(platform::test::writeFile(relative, "x"), false);
    }
    static std::string home() { return platform::test::tempHome(); }
};

TEST_F(SysClipboard, TextRoundTrips) {
    Clipboard::set(std::optional<std::string>("/home/ü/a b.txt\nsecond"));
    EXPECT_EQ(board().string(), "/home/ü/a b.txt\nsecond");
    Clipboard::set(std::optional<std::string>());  // no text: contents stay
    EXPECT_EQ(board().string(), "/home/ü/a b.txt\nsecond");
    Clipboard::set(std::optional<std::string>(""));  // empty text replaces
    EXPECT_EQ(board().string(), "");
    Clipboard::clear();
    EXPECT_FALSE(board().string().has_value());
}

TEST_F(SysClipboard, UrlGoesOnAsUriList) {
    Clipboard::set(URL::fromString("https://example.org/a b?q=1"));
    // The space is percent-encoded, and the line ends with CR LF even for a single address.
    EXPECT_EQ(board().data(Pasteboard::uriListType), "https://example.org/a%20b?q=1\r\n");
    EXPECT_FALSE(board().string().has_value());  // the previous text is gone
    // An absent URL changes nothing, so the address set above is still the one listed.
    Clipboard::set(std::optional<URL>());
    ASSERT_EQ(board().urls().size(), 1u);
}

TEST_F(SysClipboard, FilesGoOnInBothFileManagerForms) {
    const URL a = file("docs/a b.txt");
    // An unescaped "#" in a URL starts a fragment and would cut the path short, so this name shows
    // that escaping works in both directions.
    const URL b = file("docs/ü#1.txt");
    // The missing file sits between two real ones: it is dropped, and the others keep their order.
    Clipboard::copyFilesContent({a, URL::fileURLWithPath(home() + "/missing.txt", false), b});
    const std::string au = a.absoluteString(), bu = b.absoluteString();
    // This form starts with the verb "copy" and puts a line feed between entries but none after
    // the last, whereas the URI list ends each entry with CR LF.
    EXPECT_EQ(board().data(Pasteboard::gnomeCopiedFilesType).toStdString(), "copy\n" + au + "\n" + bu);
    EXPECT_EQ(board().data(Pasteboard::uriListType).toStdString(), au + "\r\n" + bu + "\r\n");
    // Qt's own reading of the list gives the same files (what a Qt file manager pastes).
    const QList<QUrl> qurls = QGuiApplication::clipboard()->mimeData()->urls();
    ASSERT_EQ(qurls.size(), 2);
    EXPECT_EQ(qurls[0].toLocalFile().toStdString(), a.path());
    EXPECT_EQ(qurls[1].toLocalFile().toStdString(), b.path());
    EXPECT_FALSE(board().string().has_value());
}

TEST_F(SysClipboard, MissingFilesLeaveTheContents) {
    const URL missing = URL::fileURLWithPath(home() + "/none.txt", false);
    // None of these requests names an existing file: a missing path, an empty list, a web address,
    // and absent values. The explicit optional types select the URL or the path overload.
    Clipboard::copyFilesContent({missing});
    Clipboard::copyFilesContent({});
    Clipboard::copyFileContent(std::optional<URL>(missing));
    Clipboard::copyFileContent(std::optional<URL>(URL::fromString("https://example.org/")));
    Clipboard::copyFileContent(std::optional<URL>());
    Clipboard::copyFileContent(std::optional<std::string>());
    EXPECT_EQ(board().string(), "previous");
}

TEST_F(SysClipboard, OneFileByUrlOrPathAlike) {
    const URL a = file("one/a.txt");
    Clipboard::copyFileContent(std::optional<URL>(a));
    const QByteArray byUrl = board().data(Pasteboard::gnomeCopiedFilesType);
    EXPECT_EQ(byUrl.toStdString(), "copy\n" + a.absoluteString());
    // Clearing first keeps the comparison below from passing on what the URL call left behind.
    Clipboard::clear();
    Clipboard::copyFileContent(std::optional<std::string>(a.path()));
    EXPECT_EQ(board().data(Pasteboard::gnomeCopiedFilesType), byUrl);
    // A folder is named as a folder.
    const URL dir = URL::fileURLWithPath(home() + "/one", true);
    // The path goes through ".." and is flagged as not a directory, yet the result must equal the
    // plain folder URL. The folder exists because the file above was created inside it.
    Clipboard::copyFileContent(std::optional<URL>(URL::fileURLWithPath(home() + "/one/../one", false)));
    EXPECT_EQ(board().data(Pasteboard::gnomeCopiedFilesType).toStdString(), "copy\n" + dir.absoluteString());
}

TEST_F(SysClipboard, ImagesOnlyFromImageFiles) {
    const std::string notImage = platform::test::writeFile("n.png", "not an image");
    // The name ends in .png but the content is text, so the extension alone must not be enough to
    // replace the clipboard.
    Clipboard::setImageFrom(URL::fileURLWithPath(notImage, false));
    Clipboard::setImageFrom(std::optional<URL>());
    EXPECT_EQ(board().string(), "previous");

    // Unequal sides make a swapped width and height show up in the size check.
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const std::string path = home() + "/red.png";
    ASSERT_TRUE(image.save(QString::fromStdString(path)));
    Clipboard::setImageFrom(URL::fileURLWithPath(path, false));
    const QImage back = qvariant_cast<QImage>(QGuiApplication::clipboard()->mimeData()->imageData());
    EXPECT_EQ(back.size(), QSize(4, 3));
    EXPECT_FALSE(board().string().has_value());
}

}  // namespace
