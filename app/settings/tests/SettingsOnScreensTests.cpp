// The settings window on small screens and at large scale factors, in every language and with
// texts longer than any translation has today: the window lies in its screen's available area,
// every control of every page is whole in view or brought whole into view by scrolling the page,
// every tab is on the bar, and the window's own report says so. Before, the window took the size
// of its page whatever the screen: on 1024 x 768 at 2 (512 x 384 device-independent pixels) the
// General page ran past the bottom of the screen with its last rows, out of reach.

#include "app/base/SettingsNotice.h"
#include "app/settings/PreferencesView.h"
#include "app/settings/SettingsWindow.h"
#include "app/uicommon/AppLanguage.h"
#include "app/uicommon/ShownText.h"
#include "app/uicommon/tests/LongerTexts.h"
#include "app/uicommon/tests/SmallScreens.h"

#include "Divodizara/core/Logger.h"
#include "Pavane/foundation/Localization.h"
#include "platform/core/Logger.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QToolBar>

#include <memory>

namespace {

using lumbra::PrefTab;

QString rectText(const QRect& r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

// The nearest scroll area `widget` lies in, or none.
const QAbstractScrollArea* scrolledBy(const QWidget* widget) {
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(w)) return area;
    return nullptr;
}

// What a person works in a page: buttons, check boxes, drop-downs, fields and sliders.
bool isControl(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSlider*>(w);
}

// Scrolls `area` to `widget`: whether it is then whole in the area's viewport.
bool wholeOnceScrolledTo(QScrollArea* area, QWidget* widget) {
    area->ensureWidgetVisible(widget, 0, 0);
    const QRect shown(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
    return area->viewport()->rect().contains(shown);
}

class SettingsOnScreens : public ::testing::Test {
protected:
    void TearDown() override {
        keeper.reset();
        pavane::setForceCurrentLocale(std::nullopt);
        platform::test::drainMainQueue();
    }
    lumbra::SettingsNotice notice;
    lumbra::SettingsServices services;
    std::unique_ptr<lumbra::SettingsWindowKeeper> keeper;
};

TEST_F(SettingsOnScreens, EveryPageIsInReachOnEveryScreenAtEveryScaleInEveryLanguage) {
    if (lumbra::test::runInChildOnScreens(lumbra::test::smallScreens)) return;
    const auto screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), std::size(lumbra::test::smallScreens)) << "the platform's screens are the table's";
    lumbra::test::LongerTexts longer;
    std::vector<std::string> languages = lumbra::AppLanguage::supportedCodes();
    languages.push_back(lumbra::test::LongerTexts::code);
    const PrefTab tabs[] = {PrefTab::viewTab, PrefTab::appearanceTab, PrefTab::watchListTab, PrefTab::ignoreListTab,
                            PrefTab::shortcutsTab};
    platform::ScopedLogCapture log;
    divodizara::BasicLogger::setPublicReleaseLogging(true);
    for (const std::string& code : languages) {
        pavane::setForceCurrentLocale(code);
        services.notice = &notice;
        keeper = std::make_unique<lumbra::SettingsWindowKeeper>();
        for (QScreen* screen : screens) {
            const QRect area = screen->availableGeometry();
            for (PrefTab tab : tabs) {
                const std::string page = lumbra::toolbarItemIdentifier(tab);
                SCOPED_TRACE(code + " " + screen->name().toStdString() + " " + page);
                keeper->open(tab, services);
                platform::test::drainMainQueue();
                lumbra::SettingsWindow* window = keeper->window();
                ASSERT_TRUE(window);
                // Where a person left it on this screen, then fitted to the page as a change of tab does.
                window->setFrameOrigin(area.topLeft() + QPoint(area.width() / 8, area.height() / 8));
                QCoreApplication::processEvents();
                log.clear();
                window->fitToContent();
                platform::test::drainMainQueue();
                QCoreApplication::processEvents();
                platform::test::drainMainQueue();

                EXPECT_TRUE(area.contains(window->frame()))
                    << "window at " << rectText(window->frame()).toStdString() << " on " << rectText(area).toStdString();
                EXPECT_TRUE(log.contains(page + " " + std::to_string(window->width()) + "x" +
                                         std::to_string(window->height()) + ": every text whole, every tab on the bar"))
                    << "the window's report: " << [&] {
                           std::string all;
                           for (const std::string& m : log.messages()) all += m + "\n";
                           return all;
                       }();
                for (const std::string& cut : lumbra::textsCutShort(window)) ADD_FAILURE() << cut;

                // Every control of the page whole in view once the page is scrolled to it.
                QScrollArea* pageArea = window->pageArea();
                for (QWidget* w : window->content()->page()->findChildren<QWidget*>()) {
                    if (!isControl(w) || !w->isVisibleTo(window) || scrolledBy(w) != pageArea) continue;
                    EXPECT_TRUE(wholeOnceScrolledTo(pageArea, w))
                        << w->metaObject()->className() << " \"" << w->objectName().toStdString() << "\" of "
                        << rectText(QRect(w->mapTo(window->content(), QPoint(0, 0)), w->size())).toStdString()
                        << " out of reach in a page area of " << rectText(pageArea->viewport()->rect()).toStdString();
                }
                // Every tab on the bar, and whole in view once the bar is scrolled to it.
                for (const std::string& item : lumbra::toolbarItemsOutOfReach(window->toolbar()))
                    ADD_FAILURE() << "tab out of reach on the bar: " << item;
                for (QAction* item : window->toolbar()->actions()) {
                    if (item->objectName().isEmpty()) continue;
                    QWidget* button = window->toolbar()->widgetForAction(item);
                    ASSERT_TRUE(button && button->isVisible()) << item->text().toStdString();
                    EXPECT_TRUE(wholeOnceScrolledTo(window->tabsArea(), button)) << item->text().toStdString();
                }
            }
        }
        keeper.reset();
        platform::test::drainMainQueue();
    }
    divodizara::BasicLogger::setPublicReleaseLogging(false);
}

}  // namespace
