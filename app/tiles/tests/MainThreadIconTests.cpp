// The tile menu's Open With rows and the path bar's crumbs read their icons off the main thread:
// building the menu and showing a crumb never open an icon file, so an icon that is no picture
// (a FIFO above all, which holds its reader) cannot stop the panel. A good icon still comes, a
// moment later; one whose name climbs out of the theme never does.

#include "app/tiles/FileTileCtxMenu.h"
#include "app/tiles/PathStackView.h"
#include "platform/testsupport/IconTestSupport.h"

#include "app/model/FileActivityStore.h"
#include "app/model/GroupOverrideStore.h"
#include "app/noise/FolderGroupingManager.h"
#include "app/viewmodel/Caches.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/files/Workspace.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"
#include "platform/ui/Menu.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using platform::test::BadFile;
using platform::URL;

lumbra::RecentFile fileRecord(const URL& url) {
    lumbra::RecentFile r;
    r.url = url;
    r.name = url.lastPathComponent();
    return r;
}

QColor middleColour(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

}  // namespace

// The menu made and popped up as the tile does it, Open With listing applications whose Icon= is
// a picture, a theme name, each kind of file that is no picture (as the file named and as the
// theme's file of the name), and a theme name climbing out of the theme's folder.
TEST(TileMenuIcons, OpenWithListsEveryApplicationAndNoIconBlocksTheMenu) {
    const platform::test::TestIconTheme theme;
    const std::string home = platform::test::tempHome();
    const URL file = URL::fileURLWithPath(platform::test::writeFile("Docs/a.txt", "x"), false);
    const std::string picture = home + "/art/green.png";
    std::filesystem::create_directories(home + "/art");
    ASSERT_TRUE(platform::test::filledImage(48, 48, Qt::green).save(QString::fromStdString(picture)));
    theme.addPicture("128x128/apps", "menu-good-app", Qt::blue);

    struct App {
        std::string name;
        std::string icon;
        bool getsIcon;
    };
    std::vector<App> apps;
    std::vector<std::string> fifos;
    for (const auto& bad : platform::test::makeBadIcons(home + "/art", theme, "menu-bad-app-", fifos)) {
        apps.push_back({std::string("File is ") + platform::test::nameOf(bad.kind), bad.path, false});
        apps.push_back({std::string("Theme file is ") + platform::test::nameOf(bad.kind), bad.themeName, false});
    }
    // The theme's file exists below the climb: a look-up that follows "../" finds it.
    apps.push_back({"Climbs out", "../apps/menu-good-app", false});
    // Last, so that the icons of the rows above were read before theirs arrive.
    apps.push_back({"Themed", "menu-good-app", true});
    apps.push_back({"Pictured", picture, true});

    std::vector<URL> entries;
    for (std::size_t i = 0; i < apps.size(); ++i)
        entries.push_back(URL::fileURLWithPath(
            platform::test::writeFile(".local/share/applications/lumbra-icon-" + std::to_string(i) + ".desktop",
                                      "[Desktop Entry]\nType=Application\nName=" + apps[i].name +
                                          "\nExec=true %f\nIcon=" + apps[i].icon + "\n"),
            false));
    // The rows as the desktop's workspace reads them from the entries.
    lumbra::Caches caches({.applicationsFor = [&](const URL&) {
        const auto& workspace = platform::Workspace::shared();
        std::vector<lumbra::OpenWithApp> rows;
        for (const URL& entry : entries) rows.push_back({entry, workspace.displayName(entry), workspace.iconName(entry)});
        return rows;
    }});
    lumbra::SelectionHolder holder;
    holder.setSelection({file});
    platform::UserDefaults defaults{home + "/menu-defaults.json"};
    lumbra::FileActivityStore activity{home + "/menu-activity.json"};
    lumbra::GroupOverrideStore overrides{defaults, activity};
    lumbra::FolderGroupingManager grouping{defaults, overrides};
    lumbra::CtxMenuHooks hooks;
    hooks.holder = &holder;
    hooks.caches = &caches;
    hooks.actions.groupOverrides = &overrides;
    hooks.actions.grouping = &grouping;
    hooks.displayed = [&] { return std::vector<URL>{file}; };
    hooks.hasProgram = [](const std::string&) { return false; };

    QWidget panel;
    panel.resize(400, 400);
    panel.show();
    QApplication::setActiveWindow(&panel);
    platform::test::FifoWatchdog watchdog(fifos);
    platform::Menu menu;
    lumbra::FileTileCtxMenu(fileRecord(file), hooks).populate(menu);
    // Down to Open With (Show in File Manager, Properties, Rename, Open With) and into it.
    QStringList listed;
    platform::DispatchQueue::main()->async([&] {
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right})
            QTest::keyClick(panel.windowHandle(), key);
        if (auto* openWith = qobject_cast<QMenu*>(QApplication::activePopupWidget()); openWith && openWith != &menu)
            for (QAction* action : openWith->actions()) listed << action->text();
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    menu.popUp(panel.mapToGlobal(QPoint(10, 10)));
    watchdog.stop();
    EXPECT_FALSE(watchdog.hung()) << "making the menu blocked on an icon: " << watchdog.blockedOn();
    for (const App& app : apps) EXPECT_TRUE(listed.contains(QString::fromStdString(app.name))) << app.name;

    // The rows' icons, as they are once read.
    QMenu* openWith = nullptr;
    for (QAction* action : menu.actions())
        if (action->menu() && action->menu()->actions().size() > static_cast<qsizetype>(apps.size())) openWith = action->menu();
    ASSERT_TRUE(openWith);
    auto rowIcon = [&](const std::string& name) {
        for (QAction* action : openWith->actions())
            if (action->text() == QString::fromStdString(name)) return action->icon();
        return QIcon();
    };
    ASSERT_TRUE(platform::test::runMainUntil([&] { return !rowIcon("Themed").isNull() && !rowIcon("Pictured").isNull(); }))
        << "the good icons come";
    platform::test::drainMainQueue();
    auto colourOf = [](const QIcon& icon) {
        const QImage image = icon.pixmap(17, 17).toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    };
    EXPECT_EQ(colourOf(rowIcon("Themed")), QColor(Qt::blue));
    EXPECT_EQ(colourOf(rowIcon("Pictured")), QColor(Qt::green));
    for (const App& app : apps) {
        if (!app.getsIcon) {
            EXPECT_TRUE(rowIcon(app.name).isNull()) << app.name;
        }
    }
}

// A crumb whose type's theme file is a FIFO shows the type's glyph at once and its row never
// blocks; a crumb whose type's theme file is a picture shows the glyph, then the picture once read.
TEST(PathBarIcons, ACrumbShowsItsTypesIconWithoutReadingOnTheMainThread) {
    const platform::test::TestIconTheme theme;
    // Types no other test asks for: their icons are made once per process.
    platform::test::makeBadFile(theme.file("128x128/mimetypes", "text-vcard"), BadFile::fifo);
    theme.addPicture("128x128/mimetypes", "application-gpx+xml", Qt::blue);
    const URL card = URL::fileURLWithPath(platform::test::writeFile("Docs/card.vcf", "BEGIN:VCARD\n"), false);
    const URL track = URL::fileURLWithPath(platform::test::writeFile("Docs/track.gpx", "<gpx/>\n"), false);

    lumbra::SelectionHolder holder;
    std::vector<URL> displayed = {card, track};
    lumbra::PathStackView bar(holder, [&] { return displayed; }, {});
    auto iconOf = [&](const URL& url) -> QWidget* {
        for (auto* crumb : bar.findChildren<QWidget*>())
            if (crumb->toolTip() == QString::fromStdString(url.path()))
                if (auto* icon = crumb->findChild<QWidget*>(QStringLiteral("BreadcrumbIcon"))) return icon;
        return nullptr;
    };

    platform::test::FifoWatchdog watchdog({theme.file("128x128/mimetypes", "text-vcard")});
    holder.setSelection({card});
    bar.refresh();
    platform::test::drainMainQueue();
    watchdog.stop();
    EXPECT_FALSE(watchdog.hung()) << "the crumb's icon blocked the main thread: " << watchdog.blockedOn();
    ASSERT_TRUE(iconOf(card));

    holder.setSelection({track});
    bar.refresh();
    platform::test::drainMainQueue();
    QWidget* trackIcon = iconOf(track);
    ASSERT_TRUE(trackIcon);
    EXPECT_TRUE(platform::test::runMainUntil([&] {
        const QColor shown = middleColour(trackIcon);
        return shown.blue() > 200 && shown.red() < 50 && shown.green() < 50;
    })) << "the theme's picture follows the glyph";
}
