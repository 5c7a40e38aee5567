// The settings window as a person reads it, in every language and with large fonts: every text of
// every page whole in the room it is shown in, every tab of the tool bar in reach on the bar and the
// chosen one shown selected. Before, the page was fixed at 500 px and the Shortcuts rows were
// one-line labels cut mid-word in German, Russian and Ukrainian, and in Russian the tab row did not
// fit: the Shortcuts tab stood behind the bar's "»", and chosen there no tab showed as selected.

#include "app/base/SettingsNotice.h"
#include "app/settings/PreferenceViewModel.h"
#include "app/settings/PreferencesView.h"
#include "app/settings/SettingsWindow.h"
#include "app/settings/tests/SettingsTestSupport.h"
#include "app/uicommon/AppLanguage.h"
#include "app/uicommon/ShownText.h"
#include "app/uicommon/tests/LargerFont.h"

#include "Pavane/foundation/Localization.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace {

using lumbra::PrefTab;

class SettingsTextTest : public ::testing::Test {
protected:
    void TearDown() override {
        keeper.reset();
        lumbra::AppLanguage::shared().set(std::nullopt);
        platform::test::drainMainQueue();
    }
    // A window of the test's own keeper, opened on the tab and fitted.
    lumbra::SettingsWindow* openWindow(PrefTab tab) {
        services.notice = &notice;
        keeper = std::make_unique<lumbra::SettingsWindowKeeper>();
        keeper->open(tab, services);
        platform::test::drainMainQueue();
        return keeper->window();
    }
    lumbra::SettingsNotice notice;
    lumbra::SettingsServices services;
    std::unique_ptr<lumbra::SettingsWindowKeeper> keeper;
};

TEST_F(SettingsTextTest, EveryPageIsWholeAndEveryTabInReachInEveryLanguage) {
    const PrefTab tabs[] = {PrefTab::viewTab, PrefTab::appearanceTab, PrefTab::watchListTab, PrefTab::ignoreListTab,
                            PrefTab::shortcutsTab};
    for (double fontScale : {1.0, 1.5}) {
        for (const std::string& code : lumbra::AppLanguage::supportedCodes()) {
            lumbra::test::LargerFont font(fontScale);
            lumbra::AppLanguage::shared().set(code);
            services.notice = &notice;
            keeper = std::make_unique<lumbra::SettingsWindowKeeper>();
            for (PrefTab tab : tabs) {
                SCOPED_TRACE(code + " ×" + std::to_string(fontScale) + " " + lumbra::toolbarItemIdentifier(tab));
                keeper->open(tab, services);
                platform::test::drainMainQueue();
                lumbra::SettingsWindow* window = keeper->window();
                ASSERT_TRUE(window);
                for (const std::string& cut : lumbra::textsCutShort(window)) ADD_FAILURE() << cut;
                for (const std::string& item : lumbra::toolbarItemsOutOfReach(window->toolbar()))
                    ADD_FAILURE() << "tab out of reach on the bar: " << item;
                const QString chosen = QString::fromStdString(lumbra::toolbarItemIdentifier(tab));
                for (QAction* item : window->toolbar()->actions()) {
                    if (item->objectName().isEmpty()) continue;
                    auto* button = qobject_cast<QToolButton*>(window->toolbar()->widgetForAction(item));
                    ASSERT_TRUE(button) << item->text().toStdString();
                    EXPECT_EQ(button->isChecked(), item->objectName() == chosen) << item->text().toStdString();
                }
            }
            keeper.reset();
            platform::test::drainMainQueue();
        }
    }
}

// The language switched while the window shows, as a person does on the General page: the window
// takes the width the new tab titles need and the page is whole in it.
TEST_F(SettingsTextTest, ALanguageSwitchedInTheOpenWindowKeepsEveryTabInReach) {
    lumbra::SettingsWindow* window = openWindow(PrefTab::shortcutsTab);
    ASSERT_TRUE(window);
    for (const char* code : {"ru", "uk", "de", "en"}) {
        SCOPED_TRACE(code);
        lumbra::AppLanguage::shared().set(std::string(code));
        platform::test::drainMainQueue();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        for (const std::string& item : lumbra::toolbarItemsOutOfReach(window->toolbar()))
            ADD_FAILURE() << "tab out of reach on the bar: " << item;
        for (const std::string& cut : lumbra::textsCutShort(window)) ADD_FAILURE() << cut;
        EXPECT_EQ(window->selectedItemIdentifier(), "lumbra.settings.tab.shortcuts");
    }
}

// A screen reader chooses a tab by toggling its button, which checks the button without
// triggering its action: the tab's page shows and its button alone is checked, as after a click.
// Before, the button showed checked over the page of the tab chosen before.
TEST_F(SettingsTextTest, ATabToggledByAScreenReaderShowsItsPage) {
    lumbra::SettingsWindow* window = openWindow(PrefTab::viewTab);
    ASSERT_TRUE(window);
    for (PrefTab tab : {PrefTab::shortcutsTab, PrefTab::appearanceTab, PrefTab::viewTab}) {
        const QString id = QString::fromStdString(lumbra::toolbarItemIdentifier(tab));
        SCOPED_TRACE(id.toStdString());
        QToolButton* button = nullptr;
        for (QAction* item : window->toolbar()->actions())
            if (item->objectName() == id) button = qobject_cast<QToolButton*>(window->toolbar()->widgetForAction(item));
        ASSERT_TRUE(button);
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(button);
        ASSERT_TRUE(reader && reader->actionInterface());
        reader->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        platform::test::drainMainQueue();
        EXPECT_EQ(keeper->viewModel()->activeTab.get(), tab);
        EXPECT_EQ(window->title(), "Lumbra " + pavane::localizedQString(lumbra::titleKey(tab)));
        EXPECT_EQ(window->selectedItemIdentifier(), id);
        EXPECT_TRUE(button->isChecked());
    }
}

}  // namespace
