#include "platform/ui/Menu.h"
#include "platform/ui/StatusItem.h"

#include "platform/testsupport/TempHome.h"

#include <QImage>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(StatusItemTests, LeftClickRunsTheHandlerAndOnlyTheRightClickHasAMenu) {
    StatusItem item;
    int clicks = 0;
    item.setLeftClickHandler([&] { ++clicks; });
    int builds = 0;
    QString language = "en";
    item.setMenuBuilder([&](Menu& menu) {
        ++builds;
        menu.addItem(language == "en" ? "Settings…" : "Einstellungen…", {}, "gearshape");
        menu.addSeparatorItem();
        menu.addItem(language == "en" ? "Quit" : "Beenden", {}, "power", {"q"});
    });

    Q_EMIT item.trayIcon()->activated(QSystemTrayIcon::Trigger);
    Q_EMIT item.trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    Q_EMIT item.trayIcon()->activated(QSystemTrayIcon::Context);
    Q_EMIT item.trayIcon()->activated(QSystemTrayIcon::MiddleClick);
    EXPECT_EQ(clicks, 1);

    // The menu is the tray's context menu, filled at once for a host that reads it without
    // opening it, with its symbols drawn only when it opens; it is rebuilt each time it is about
    // to open.
    ASSERT_NE(item.menu(), nullptr);
    EXPECT_EQ(item.trayIcon()->contextMenu(), item.menu());
    ASSERT_EQ(item.menu()->numberOfItems(), 3);
    EXPECT_EQ(item.menu()->item(0).symbol(), "gearshape");
    EXPECT_TRUE(item.menu()->item(0).action()->icon().isNull());
    language = "de";
    const int before = builds;
    Q_EMIT item.menu()->aboutToShow();
    EXPECT_EQ(builds, before + 1);
    ASSERT_EQ(item.menu()->numberOfItems(), 3);
    EXPECT_EQ(item.menu()->item(0).title(), "Einstellungen…");
    EXPECT_EQ(item.menu()->item(2).title(), "Beenden");
    EXPECT_FALSE(item.menu()->item(0).action()->icon().isNull());
    EXPECT_FALSE(item.menu()->item(2).action()->icon().isNull());

    item.setMenuBuilder({});
    EXPECT_EQ(item.menu(), nullptr);
    EXPECT_EQ(item.trayIcon()->contextMenu(), nullptr);
}

TEST(StatusItemTests, IconToolTipAndFallback) {
    StatusItem item;
    item.setToolTip("Lumbra");
    EXPECT_EQ(item.toolTip(), "Lumbra");

    // A missing image leaves no own icon, but the tray still gets something to show.
    EXPECT_FALSE(item.setIconFromFile(QString::fromStdString(test::tempHome()) + "/missing.png"));
    EXPECT_TRUE(item.icon().isNull());
    item.show();
    EXPECT_FALSE(item.trayIcon()->icon().isNull());

    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QString path = QString::fromStdString(test::tempHome()) + "/MenuBarAppIcon.png";
    ASSERT_TRUE(image.save(path));
    EXPECT_TRUE(item.setIconFromFile(path));
    EXPECT_FALSE(item.icon().isNull());
    item.hide();
    EXPECT_FALSE(item.isVisible());
}

}  // namespace
}  // namespace platform
