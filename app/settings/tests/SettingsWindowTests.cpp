#include "app/settings/GeneralTab.h"
#include "app/settings/PreferenceViewModel.h"
#include "app/settings/PreferencesView.h"
#include "app/settings/RecentsTimelineTrackpad.h"
#include "app/settings/SettingsNotice.h"
#include "app/settings/SettingsWindow.h"
#include "app/shell/AppCommands.h"
#include "app/shell/ReplaceMenus.h"
#include "app/uicommon/AppLanguage.h"

#include "Pavane/foundation/Localization.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QToolBar>

namespace {

using lumbra::PrefTab;
using lumbra::SettingsWindow;

QString titleOf(PrefTab tab) { return "Lumbra " + pavane::localizedQString(lumbra::titleKey(tab)); }

QStringList toolbarLabels(const SettingsWindow& window) {
    QStringList out;
    for (QAction* item : window.toolbar()->actions())
        if (!item->objectName().isEmpty()) out << item->text();
    return out;
}

class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        lumbra::SettingsNotice::shared().resetForTesting();
        lumbra::resetSettingsWindowForTesting();
        services.autoRebuild = [this] { ++autoRebuilds; };
        services.manualRebuild = [this] { ++manualRebuilds; };
    }
    void TearDown() override {
        lumbra::resetSettingsWindowForTesting();
        lumbra::AppLanguage::shared().set(std::nullopt);
        platform::test::drainMainQueue();
    }
    lumbra::SettingsServices services;
    int autoRebuilds = 0, manualRebuilds = 0;
};

TEST_F(SettingsWindowTest, FirstOpeningShowsTheTabTitledSelectedAndFitted) {
    lumbra::openSettingsWindow(PrefTab::supportTab);
    SettingsWindow* window = lumbra::settingsWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), titleOf(PrefTab::viewTab));
    EXPECT_EQ(window->selectedItemIdentifier(), "lumbra.settings.tab.general");
    EXPECT_EQ(window->identifier(), "wnd_Preferences");
    EXPECT_EQ(window->level(), platform::WindowLevel::floating);
    EXPECT_FALSE(window->styleMask() & platform::WindowStyle::resizable);
    EXPECT_FALSE(window->styleMask() & platform::WindowStyle::miniaturizable);
    EXPECT_EQ(toolbarLabels(*window).size(), 5);
    platform::test::drainMainQueue();
    EXPECT_EQ(window->pageAreaSize().width(), 500);
    EXPECT_GT(window->pageAreaSize().height(), 50);
}

TEST_F(SettingsWindowTest, TheWindowCarriesTheApplicationsMenuBarAboveItsToolbar) {
    int settingsTab = -1;
    lumbra::AppCommands commands{{.openSettings = [&](int tab) { settingsTab = tab; }}};
    services.menuBar = [&commands] { return new lumbra::ReplaceMenus(commands); };
    lumbra::openSettingsWindow(PrefTab::viewTab, services);
    SettingsWindow* window = lumbra::settingsWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->menuBar());
    platform::test::drainMainQueue();
    ASSERT_EQ(window->menuBar()->actions().size(), 2);
    EXPECT_EQ(window->menuBar()->actions()[1]->text(), pavane::localizedQString("menu_help"));
    EXPECT_LT(window->menuBar()->mapTo(window, QPoint()).y(), window->toolbar()->mapTo(window, QPoint()).y());
    // The page keeps its fitted height under the bar.
    EXPECT_GE(window->height(), window->menuBar()->height() + window->toolbar()->height() + window->pageAreaSize().height());
    window->menuBar()->actions()[0]->menu()->actions()[3]->trigger();
    EXPECT_EQ(settingsTab, 0);
}

TEST_F(SettingsWindowTest, AnotherTabRetitlesSelectsRefitsAndKeepsTheTopEdge) {
    lumbra::openSettingsWindow(PrefTab::viewTab);
    SettingsWindow* window = lumbra::settingsWindow();
    platform::test::drainMainQueue();
    window->setFrameOrigin(QPoint(120, 140));
    const int top = window->frame().top();

    lumbra::openSettingsWindow(PrefTab::watchListTab);
    platform::test::drainMainQueue();
    EXPECT_EQ(window->title(), titleOf(PrefTab::watchListTab));
    EXPECT_EQ(window->selectedItemIdentifier(), "lumbra.settings.tab.locator");
    EXPECT_EQ(window->pageAreaSize(), QSize(500, 390));
    EXPECT_EQ(window->frame().top(), top);

    // No tab: the same window, same tab.
    lumbra::openSettingsWindow();
    platform::test::drainMainQueue();
    EXPECT_EQ(lumbra::settingsWindow(), window);
    EXPECT_EQ(lumbra::settingsViewModel()->activeTab.get(), PrefTab::watchListTab);

    // A toolbar click.
    for (QAction* item : window->toolbar()->actions())
        if (item->objectName() == "lumbra.settings.tab.ignore") item->trigger();
    platform::test::drainMainQueue();
    EXPECT_EQ(lumbra::settingsViewModel()->activeTab.get(), PrefTab::ignoreListTab);
    EXPECT_EQ(window->title(), titleOf(PrefTab::ignoreListTab));
}

TEST_F(SettingsWindowTest, ATinyPageIsFittedTo500By420) {
    lumbra::openSettingsWindow(PrefTab::viewTab);
    SettingsWindow* window = lumbra::settingsWindow();
    platform::test::drainMainQueue();
    // A page that asks for nothing: its fitting size is below 50 in both directions.
    QWidget* page = window->content()->page();
    page->setFixedSize(20, 30);
    window->fitToContent();
    EXPECT_EQ(window->pageAreaSize(), QSize(500, 420));
}

TEST_F(SettingsWindowTest, ALanguageChangeRetitlesEverythingAndKeepsTheSelection) {
    lumbra::openSettingsWindow(PrefTab::shortcutsTab);
    SettingsWindow* window = lumbra::settingsWindow();
    platform::test::drainMainQueue();
    const QStringList english = toolbarLabels(*window);
    lumbra::AppLanguage::shared().set("de");
    platform::test::drainMainQueue();
    EXPECT_EQ(window->title(), "Lumbra " + pavane::localizedQString("settings_tab_shortcuts"));
    EXPECT_EQ(window->title(), QString::fromUtf8("Lumbra Tastenkürzel"));
    const QStringList german = toolbarLabels(*window);
    ASSERT_EQ(german.size(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_NE(german[i], english[i]) << i;
    EXPECT_EQ(window->selectedItemIdentifier(), "lumbra.settings.tab.shortcuts");
}

TEST_F(SettingsWindowTest, EditModeEndsWhenTheWindowHides) {
    lumbra::openSettingsWindow(PrefTab::shortcutsTab);
    auto* model = lumbra::settingsViewModel();
    model->mainWndHKEditMode = true;
    lumbra::settingsWindow()->close();
    EXPECT_FALSE(model->mainWndHKEditMode.get());
    EXPECT_TRUE(lumbra::settingsWindow());  // closing only hides it
}

TEST_F(SettingsWindowTest, FiveSliderStepsStartOneRebuildASecondAfterTheLast) {
    platform::ScopedManualClock clock;
    auto& config = lumbra::Config::shared();
    config.spotlightDaysAnal.setValue(150);
    platform::test::drainMainQueue();
    lumbra::GeneralTab page(config, services);
    QSlider* slider = page.trackpad()->slider();
    for (int step : {4, 3, 2, 1, 2}) {
        slider->setValue(step);
        platform::test::drainMainQueue();
        EXPECT_TRUE(page.animateButton());
        clock->advanceSeconds(0.5);
        platform::test::drainMainQueue();
    }
    EXPECT_EQ(config.spotlightDaysAnal.value(), 60);
    EXPECT_EQ(page.daysLabel()->text(), pavane::localizedQString("settings_general_days", std::nullopt, {int64_t{60}}));
    EXPECT_EQ(autoRebuilds, 0);
    EXPECT_FALSE(page.animateButton());
    clock->advanceSeconds(0.49);
    platform::test::drainMainQueue();
    EXPECT_EQ(autoRebuilds, 0);
    clock->advanceSeconds(0.02);
    platform::test::drainMainQueue();
    EXPECT_EQ(autoRebuilds, 1);
    clock->advanceSeconds(5);
    platform::test::drainMainQueue();
    EXPECT_EQ(autoRebuilds, 1);
    page.rebuildButton()->click();
    EXPECT_EQ(manualRebuilds, 1);
}

// The window's debounce keeps the rebuild a page scheduled after the page is gone; a page built
// on its own takes its pending rebuild with it.
TEST_F(SettingsWindowTest, TheWindowsPendingRebuildOutlivesItsPageAndALonePagesDoesNot) {
    platform::ScopedManualClock clock;
    auto& config = lumbra::Config::shared();
    config.spotlightDaysAnal.setValue(150);
    lumbra::openSettingsWindow(PrefTab::viewTab, services);
    platform::test::drainMainQueue();
    auto* page = dynamic_cast<lumbra::GeneralTab*>(lumbra::settingsWindow()->content()->page());
    ASSERT_TRUE(page);
    page->trackpad()->slider()->setValue(3);
    lumbra::openSettingsWindow(PrefTab::watchListTab);
    platform::test::drainMainQueue();
    EXPECT_NE(lumbra::settingsWindow()->content()->page(), page);
    clock->advanceSeconds(1.01);
    platform::test::drainMainQueue();
    EXPECT_EQ(autoRebuilds, 1);

    {
        lumbra::GeneralTab lone(config, services);
        lone.trackpad()->slider()->setValue(4);
    }
    clock->advanceSeconds(2);
    platform::test::drainMainQueue();
    EXPECT_EQ(autoRebuilds, 1);
    config.spotlightDaysAnal.setValue(150);
    platform::test::drainMainQueue();
}

TEST_F(SettingsWindowTest, AnUnreadableDaysValueShowsAs150) {
    auto& config = lumbra::Config::shared();
    config.spotlightDaysAnal.setValue(std::nan(""));
    lumbra::GeneralTab page(config);
    EXPECT_EQ(page.daysLabel()->text(), pavane::localizedQString("settings_general_days", std::nullopt, {int64_t{150}}));
    EXPECT_EQ(page.trackpad()->slider()->value(), 5);
    config.spotlightDaysAnal.setValue(150);
}

}  // namespace
