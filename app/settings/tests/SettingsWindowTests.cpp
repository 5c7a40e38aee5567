/*
 * Checks the settings window through its real widgets: titles, toolbar, tab changes, fitted sizes,
 * language changes, and the rebuilds and store writes its pages start. Most tests open a window
 * through the keeper with services whose notice and rebuild counters belong to the fixture, act on
 * it, and drain the main queue before they read results that arrive through it. Tests about delays
 * put in a manual clock, so time passes just when they advance it. Config::shared() and
 * AppLanguage::shared() belong to the whole process, so a value changed there can reach the next
 * test.
 */
#include "app/base/LBSignal.h"
#include "app/settings/AppearanceTab.h"
#include "app/settings/GeneralTab.h"
#include "app/settings/PreferenceViewModel.h"
#include "app/settings/PreferencesView.h"
#include "app/settings/RecentsTimelineTrackpad.h"
#include "app/base/SettingsNotice.h"
#include "app/settings/SettingsWindow.h"
#include "app/settings/tests/SettingsTestSupport.h"
#include "app/uicommon/AppLanguage.h"

#include "Pavane/foundation/Localization.h"
#include "platform/basalt/Basalt.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/futures/Executor.h"
#include "platform/ui/SymbolIcons.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolBar>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
using lumbra::PrefTab;
using lumbra::SettingsNotice;
using lumbra::SettingsWindow;
using namespace lumbra::settingstest;

// The title is looked up at the time of the call, so it follows the language in effect when the
// check runs, not the one the window was opened in.
QString titleOf(PrefTab tab) { return "Lumbra " + pavane::localizedQString(lumbra::titleKey(tab)); }

// Items without an object name are left out, so counts and comparisons cover just the named items,
// in toolbar order.
QStringList toolbarLabels(const SettingsWindow& window) {
    QStringList out;
    for (QAction* item : window.toolbar()->actions())
        if (!item->objectName().isEmpty()) out << item->text();
    return out;
}

// ErrorPush signals sent on a signals service while the recorder lives.
struct ErrorPushes {
    // Without an argument the recorder listens on the process-wide service. The callback holds
    // this, so a recorder has to stay where it was built and must not be copied or moved.
    explicit ErrorPushes(basalt::SignalsService& signals = basalt::Basalt::signals()) {
        channel = signals.subscribeFor<lumbra::LBSignal::ErrorPush>();
        channel.onUpdate(platform::Executor::immediate(), [this](const lumbra::LBSignal::ErrorPush& e) { got.push_back(e); });
    }
    platform::Channel<lumbra::LBSignal::ErrorPush> channel;
    std::vector<lumbra::LBSignal::ErrorPush> got;
};

// Each test opens a window of its own (the keeper's), whose writes are told on its own notice.
class SettingsWindowTest : public ::testing::Test {
protected:
    // services gets a pointer to notice and lambdas that hold this, so a window or page that uses
    // it must be gone before the fixture is.
    void SetUp() override {
        services.notice = &notice;
        services.autoRebuild = [this] { ++autoRebuilds; };
        services.manualRebuild = [this] { ++manualRebuilds; };
    }
    void TearDown() override {
        // The window goes first, while the notice and the counters it reports to still exist. The
        // language is then reset for the next test, and the drain runs what both steps left on the
        // main queue before the fixture's members are destroyed.
        keeper.reset();
        lumbra::AppLanguage::shared().set(std::nullopt);
        platform::test::drainMainQueue();
    }
    SettingsNotice notice;
    lumbra::SettingsServices services;
    std::unique_ptr<lumbra::SettingsWindowKeeper> keeper = std::make_unique<lumbra::SettingsWindowKeeper>();
    // Counted apart, so a test can tell the delayed rebuild from the one the button starts.
    int autoRebuilds = 0, manualRebuilds = 0;
};

TEST_F(SettingsWindowTest, FirstOpeningShowsTheTabTitledSelectedAndFitted) {
    // The window is asked for supportTab but has to land on viewTab: the title and the selected
    // item are both checked against that tab.
    keeper->open(PrefTab::supportTab, services);
    SettingsWindow* window = keeper->window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), titleOf(PrefTab::viewTab));
    EXPECT_EQ(window->selectedItemIdentifier(), "lumbra.settings.tab.general");
    EXPECT_EQ(window->identifier(), "wnd_Preferences");
    EXPECT_EQ(window->level(), platform::WindowLevel::floating);
    EXPECT_FALSE(window->styleMask() & platform::WindowStyle::resizable);
    EXPECT_FALSE(window->styleMask() & platform::WindowStyle::miniaturizable);
    EXPECT_EQ(toolbarLabels(*window).size(), 5);
    // Sizes are read after the drain, so that fitting work queued by the opening is done. The
    // width must be exactly 500, while the height just has to exceed 50.
    platform::test::drainMainQueue();
    EXPECT_EQ(window->pageAreaSize().width(), 500);
    EXPECT_GT(window->pageAreaSize().height(), 50);
}

TEST_F(SettingsWindowTest, TheShortcutsTabShowsAKeyboardNotTheCommandKey) {
    keeper->open(PrefTab::viewTab, services);
    SettingsWindow* window = keeper->window();
    ASSERT_TRUE(window);
    // The item is found by its object name, because its text changes with the language.
    QAction* shortcuts = nullptr;
    for (QAction* item : window->toolbar()->actions())
        if (item->objectName() == "lumbra.settings.tab.shortcuts") shortcuts = item;
    ASSERT_TRUE(shortcuts);
    // The reference pictures use the window's own text colour and the same 22 by 22 size as the
    // shown icon. With another ink the same symbol would compare as different.
    const QColor ink = window->palette().color(QPalette::WindowText);
    auto picture = [](const QIcon& icon) { return icon.pixmap(22, 22).toImage(); };
    const QImage shown = picture(shortcuts->icon());
    EXPECT_EQ(shown, picture(platform::SymbolIcons::icon("keyboard", ink, 22)));
    // Equality alone would also hold if every symbol came out blank. The command picture has to
    // differ, which rules that case out.
    EXPECT_NE(shown, picture(platform::SymbolIcons::icon("command", ink, 22)));
}

TEST_F(SettingsWindowTest, AnotherTabRetitlesSelectsRefitsAndKeepsTheTopEdge) {
    keeper->open(PrefTab::viewTab, services);
    SettingsWindow* window = keeper->window();
    // The opening has to be finished before the window is moved, or its late work could shift the
    // top edge recorded below.
    platform::test::drainMainQueue();
    window->setFrameOrigin(QPoint(120, 140));
    // Just the top edge is recorded: a page of another height may move the bottom edge.
    const int top = window->frame().top();

    keeper->open(PrefTab::watchListTab, services);
    platform::test::drainMainQueue();
    EXPECT_EQ(window->title(), titleOf(PrefTab::watchListTab));
    EXPECT_EQ(window->selectedItemIdentifier(), "lumbra.settings.tab.locator");
    EXPECT_EQ(window->pageAreaSize(), QSize(500, 390));
    EXPECT_EQ(window->frame().top(), top);

    // No tab: the same window, same tab.
    keeper->open(std::nullopt, services);
    platform::test::drainMainQueue();
    EXPECT_EQ(keeper->window(), window);
    EXPECT_EQ(keeper->viewModel()->activeTab.get(), PrefTab::watchListTab);

    // A toolbar click.
    for (QAction* item : window->toolbar()->actions())
        if (item->objectName() == "lumbra.settings.tab.ignore") item->trigger();
    // trigger() emits the action's signal as a click does, so the change goes through the window's
    // own handling and on to the model. The test never sets activeTab itself.
    platform::test::drainMainQueue();
    EXPECT_EQ(keeper->viewModel()->activeTab.get(), PrefTab::ignoreListTab);
    EXPECT_EQ(window->title(), titleOf(PrefTab::ignoreListTab));
}

TEST_F(SettingsWindowTest, ATinyPageIsFittedTo500By420) {
    keeper->open(PrefTab::viewTab, services);
    SettingsWindow* window = keeper->window();
    platform::test::drainMainQueue();
    // A page that asks for nothing: its fitting size is below 50 in both directions.
    QWidget* page = window->content()->page();
    // The fixed size overrides what the page's content would ask for, so fitToContent() meets 20
    // by 30 and has to use 500 by 420 instead.
    page->setFixedSize(20, 30);
    window->fitToContent();
    EXPECT_EQ(window->pageAreaSize(), QSize(500, 420));
}

TEST_F(SettingsWindowTest, ALanguageChangeRetitlesEverythingAndKeepsTheSelection) {
    keeper->open(PrefTab::shortcutsTab, services);
    SettingsWindow* window = keeper->window();
    platform::test::drainMainQueue();
    // Taken before the change, so that each German label can be compared with the one it replaces.
    const QStringList english = toolbarLabels(*window);
    lumbra::AppLanguage::shared().set("de");
    platform::test::drainMainQueue();
    EXPECT_EQ(window->title(), "Lumbra " + pavane::localizedQString("settings_tab_shortcuts"));
    // The check above looks up both sides in the same way and would pass even with the text left
    // untranslated. The literal shows that German is really in effect.
    EXPECT_EQ(window->title(), QString::fromUtf8("Lumbra Tastenkürzel"));
    const QStringList german = toolbarLabels(*window);
    // This one must stop the test on failure, because the loop below indexes five entries.
    ASSERT_EQ(german.size(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_NE(german[i], english[i]) << i;
    // The selection is compared by identifier, which stays the same while the labels change.
    EXPECT_EQ(window->selectedItemIdentifier(), "lumbra.settings.tab.shortcuts");
}

TEST_F(SettingsWindowTest, EditModeEndsWhenTheWindowHides) {
    keeper->open(PrefTab::shortcutsTab, services);
    auto* model = keeper->viewModel();
    // Set straight on the model, with no click or key press, so that the closing below is what has
    // to end it.
    model->mainWndHKEditMode = true;
    keeper->window()->close();
    EXPECT_FALSE(model->mainWndHKEditMode.get());
    EXPECT_TRUE(keeper->window());  // closing only hides it
}

TEST_F(SettingsWindowTest, FiveSliderStepsStartOneRebuildASecondAfterTheLast) {
    // The manual clock is in place before the page is built, so the page's delay runs on test time
    // from the start.
    platform::ScopedManualClock clock;
    auto& config = lumbra::Config::shared();
    // 150 days is step 5 of the slider, so the first move, to step 4, is a real change.
    config.spotlightDaysAnal.setValue(150);
    platform::test::drainMainQueue();
    lumbra::GeneralTab page(config, services);
    QSlider* slider = page.trackpad()->slider();
    // Each step comes half a second after the one before, so the one-second wait starts again
    // before it can end. When the loop is done 2.5 seconds have passed and still no rebuild has
    // started.
    for (int step : {4, 3, 2, 1, 2}) {
        slider->setValue(step);
        platform::test::drainMainQueue();
        // The button is animated right after a step. Half a second after the last step it no
        // longer is, as the check below the loop shows.
        EXPECT_TRUE(page.animateButton());
        clock->advanceSeconds(0.5);
        platform::test::drainMainQueue();
    }
    EXPECT_EQ(config.spotlightDaysAnal.value(), 60);
    EXPECT_EQ(page.daysLabel()->text(), pavane::localizedQString("settings_general_days", std::nullopt, {int64_t{60}}));
    EXPECT_EQ(autoRebuilds, 0);
    EXPECT_FALSE(page.animateButton());
    // The last step was 0.5 seconds ago. Another 0.49 makes 0.99, just short of the second; 0.02
    // more makes 1.01, and the rebuild starts.
    clock->advanceSeconds(0.49);
    platform::test::drainMainQueue();
    EXPECT_EQ(autoRebuilds, 0);
    clock->advanceSeconds(0.02);
    platform::test::drainMainQueue();
    EXPECT_EQ(autoRebuilds, 1);
    // Five more seconds show that the wait fires once and does not repeat.
    clock->advanceSeconds(5);
    platform::test::drainMainQueue();
    EXPECT_EQ(autoRebuilds, 1);
    // The button calls the other service within the click, without the wait.
    page.rebuildButton()->click();
    EXPECT_EQ(manualRebuilds, 1);
}

// The window's debounce keeps the rebuild a page scheduled after the page is gone; a page built
// on its own takes its pending rebuild with it.
TEST_F(SettingsWindowTest, TheWindowsPendingRebuildOutlivesItsPageAndALonePagesDoesNot) {
    platform::ScopedManualClock clock;
    auto& config = lumbra::Config::shared();
    config.spotlightDaysAnal.setValue(150);
    keeper->open(PrefTab::viewTab, services);
    platform::test::drainMainQueue();
    auto* page = dynamic_cast<lumbra::GeneralTab*>(keeper->window()->content()->page());
    ASSERT_TRUE(page);
    // This schedules a rebuild through the window's debounce. The tab change that follows replaces
    // the page before the second is over.
    page->trackpad()->slider()->setValue(3);
    keeper->open(PrefTab::watchListTab, services);
    platform::test::drainMainQueue();
    EXPECT_NE(keeper->window()->content()->page(), page);
    clock->advanceSeconds(1.01);
    platform::test::drainMainQueue();
    EXPECT_EQ(autoRebuilds, 1);

    {
        // Leaving the block destroys this page right after it scheduled a rebuild. The count
        // therefore stays at 1, which is the window's rebuild from before.
        lumbra::GeneralTab lone(config, services);
        lone.trackpad()->slider()->setValue(4);
    }
    clock->advanceSeconds(2);
    platform::test::drainMainQueue();
    EXPECT_EQ(autoRebuilds, 1);
    // The slider of the lone page changed the shared value, so it is put back for later tests.
    config.spotlightDaysAnal.setValue(150);
    platform::test::drainMainQueue();
}

TEST_F(SettingsWindowTest, AnUnreadableDaysValueShowsAs150) {
    auto& config = lumbra::Config::shared();
    // NaN cannot be turned into a number of days, so the label and the slider both have to fall
    // back to the same value: 150 days, which is step 5.
    config.spotlightDaysAnal.setValue(std::nan(""));
    lumbra::GeneralTab page(config);
    EXPECT_EQ(page.daysLabel()->text(), pavane::localizedQString("settings_general_days", std::nullopt, {int64_t{150}}));
    EXPECT_EQ(page.trackpad()->slider()->value(), 5);
    config.spotlightDaysAnal.setValue(150);
}

// The reset button writes the store at once.
TEST_F(SettingsWindowTest, AResetOfTheConfirmationsIsOnDiskAtOnce) {
    platform::ScopedManualClock clock;
    StoreOnFile store;
    store.config->skipReindexConfirm.setValue(true);
    store.config->skipDeleteConfirm.setValue(true);
    // Both flags are on disk as true before the click, so the false values read back at the end
    // can come from nothing but the reset.
    ASSERT_TRUE(notice.commit(*store.config));
    lumbra::ResetConfirmationsButton button(*store.config, nullptr, notice);
    platform::test::drainMainQueue();
    EXPECT_TRUE(button.button()->isEnabled());
    button.button()->click();
    EXPECT_FALSE(button.button()->isEnabled());
    // The clock has not moved: only an immediate write can have put it there.
    platform::UserDefaults second(defaultsPath());
    EXPECT_EQ(second.objectForKey("skipReindexConfirm"), platform::DefaultsValue(false));
    EXPECT_EQ(second.objectForKey("skipDeleteConfirm"), platform::DefaultsValue(false));
}

// A window built on its own store, notice and signals service: a failed write from its page is
// reported there and shown atop the window, and the process's notice and signals never hear of it.
TEST_F(SettingsWindowTest, AWindowOnItsOwnServicesReportsThroughThem) {
    StoreOnFile store;
    basalt::SignalsService signals;
    SettingsNotice own(signals);
    lumbra::SettingsServices mine;
    // The store, the signals service and the notice are locals declared before the model and the
    // window, so they outlive both.
    mine.config = store.config.get();
    mine.notice = &own;
    mine.signals = &signals;
    // One flag that is set is enough to enable the reset button, which the test has to click.
    store.config->skipReindexConfirm.setValue(true);
    lumbra::PreferenceViewModel model(*store.config, [] { return platform::Result<void>(); }, false, own, signals);
    lumbra::SettingsWindow window(model, mine);
    auto* page = dynamic_cast<lumbra::GeneralTab*>(window.content()->page());
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->resetButton()->button()->isEnabled());

    const auto folder = fs::path(defaultsPath()).parent_path();
    const auto moved = folder.string() + ".away";
    // The folder is created if need be, since rename throws when its source is missing. A plain
    // file then takes the folder's name, so no path below it can be opened and the page's write
    // fails.
    fs::create_directories(folder);
    fs::rename(folder, moved);
    platform::test::writeFile(folder.string(), "in the way");
    // Both recorders subscribe before the click: the first to this window's service, the second to
    // the process-wide one.
    ErrorPushes toOwn(signals), process;
    page->resetButton()->button()->click();
    platform::test::drainMainQueue();
    EXPECT_EQ(toOwn.got.size(), 1u);
    EXPECT_TRUE(process.got.empty());
    ASSERT_TRUE(own.notice.get());
    EXPECT_EQ(own.notice.get()->kind, SettingsNotice::Kind::writeFailed);
    // isHidden() tells whether the bar itself was hidden, so the check does not depend on the
    // window being on screen.
    EXPECT_FALSE(window.noticeBar()->isHidden());
    EXPECT_FALSE(SettingsNotice::shared().notice.get());
    // The plain file has to go first, because a folder cannot be renamed onto it.
    fs::remove(folder);
    fs::rename(moved, folder);
}

}  // namespace

// The Appearance page in every language, as the settings window shows it: a row's label never
// runs into the card of its first tile, no tile is squeezed below its card and name, and a label
// that wraps has the height of its lines. Before, in German "Lumbra anzeigen in" kept its one line
// and the row took the room from the tiles: the first card ran under the label's end.
TEST_F(SettingsWindowTest, TheAppearanceLabelsNeverRunIntoTheirFirstCard) {
    for (const char* code : {"en", "de", "es", "ru", "uk"}) {
        SCOPED_TRACE(code);
        // The language is set before the page is opened, so the page is built in it and not
        // switched to it afterwards.
        lumbra::AppLanguage::shared().set(std::string(code));
        keeper->open(PrefTab::appearanceTab, services);
        platform::test::drainMainQueue();
        auto* page = dynamic_cast<lumbra::AppearanceTab*>(keeper->window()->content()->page());
        ASSERT_TRUE(page);
        // The label and the tiles may sit in different parents, so their rectangles are brought
        // into the page's coordinates before they are compared.
        const auto onPage = [&](QWidget* widget, const QRectF& rect) { return rect.translated(widget->mapTo(page, QPoint(0, 0))); };
        const std::pair<QLabel*, std::vector<lumbra::ChooseItem*>> rows[] = {{page->themeLabel(), page->themeTiles()},
                                                                            {page->iconLocationLabel(), page->iconTiles()}};
        for (const auto& [label, tiles] : rows) {
            SCOPED_TRACE(label->text().toStdString());
            ASSERT_FALSE(tiles.empty());
            const QRectF card = onPage(tiles.front(), tiles.front()->cardRect());
            EXPECT_FALSE(onPage(label, QRectF(label->rect())).intersects(card));
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "every line of the label shows";
            for (auto* tile : tiles) EXPECT_GE(tile->width(), tile->sizeHint().width()) << tile->accessibleName().toStdString();
        }
        // A new keeper makes the next round open a fresh window. The drain lets work queued by the
        // old one finish before the language changes.
        keeper = std::make_unique<lumbra::SettingsWindowKeeper>();
        platform::test::drainMainQueue();
    }
}
