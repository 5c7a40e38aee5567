#include "platform/ui/OpenPanel.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/testsupport/IconTestSupport.h"
#include "platform/testsupport/TempHome.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QProxyStyle>
#include <QStyleFactory>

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

// The desktop's style gives the buttons of dialogs icons (Open, Cancel); the offscreen one does not.
class ButtonsWithIcons : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* data) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

struct ScopedButtonIcons {
    QString before = QApplication::style()->name();
    ScopedButtonIcons() { QApplication::setStyle(new ButtonsWithIcons(QStyleFactory::create(before))); }
    ~ScopedButtonIcons() { QApplication::setStyle(before); }
};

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

    const ScopedButtonIcons desktopStyle;
    // Opened on a folder, and on the folder the dialog chooses itself.
    for (const bool onFolder : {true, false}) {
        SCOPED_TRACE(onFolder ? "on a folder" : "on its own folder");
        test::FifoWatchdog watchdog(fifos);
        OpenPanel panel;
        panel.title = QStringLiteral("Choose an application");
        if (onFolder) panel.directoryURL = URL::fileURLWithPath(folder, true);
        panel.nameFilters = {QStringLiteral("Applications (*.desktop *.AppImage)")};
        QStringList filters, themed;
        bool listed = false;
        whenModal([&](QFileDialog* dialog) {
            filters = dialog->nameFilters();
            for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
                if (!button->icon().name().isEmpty()) themed << button->objectName() + "/" + button->text();
            auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
            listed = list && test::runMainUntil([&] { return list->model()->rowCount(list->rootIndex()) >= 2; });
            dialog->grab();
            dialog->reject();
        });
        EXPECT_EQ(panel.runModal(), SavePanel::cancelResponse);
        watchdog.stop();
        EXPECT_FALSE(watchdog.hung()) << "the dialog read an icon of the theme: " << watchdog.blockedOn();
        EXPECT_TRUE(themed.isEmpty()) << "buttons with the theme's icons: " << themed.join(", ").toStdString();
        EXPECT_TRUE(!onFolder || listed) << "the folder and the application were listed";
        EXPECT_EQ(filters, panel.nameFilters);
    }
}

}  // namespace
}  // namespace platform
