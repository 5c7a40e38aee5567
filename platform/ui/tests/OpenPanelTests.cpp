#include "platform/ui/OpenPanel.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/testsupport/IconTestSupport.h"
#include "platform/testsupport/TempHome.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace platform {
namespace {

void whenModal(std::function<void(QFileDialog*)> act) {
    DispatchQueue::main()->async([act] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            whenModal(act);
            return;
        }
        act(dialog);
    });
}

// Qt's own file dialog paints its buttons, places and files with icons it asks the desktop's theme
// for by name, and reads those files on the main thread: a FIFO standing as one of them held the
// whole application as the dialog painted. The dialog is shown on a folder with a file of each
// kind, its list filled and painted, and left; the watchdog turns a blocked read into a failure.
TEST(OpenPanelTests, TheDialogNeverReadsTheIconTheme) {
    const test::TestIconTheme theme;
    std::vector<std::string> fifos;
    for (const char* name : {"go-previous", "go-next", "go-up", "go-home", "folder", "folder-open", "folder-new",
                             "view-list-icons", "view-list-details", "dialog-ok", "dialog-cancel", "document-open",
                             "user-home", "user-desktop", "user-trash", "computer", "drive-harddisk",
                             "network-workgroup", "inode-directory", "text-plain", "text-x-generic",
                             "application-x-desktop", "application-x-executable", "unknown"}) {
        fifos.push_back(theme.file("128x128/apps", name));
        test::makeBadFile(fifos.back(), test::BadFile::fifo);
    }
    const std::string folder = test::tempHome() + "/Apps";
    test::writeFile(folder + "/viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true\n");
    test::writeFile(folder + "/notes.txt", "notes");
    std::filesystem::create_directories(folder + "/more");

    // Opened on a folder, and on the folder the dialog chooses itself.
    for (const bool onFolder : {true, false}) {
        SCOPED_TRACE(onFolder ? "on a folder" : "on its own folder");
        test::FifoWatchdog watchdog(fifos, std::chrono::seconds(3));
        OpenPanel panel;
        panel.title = QStringLiteral("Choose an application");
        if (onFolder) panel.directoryURL = URL::fileURLWithPath(folder, true);
        panel.nameFilters = {QStringLiteral("Applications (*.desktop *.AppImage)")};
        QStringList filters;
        bool listed = false;
        whenModal([&](QFileDialog* dialog) {
            filters = dialog->nameFilters();
            auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
            listed = list && test::runMainUntil([&] { return list->model()->rowCount(list->rootIndex()) >= 2; });
            dialog->grab();
            dialog->reject();
        });
        EXPECT_EQ(panel.runModal(), SavePanel::cancelResponse);
        watchdog.stop();
        EXPECT_FALSE(watchdog.hung()) << "the dialog read an icon of the theme";
        EXPECT_TRUE(!onFolder || listed) << "the folder and the application were listed";
        EXPECT_EQ(filters, panel.nameFilters);
    }
}

}  // namespace
}  // namespace platform
