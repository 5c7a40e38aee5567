/*
 * Checks the Shortcuts and Appearance pages against the model, the stored values and the code that
 * obeys the keys they describe. The tests click caps, tiles and the switch, then compare what the
 * widgets show with the config, the file on disk and the calls recorded by the fixtures'
 * callbacks. The Shortcuts fixture has a store of its own and a registration callback that can be
 * told to refuse; the Appearance tests use the shared Config and put back what they change. Where
 * a page hears of a change through the main queue, the queue is drained before the page is read.
 */
#include "app/settings/AppearanceTab.h"
#include "app/settings/KeyCaps.h"
#include "app/settings/PreferenceViewModel.h"
#include "app/settings/SettingsListCommands.h"
#include "app/base/SettingsNotice.h"
#include "app/settings/ShortcutsTab.h"
#include "app/settings/tests/SettingsTestSupport.h"
#include "app/tiles/DragOutActions.h"
#include "app/uicommon/AppLanguage.h"

#include "app/mainwindow/BlinkingControlBg.h"
#include "app/mainwindow/MainWndBlock.h"

#include "Pavane/foundation/Localization.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/GlobalHotKey.h"
#include "platform/ui/SwitchControl.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <map>

namespace {

using lumbra::KeyCombo;
using namespace lumbra::settingstest;

// Both events are sent straight to the widget, so a child lying at (5, 5) is not hit in its place.
// sendEvent() returns after the handlers have run, so their direct effects can be checked at once.
// The release reports no button as held, as Qt does when the last one goes up.
void clickOn(QWidget* w) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

class ShortcutsPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        services.notice = &notice;
        // Takes the place of the question to the user: each request is counted, and the action
        // runs only while confirm is true.
        services.confirm = [this](const lumbra::ConfirmKeys&, std::function<void()> yes) {
            ++asked;
            if (confirm) yes();
        };
    }

    lumbra::SettingsNotice notice;
    lumbra::SettingsServices services;

    StoreOnFile store;
    int registrations = 0, asked = 0;
    bool confirm = true;
    std::optional<platform::Error> refuse;
    // The model is declared last because its initializers use the store and the notice, and its
    // callback uses the counters and refuse. Being last, it is also destroyed first.
    lumbra::PreferenceViewModel model{*store.config,
                                      [this]() -> platform::Result<void> {
                                          ++registrations;
                                          // A refusal also puts another combo, key 3, into the
                                          // config. A page that then shows F has read the stored
                                          // shortcut and not the one that was just tried.
                                          if (refuse) {
                                              store.config->setHotkeyOpenAppCombo(KeyCombo{3, 0x300});
                                              return *refuse;
                                          }
                                          return {};
                                      },
                                      false, notice};
};

TEST_F(ShortcutsPageTest, CapsShowTheComboAndClicksToggleEditMode) {
    // Set before the page is built, so the first checks cover what a page shows from the start.
    // The later change to key 10 covers updates.
    model.toogleMainWndHotkey = KeyCombo{49, KeyCombo::commandKey};
    lumbra::ShortcutsTab page(model, nullptr, services);
    page.show();
    EXPECT_EQ(page.keyCap()->shownText(), "SPACE");
    // Shift, Control, Command, Option: only Command is lit.
    std::vector<bool> lit;
    for (auto* cap : page.modifierCaps()) lit.push_back(cap->checked());
    EXPECT_EQ(lit, (std::vector<bool>{false, false, true, false}));
    // The combo's command key is read out as Super, in line with the caps, which name the keys of
    // this keyboard.
    EXPECT_EQ(page.capsArea()->accessibleName(), "Super Space");
    // Caps name the keys of this keyboard: no glyphs of the other system's modifier keys.
    for (auto key : {lumbra::KeyboardKey::shift, lumbra::KeyboardKey::ctrl, lumbra::KeyboardKey::option, lumbra::KeyboardKey::cmd})
        for (const char* glyph : {"\u2318", "\u2303", "\u2325"})
            EXPECT_FALSE(lumbra::symbol(key).contains(QString::fromUtf8(glyph))) << lumbra::label(key).toStdString();

    // Key 10 without modifiers has no name to show, so the cap has to say ERROR. The page hears of
    // the change through the main queue.
    model.toogleMainWndHotkey = KeyCombo{10, 0};
    platform::test::drainMainQueue();
    EXPECT_EQ(page.keyCap()->shownText(), "ERROR");

    // The caps switch edit mode on, off and on again. The last click, on the page itself, has to
    // end it.
    clickOn(page.capsArea());
    EXPECT_TRUE(model.mainWndHKEditMode.get());
    clickOn(page.capsArea());
    EXPECT_FALSE(model.mainWndHKEditMode.get());
    clickOn(page.capsArea());
    clickOn(&page);  // the background
    EXPECT_FALSE(model.mainWndHKEditMode.get());
}

TEST_F(ShortcutsPageTest, ResetAsksLeavesEditModeAndRegistersTheDefaultOnlyOnTheFirstButton) {
    model.storeAndRegister(KeyCombo{0, KeyCombo::controlKey});
    // The setup line above goes through storeAndRegister(), so the count is cleared to leave just
    // the registrations the reset makes.
    registrations = 0;
    lumbra::ShortcutsTab page(model, nullptr, services);
    model.mainWndHKEditMode = true;
    // The first round declines. Edit mode has to end all the same, while the shortcut stays as it
    // was and nothing is registered.
    confirm = false;
    page.resetToDefault();
    EXPECT_FALSE(model.mainWndHKEditMode.get());
    EXPECT_EQ(model.toogleMainWndHotkey.get(), (KeyCombo{0, KeyCombo::controlKey}));
    EXPECT_EQ(registrations, 0);
    confirm = true;
    page.resetToDefault();
    EXPECT_EQ(model.storedHotkey(), KeyCombo::defaultCombo());
    EXPECT_EQ(registrations, 1);
    // Two resets, two questions: the declined one counts as well, which shows that it did reach
    // the question.
    EXPECT_EQ(asked, 2);
}

TEST_F(ShortcutsPageTest, ARefusedShortcutIsExplainedUnderTheCaps) {
    lumbra::ShortcutsTab page(model, nullptr, services);
    // Set after the page is built, so the refusal first shows its effect on the key press below.
    refuse = platform::Error(std::string(platform::HotKeyError::domain), platform::HotKeyError::taken, "taken");
    model.activeTab = lumbra::PrefTab::shortcutsTab;
    model.mainWndHKEditMode = true;
    // Key 0 with Control and Option is the combo being tried. The model hands it to the
    // registration callback, which refuses and leaves key 3 in the config, so the cap has to read
    // F.
    model.handleKeyDown(keyDown(0, Qt::ControlModifier | Qt::AltModifier));
    platform::test::drainMainQueue();
    EXPECT_EQ(page.keyCap()->shownText(), "F");  // the shortcut still in effect
    EXPECT_FALSE(page.failureLabel()->text().isEmpty());
    EXPECT_FALSE(page.failureLabel()->isHidden());
}

TEST_F(ShortcutsPageTest, OneCharacterCapsAreFiftyWideAndNamesBottomLeft) {
    // The 85 passed in gives way to a width of 50 when the text is a single character. The name
    // "space" and the empty text both keep 85, and the height is 45 in all three cases.
    lumbra::ButtnCustom one("f", false, 85);
    EXPECT_EQ(one.size(), QSize(50, 45));
    EXPECT_EQ(one.shownText(), "F");
    lumbra::ButtnCustom name("space", true, 85);
    EXPECT_EQ(name.size(), QSize(85, 45));
    lumbra::ButtnCustom empty("", false, 85);
    EXPECT_EQ(empty.size(), QSize(85, 45));
    // Blue is checked just for the cap with no text.
    EXPECT_EQ(empty.background()->targetColor(), lumbra::BlinkingControlBg::blue());
}

// The reference rows of the Shortcuts page as a person reads them (the key caps, then the text)
// against what a drag out of Lumbra offers and what a drop onto a folder tile does with that key
// held and without it, in every language. Before, the page said Ctrl held while dragging moves
// instead of copying: a drag out with Ctrl offers copy only, and a drop with Ctrl copies.
TEST_F(ShortcutsPageTest, TheDragRowsNameTheKeysTheDragAndTheDropObey) {
    // Caps are recognised by their accessible names, so these must stay the same in each language.
    // A cap with another name is not collected, and the check for exactly one key then fails.
    const std::map<QString, Qt::KeyboardModifier> capKeys{
        {"shift", Qt::ShiftModifier}, {"ctrl", Qt::ControlModifier}, {"alt", Qt::AltModifier}, {"super", Qt::MetaModifier}};
    for (const std::string& code : lumbra::AppLanguage::supportedCodes()) {
        SCOPED_TRACE(code);
        // The texts below and the page have to come from the same language, so it is set before
        // either is made.
        lumbra::AppLanguage::shared().set(code);
        const QString moveText = pavane::localizedQString("settings_shortcuts_hold_to_move");
        const QString copyText = pavane::localizedQString("settings_shortcuts_hold_to_copy");
        // A lookup that hands back its own key would still match the page, which does the same
        // lookup. These two checks make sure a real text is there.
        ASSERT_NE(moveText, "settings_shortcuts_hold_to_move");
        ASSERT_NE(copyText, "settings_shortcuts_hold_to_copy");
        lumbra::ShortcutsTab page(model, nullptr, services);
        // Each row of the reference grid: its keys cell, then its text.
        std::map<QString, std::vector<Qt::KeyboardModifier>> keysByText;
        for (auto* grid : page.findChildren<QGridLayout*>()) {
            for (int row = 0; row < grid->rowCount(); ++row) {
                QLayoutItem* keys = grid->itemAtPosition(row, 0);
                QLayoutItem* text = grid->itemAtPosition(row, 1);
                auto* label = text ? qobject_cast<QLabel*>(text->widget()) : nullptr;
                // An empty cell gives a null item, and a cell that holds a layout has no widget.
                // Such rows, and rows whose second cell is not a label, are passed over.
                if (!keys || !keys->widget() || !label) continue;
                for (auto* cap : keys->widget()->findChildren<lumbra::OrangeBtn*>())
                    if (capKeys.count(cap->accessibleName())) keysByText[label->text()].push_back(capKeys.at(cap->accessibleName()));
            }
        }
        // "Hold when you start dragging a file out to move it": with its key alone the target may
        // move the file; without it the drag offers a copy only.
        ASSERT_EQ(keysByText[moveText].size(), 1u) << "one key for the drag out";
        const Qt::KeyboardModifier moveKey = keysByText[moveText].front();
        EXPECT_EQ(lumbra::dragOutActions(moveKey).preferred, Qt::MoveAction);
        EXPECT_TRUE(lumbra::dragOutActions(moveKey).offered & Qt::MoveAction);
        // The whole set is compared here, not one bit as above, so an extra action offered without
        // the key would fail the test.
        EXPECT_EQ(lumbra::dragOutActions(Qt::NoModifier).offered, Qt::DropActions(Qt::CopyAction));
        // "Hold when you drop files onto a folder tile to copy them": copied with it, moved without.
        ASSERT_EQ(keysByText[copyText].size(), 1u) << "one key for the drop";
        const Qt::KeyboardModifier copyKey = keysByText[copyText].front();
        EXPECT_TRUE(lumbra::folderDropCopies(copyKey));
        EXPECT_FALSE(lumbra::folderDropCopies(Qt::NoModifier));
        EXPECT_FALSE(lumbra::folderDropCopies(moveKey)) << "the drag-out key does not turn the drop into a copy";
    }
    lumbra::AppLanguage::shared().set(std::nullopt);
}

class AppearancePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        services.notice = &notice;
        // Each choice is recorded, even a repeated one, but the config is written only when the
        // value really changes.
        services.setIconLocation = [this](lumbra::AppIconLocation l) {
            set.push_back(l);
            if (l != lumbra::Config::shared().appIconLocation.value()) lumbra::Config::shared().appIconLocation.setValue(l);
        };
    }
    lumbra::SettingsNotice notice;
    lumbra::SettingsServices services;
    std::vector<lumbra::AppIconLocation> set;
};

TEST_F(AppearancePageTest, DefaultsTilesAndTheSwitch) {
    auto& config = lumbra::Config::shared();
    lumbra::AppearanceTab page(config, services);
    // One entry for each tile, in order, so a check shows both which tile is chosen and that no
    // other is.
    auto chosen = [](const std::vector<lumbra::ChooseItem*>& tiles) {
        std::vector<bool> out;
        for (auto* t : tiles) out.push_back(t->isChoosen());
        return out;
    };
    EXPECT_EQ(chosen(page.themeTiles()), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(chosen(page.iconTiles()), (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(page.transparencySwitch()->isChecked());
    EXPECT_FALSE(lumbra::ChooseItem::picture("AppearanceDark", {71, 45}).isNull());

    // The first theme tile is dark. The config and the tiles are read right after the click,
    // without a drain, so both have to change within it.
    clickOn(page.themeTiles()[0]);
    EXPECT_EQ(config.appearance.value(), lumbra::Appearance::dark);
    EXPECT_EQ(chosen(page.themeTiles()), (std::vector<bool>{true, false, false}));
    // On disk at once (what the end-to-end check kills the process for).
    platform::UserDefaults second(platform::UserDefaults::standardFilePath());
    // Dark is stored as the integer 0. The second UserDefaults has to find it in the file.
    EXPECT_EQ(second.objectForKey("appearance"), platform::DefaultsValue(int64_t{0}));

    // The third tile is already the chosen one, and clicking it is still reported: set ends up
    // with trayAndDock and then dock. Only the second click changes the config.
    clickOn(page.iconTiles()[2]);
    clickOn(page.iconTiles()[1]);
    EXPECT_EQ(set, (std::vector<lumbra::AppIconLocation>{lumbra::AppIconLocation::trayAndDock, lumbra::AppIconLocation::dock}));
    platform::test::drainMainQueue();
    EXPECT_EQ(chosen(page.iconTiles()), (std::vector<bool>{false, true, false}));

    page.transparencySwitch()->click();
    EXPECT_FALSE(lumbra::AppearanceTab::storedReduceTransparency());
    EXPECT_FALSE(platform::Appearance::shared().reduceTransparency());
    // The shared settings go back to the defaults checked at the top of this test: the switch on,
    // the system theme, and the icon in tray and Dock.
    page.transparencySwitch()->click();
    config.appearance.setValue(lumbra::Appearance::system);
    config.appIconLocation.setValue(lumbra::AppIconLocation::trayAndDock);
    platform::test::drainMainQueue();
}

// With the desktop's high contrast on, the user's switch turned off must not make the panel
// translucent: before the mend the switch wrote its value into the desktop's option too.
TEST_F(AppearancePageTest, TheSwitchLeavesTheDesktopsContrastAlone) {
    // The test has its own defaults file and its own Appearance, so neither the process's stored
    // switch nor its appearance is touched.
    platform::UserDefaults defaults(platform::test::tempHome() + "/contrast-defaults.json");
    platform::Appearance desktop(false);
    // In the desktop portal's settings a contrast of 1 means that higher contrast is preferred,
    // and 0 that there is no preference.
    desktop.applyPortalSetting(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("contrast"), QVariant(1u));
    ASSERT_TRUE(desktop.reduceTransparency());
    services.defaults = &defaults;
    services.appearance = &desktop;
    lumbra::AppearanceTab page(lumbra::Config::shared(), services);
    // The block reads the same Appearance and defaults that the page writes through, so it shows
    // the combined effect. It is declared after them and so is destroyed first.
    lumbra::MainWndBlock block(nullptr, desktop, defaults);

    struct Step {
        bool contrast;
        bool solid;
    };
    ASSERT_TRUE(page.transparencySwitch()->isChecked());
    page.transparencySwitch()->click();  // off
    EXPECT_EQ(defaults.objectForKey("reduceTransparency"), platform::DefaultsValue(false));
    // With the switch off, the block has to follow the desktop alone: contrast 1 gives a solid
    // panel, contrast 0 a translucent one.
    for (const Step& step : {Step{true, true}, Step{false, false}}) {
        SCOPED_TRACE(step.contrast);
        desktop.applyPortalSetting(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("contrast"),
                                   QVariant(step.contrast ? 1u : 0u));
        // Had the switch written into the desktop's option, this value would no longer match the
        // contrast that was just set.
        EXPECT_EQ(desktop.reduceTransparency(), step.contrast);
        EXPECT_EQ(block.showsSolidColor(), step.solid);
    }
    page.transparencySwitch()->click();  // on again: solid whatever the desktop says
    // The contrast is still 0 from the last step, so the solid colour below can come only from the
    // switch.
    EXPECT_FALSE(desktop.reduceTransparency());
    EXPECT_TRUE(block.showsSolidColor());
}

}  // namespace
