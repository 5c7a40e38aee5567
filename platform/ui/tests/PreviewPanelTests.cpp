#include "platform/ui/PreviewPanel.h"

#include "platform/dispatch/DispatchTesting.h"
#include "platform/testsupport/IconTestSupport.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace platform {
namespace {

class PreviewList : public PreviewPanelDataSource {
public:
    std::vector<URL> urls;
    int numberOfPreviewItems(PreviewPanel&) override { return int(urls.size()); }
    std::optional<URL> previewItem(PreviewPanel&, int index) override {
        if (index < 0 || index >= int(urls.size())) return std::nullopt;
        return urls[std::size_t(index)];
    }
};

class PreviewPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/preview-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        dir = pattern;
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(QString::fromStdString((dir / "a.png").string()));
        std::ofstream(dir / "b.txt") << "hello \xff world";
        std::ofstream(dir / "c.bin") << std::string("\x00\x01\x02", 3);
        std::ofstream(dir / "d.pdf") << "%PDF-1.4 not really";  // unreadable: the info view
        for (const char* name : {"a.png", "b.txt", "c.bin", "d.pdf"})
            list.urls.push_back(URL::fileURLWithPath((dir / name).string()));
        panel().setDataSource(&list);
    }
    void TearDown() override {
        panel().setDataSource(nullptr);
        panel().setDelegate(nullptr);
        panel().orderOut();
        std::filesystem::remove_all(dir);
    }
    static PreviewPanel& panel() { return PreviewPanel::shared(); }
    void press(int key, QEvent::Type type = QEvent::KeyPress) {
        QKeyEvent event(type, key, Qt::NoModifier);
        QApplication::sendEvent(&panel(), &event);
    }
    // The item is read off the main thread: waits until it is shown as what it is.
    static void untilRead() {
        ASSERT_TRUE(test::runMainUntil([] { return panel().shownKind() != PreviewPanel::Kind::none; }))
            << "the item was never read";
    }
    static void showRead(int index) {
        panel().setCurrentPreviewItemIndex(index);
        untilRead();
    }

    std::filesystem::path dir;
    PreviewList list;
};

TEST_F(PreviewPanelTest, ShowsEachKindAndStepsWithWrapAtTheEnds) {
    showRead(0);
    panel().makeKeyAndOrderFront();
    EXPECT_TRUE(panel().isVisible());
    struct Step {
        int key;
        int index;
        PreviewPanel::Kind kind;
    } steps[] = {
        {Qt::Key_Left, 3, PreviewPanel::Kind::info},   // wraps to the end
        {Qt::Key_Right, 0, PreviewPanel::Kind::image},  // and back to the start
        {Qt::Key_Right, 1, PreviewPanel::Kind::text},
        {Qt::Key_Right, 2, PreviewPanel::Kind::info},
    };
    for (const auto& s : steps) {
        press(s.key);
        untilRead();
        EXPECT_EQ(panel().currentPreviewItemIndex(), s.index);
        EXPECT_EQ(panel().shownKind(), s.kind) << s.index;
        EXPECT_EQ(panel().shownItem(), list.urls[std::size_t(s.index)]);
    }
    panel().setCurrentPreviewItemIndex(99);
    EXPECT_EQ(panel().currentPreviewItemIndex(), 3) << "clamped into the list";
    press(Qt::Key_Escape);
    EXPECT_FALSE(panel().isVisible());
    panel().makeKeyAndOrderFront();
    press(Qt::Key_Space);
    EXPECT_FALSE(panel().isVisible());
}

// The first preview of a picture shows it fitted to the panel's room at once, as later ones do:
// the panel's children had not been laid out before it was first shown, and the picture was fitted
// to a new child's default size, a thumbnail. The picture follows the room when the window system
// gives the panel another size.
TEST_F(PreviewPanelTest, TheFirstPreviewOfAPictureFillsItsRoom) {
    // A panel never shown yet, as the application's first preview has it.
    delete &PreviewPanel::shared();
    panel().setDataSource(&list);
    QImage square(500, 500, QImage::Format_RGB32);
    square.fill(Qt::blue);
    ASSERT_TRUE(square.save(QString::fromStdString((dir / "square.png").string())));
    list.urls = {URL::fileURLWithPath((dir / "square.png").string()), list.urls[0]};
    const auto room = [] { return panel().findChild<QStackedWidget*>()->size(); };

    showRead(0);
    ASSERT_EQ(panel().shownKind(), PreviewPanel::Kind::image);
    const QSize beforeShow = panel().shownPictureSize();
    panel().makeKeyAndOrderFront();
    QCoreApplication::processEvents();
    EXPECT_EQ(panel().shownPictureSize(), beforeShow) << "the shown panel draws the picture it was given";
    EXPECT_EQ(panel().shownPictureSize(), square.size().scaled(room(), Qt::KeepAspectRatio));
    EXPECT_GT(panel().shownPictureSize().height(), 400) << "in an 800 x 600 panel";

    // 40 x 30, wider than high: the room's width or height, whichever binds.
    showRead(1);
    EXPECT_EQ(panel().shownPictureSize(), QSize(40, 30).scaled(room(), Qt::KeepAspectRatio));
    showRead(0);
    panel().resize(1000, 760);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel().shownPictureSize(), square.size().scaled(room(), Qt::KeepAspectRatio)) << "after a resize";
    EXPECT_GT(panel().shownPictureSize().height(), 600);
    panel().resize(800, 600);
}

// A Linux name is bytes: a picture and a text whose names are no UTF-8 (the picture's with a space
// after its extension, so only its first bytes tell its kind) still show what they hold.
TEST_F(PreviewPanelTest, NamesThatAreNoUtf8ShowWhatTheFilesHold) {
    const auto picture = dir / " Strand \xe4.png ";
    const auto text = dir / "notes \xff.txt";
    std::filesystem::copy_file(dir / "a.png", picture);
    std::ofstream(text) << "hello";
    list.urls = {URL::fileURLWithPath(picture.string()), URL::fileURLWithPath(text.string())};
    panel().reloadData();
    showRead(0);
    EXPECT_EQ(panel().shownKind(), PreviewPanel::Kind::image);
    showRead(1);
    EXPECT_EQ(panel().shownKind(), PreviewPanel::Kind::text);
}

// The window shows at once, with the item's name, and what the file holds once a worker has read
// it: the main thread never reads the file (on a slow disk or a network mount it would hold the
// whole interface). An item stepped past before its read ends never shows.
TEST_F(PreviewPanelTest, ShowsAtOnceAndTheContentWhenRead) {
    panel().makeKeyAndOrderFront();
    struct Case {
        int index;
        PreviewPanel::Kind kind;
    };
    for (const Case c : {Case{1, PreviewPanel::Kind::text}, Case{0, PreviewPanel::Kind::image}, Case{2, PreviewPanel::Kind::info}}) {
        const QString name = QString::fromStdString(list.urls[std::size_t(c.index)].lastPathComponent());
        panel().setCurrentPreviewItemIndex(c.index);
        // Nothing of the event loop ran: whatever was read, was read elsewhere.
        EXPECT_EQ(panel().shownKind(), PreviewPanel::Kind::none) << name.toStdString() << " was read on the main thread";
        EXPECT_TRUE(panel().isVisible());
        EXPECT_EQ(panel().shownInfoText(), name) << "the name stands while the file is read";
        untilRead();
        EXPECT_EQ(panel().shownKind(), c.kind) << name.toStdString();
    }
    EXPECT_EQ(panel().findChild<QPlainTextEdit*>()->toPlainText().left(6), QStringLiteral("hello ")) << "the text was shown";

    // The picture, then at once the text: the picture's read, whenever it ends, shows nothing.
    panel().setCurrentPreviewItemIndex(0);
    panel().setCurrentPreviewItemIndex(1);
    untilRead();
    EXPECT_EQ(panel().shownKind(), PreviewPanel::Kind::text);
    test::runMainFor([] { return panel().shownKind() != PreviewPanel::Kind::text; }, std::chrono::milliseconds(200));
    EXPECT_EQ(panel().shownKind(), PreviewPanel::Kind::text) << "a read for an item stepped past was shown";
    EXPECT_EQ(panel().shownItem(), list.urls[1]);
}

TEST_F(PreviewPanelTest, TheDelegateSeesKeysFirst) {
    struct Blocking : PreviewPanelDelegate {
        std::vector<std::pair<int, QEvent::Type>> seen;
        bool handleEvent(PreviewPanel&, QKeyEvent* event) override {
            seen.emplace_back(event->key(), event->type());
            return event->key() == Qt::Key_Right;
        }
    } delegate;
    panel().setDelegate(&delegate);
    panel().setCurrentPreviewItemIndex(1);
    press(Qt::Key_Right);
    press(Qt::Key_Right, QEvent::KeyRelease);
    press(Qt::Key_Left);
    EXPECT_EQ(panel().currentPreviewItemIndex(), 0) << "Right was the delegate's, Left the panel's";
    EXPECT_EQ(delegate.seen.size(), 3u);
    EXPECT_EQ(delegate.seen[1].second, QEvent::KeyRelease);
}

// A PDF's first page is drawn (by the media module, loaded for it); a damaged one shows the file's
// information, as above.
TEST_F(PreviewPanelTest, ShowsTheFirstPageOfAPdf) {
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (const char* object : {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>"}) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj " + object + " endobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 4\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer << /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    std::ofstream(dir / "e.pdf") << pdf;
    list.urls.push_back(URL::fileURLWithPath((dir / "e.pdf").string()));

    showRead(4);
    EXPECT_EQ(panel().shownKind(), PreviewPanel::Kind::pdf);
    showRead(3);
    EXPECT_EQ(panel().shownKind(), PreviewPanel::Kind::info);
}

// The information view of a file whose name is no UTF-8 reads the file itself (by its name's
// bytes): its size and date, not the nothing its replaced name would give.
TEST_F(PreviewPanelTest, TheInformationOfAFileWhoseNameIsNoUtf8IsItsOwn) {
    const std::filesystem::path odd = dir / "notes-\xff.bin";
    std::ofstream(odd) << std::string(1234, '\x01');
    list.urls.push_back(URL::fileURLWithPath(odd.string()));
    showRead(int(list.urls.size()) - 1);
    ASSERT_EQ(panel().shownKind(), PreviewPanel::Kind::info);
    const QStringList lines = panel().shownInfoText().split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QLocale().formattedDataSize(1234))) << panel().shownInfoText().toStdString();
    EXPECT_EQ(lines.size(), 4) << "name, type, size and date: " << panel().shownInfoText().toStdString();
}

// The information view draws a symbol for the file: the desktop's icon for its type came from the
// icon theme, whose files Qt reads on the main thread, and a FIFO standing as one held the
// application as the preview showed a file it cannot show otherwise, or a folder.
TEST_F(PreviewPanelTest, TheInformationViewNeverReadsTheIconTheme) {
    const test::TestIconTheme theme;
    std::filesystem::create_directories(dir / "folder");
    list.urls.push_back(URL::fileURLWithPath((dir / "folder").string(), true));
    QStringList names{"folder", "inode-directory", "text-x-generic", "unknown", "application-octet-stream"};
    const QMimeDatabase mimes;
    for (const char* name : {"c.bin", "d.pdf"}) {
        const QMimeType type = mimes.mimeTypeForFile(QString::fromStdString((dir / name).string()));
        names << type.iconName() << type.genericIconName();
    }
    names.removeDuplicates();
    std::vector<std::string> fifos;
    for (const QString& name : names) {
        fifos.push_back(theme.file("128x128/apps", name.toStdString()));
        test::makeBadFile(fifos.back(), test::BadFile::fifo);
    }
    test::FifoWatchdog watchdog(fifos);
    panel().makeKeyAndOrderFront();
    for (const int index : {2, 3, 4}) {
        showRead(index);
        EXPECT_EQ(panel().shownKind(), PreviewPanel::Kind::info);
        panel().grab();
    }
    watchdog.stop();
    EXPECT_FALSE(watchdog.hung()) << "the preview read an icon of the theme: " << watchdog.blockedOn();
}

}  // namespace
}  // namespace platform
