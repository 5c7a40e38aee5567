// The panel on small screens and at large scale factors: in both modes, in every language, the
// panel lies in its screen's available area, and every filter button, the mode picker, the search
// field and the first column of tiles are whole on it. Before, the panel was 1210 wide whatever
// the screen: at 1.5 on a 1600 x 900 screen (1067 x 600 device-independent pixels) it stood 143 px
// past the left edge with its first tiles and its "All Recents" button, and its bottom past the
// bottom.
//
// The screens are real ones of Qt's offscreen platform, with the scale factor a desktop's setting
// gives them: a platform's screens are set as it starts, so the checks run in a child process of
// this suite started on the table of screens below.

#include "app/base/MainWndMode.h"
#include "app/base/ThemeViewModel.h"
#include "app/grid/LBCollectionView.h"
#include "app/mainwindow/FileFilterPanel.h"
#include "app/mainwindow/FilterButton.h"
#include "app/mainwindow/MainView.h"
#include "app/mainwindow/SearchFieldView.h"
#include "app/mainwindow/WindowModePicker.h"
#include "app/mainwindow/tests/PanelViewFixture.h"
#include "app/uicommon/AppLanguage.h"
#include "app/uicommon/ShownText.h"

#include "platform/testsupport/TempHome.h"
#include "platform/testsupport/WaitScale.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using lumbra::MainWndMode;
using platform::URL;

constexpr const char* childMarker = "LUMBRA_PANEL_SCREENS_CHILD";

struct ScreenSize {
    int width, height;
};
constexpr ScreenSize screenSizes[] = {{1024, 768}, {1366, 768}, {1600, 900}, {1920, 1080}};
constexpr double scales[] = {1.0, 1.25, 1.5, 2.0};

// The platform's screens, side by side: each size at each scale (the logical DPI a scale factor
// gives, over the base of 96).
QByteArray screensConfiguration() {
    QJsonArray screens;
    int x = 0;
    for (const ScreenSize& size : screenSizes) {
        for (double scale : scales) {
            screens.append(QJsonObject{{"name", QStringLiteral("%1x%2@%3").arg(size.width).arg(size.height).arg(scale)},
                                       {"x", x},
                                       {"y", 0},
                                       {"width", size.width},
                                       {"height", size.height},
                                       {"logicalDpi", 96 * scale},
                                       {"logicalBaseDpi", 96},
                                       {"dpr", 1}});
            x += size.width;
        }
    }
    return QJsonDocument(QJsonObject{{"screens", screens}}).toJson();
}

// The widget's rectangle in global coordinates.
QRect globalRect(const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

using PanelOnScreens = lumbra::test::PanelViewFixture;

TEST_F(PanelOnScreens, ThePanelAndEveryControlAreWholeOnEveryScreenAtEveryScale) {
    if (!std::getenv(childMarker)) {
        // The suite itself: the same test again in a process on the table of screens.
        const std::string config = platform::test::writeFile("panel-screens.json", screensConfiguration().toStdString());
        QProcess child;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", QStringLiteral("offscreen:configfile=") + QString::fromStdString(config));
        env.insert(childMarker, "1");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=PanelOnScreens.ThePanelAndEveryControlAreWholeOnEveryScreenAtEveryScale")});
        ASSERT_TRUE(child.waitForFinished(platform::test::scaledMs(180000))) << child.readAll().toStdString();
        // The start of its report: a failure repeats on every screen.
        const std::string output = child.readAll().left(30000).toStdString();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
        EXPECT_EQ(child.exitCode(), 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
        return;
    }

    const auto screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), std::size(screenSizes) * std::size(scales)) << "the platform's screens are the table's";
    std::vector<URL> files;
    for (int i = 0; i < 40; ++i) files.push_back(URL::fileURLWithPath("/home/u/Pictures/picture " + std::to_string(i) + ".png"));
    recents.setRecentsDisplayed(files);
    platform::test::drainMainQueue();

    for (const std::string& code : lumbra::AppLanguage::supportedCodes()) {
        lumbra::AppLanguage::shared().set(code);
        platform::test::drainMainQueue();
        platform::Panel panel(QSize(lumbra::MainView::panelWidth, 475));
        auto* view = new lumbra::MainView(services(), lumbra::ThemeViewModel::shared());
        panel.setContentView(view);
        lumbra::RecentsWndView& recentsView = *view->recentsView();
        for (int index = 0; index < int(screens.size()); ++index) {
            QScreen* screen = screens[index];
            const QRect area = screen->availableGeometry();
            // The screen's own pixels: the area in device-independent ones is rounded.
            const ScreenSize native = screenSizes[std::size_t(index) / std::size(scales)];
            for (MainWndMode mode : {MainWndMode::compact, MainWndMode::large}) {
                SCOPED_TRACE(code + " " + screen->name().toStdString() + (mode == MainWndMode::large ? " large" : " compact"));
                panel.setVisible(false);
                model.wndDisplayMode.set(mode);
                // Where the application puts it: 130 below the top of the screen's area, centred.
                panel.placeOnScreen(130, platform::VAlign::top, 0, platform::HAlign::center, true, screen);
                panel.setVisible(true);
                platform::test::drainMainQueue();
                QCoreApplication::processEvents();

                const QRect frame = panel.frame();
                EXPECT_TRUE(area.contains(frame)) << "panel at " << frame.x() << "," << frame.y() << " " << frame.width()
                                                  << "x" << frame.height() << " on " << area.width() << "x" << area.height();
                // In the screen's own pixels too (the right and bottom edges from the screen's corner).
                const QPoint fromCorner = frame.topLeft() - screen->geometry().topLeft();
                EXPECT_LE(std::lround((fromCorner.x() + frame.width()) * screen->devicePixelRatio()), native.width) << "past the edge";
                EXPECT_LE(std::lround((fromCorner.y() + frame.height()) * screen->devicePixelRatio()), native.height) << "past the edge";
                EXPECT_GE(frame.width(), std::min(lumbra::MainView::panelWidth, area.width() - 1));
                EXPECT_GE(frame.height(), std::min(lumbra::MainView::blockHeight(mode), area.height()));
                // The mode's height and the top bar's lines past the first, or what the screen has.
                const int wanted = view->panelHeight(mode, frame.width());
                if (wanted < area.height())
                    EXPECT_EQ(frame.height(), wanted);
                else
                    EXPECT_GE(frame.height(), area.height() - 1);

                // Every control of the top bar whole on the panel, none over another.
                std::vector<std::pair<std::string, QWidget*>> controls;
                for (auto kind : lumbra::allFileFilterModes)
                    controls.emplace_back(std::string(lumbra::rawValue(kind)), recentsView.filterPanel()->button(kind));
                controls.emplace_back("time scope", recentsView.filterPanel()->chevron());
                controls.emplace_back("mode picker", recentsView.modePicker());
                controls.emplace_back("search field", recentsView.searchField());
                for (std::size_t i = 0; i < controls.size(); ++i) {
                    const auto& [name, control] = controls[i];
                    const QRect rect = globalRect(control);
                    EXPECT_TRUE(control->isVisible()) << name;
                    EXPECT_TRUE(frame.contains(rect)) << name << " at " << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
                    EXPECT_EQ(lumbra::visibleRoom(control), control->rect()) << name << " cut by the bar";
                    EXPECT_GE(control->width(), control->sizeHint().width()) << name << " narrower than its text";
                    for (std::size_t j = i + 1; j < controls.size(); ++j)
                        EXPECT_FALSE(rect.intersects(globalRect(controls[j].second))) << name << " over " << controls[j].first;
                }

                // The first tile whole on the grid, and so the first column.
                platform::CollectionView* grid = recentsView.grid()->collectionView();
                const QWidget* first = grid->cellForIndex(0);
                ASSERT_TRUE(first);
                EXPECT_EQ(lumbra::visibleRoom(first), first->rect()) << "the first tile cut";
                EXPECT_TRUE(frame.contains(globalRect(first)));
                EXPECT_GE(grid->collectionLayout().columns(), 1);
            }
        }
        panel.setVisible(false);
    }
    lumbra::AppLanguage::shared().set(std::nullopt);
    platform::test::drainMainQueue();
}

}  // namespace
