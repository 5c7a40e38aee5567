// The ways a person starts the rebuild of the recents index outside the menus all reach the
// delegate's one rebuild command, through what the launched delegate hands in and installs: the
// panel's Ctrl+R (the main-window controller's command) and the settings window's General page
// (the panel control), whose services are left empty as the settings window leaves them.

#include "app/shell/tests/ShellTestSupport.h"

#include "app/base/ThemeViewModel.h"
#include "app/settings/AppearanceTab.h"
#include "app/settings/SettingsServices.h"
#include "app/shell/MainWndController.h"
#include "app/viewmodel/RebuildIndexCommand.h"

#include "platform/basalt/Basalt.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/EventMonitor.h"

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using lumbra::Config;
using lumbra::test::LaunchRecorder;
using lumbra::test::RecordingAppDelegate;

class ShellWiringTests : public ::testing::Test {
protected:
    void SetUp() override {
        lumbra::test::resetShellSettings();
        Config::shared().preludePassed.setValue(true);
        Config::shared().skipReindexConfirm.setValue(true);
    }
    void TearDown() override {
        quit();
        Config::shared().skipReindexConfirm.setValue(false);
        basalt::Basalt::signals().setHook(nullptr);
    }
    // A launch of its own, as a process has one: an application object launches once.
    RecordingAppDelegate& launch() {
        quit();
        recorder.clear();
        app = std::make_unique<platform::Application>();
        delegate = std::make_unique<RecordingAppDelegate>(recorder);
        app->setDelegate(delegate.get());
        app->finishLaunching();
        platform::test::drainMainQueue();
        return *delegate;
    }
    void quit() {
        if (app) app->setDelegate(nullptr);
        delegate.reset();
        app.reset();
        platform::test::drainMainQueue();
    }

    platform::ScopedManualClock clock;
    LaunchRecorder recorder;
    std::unique_ptr<platform::Application> app;
    std::unique_ptr<RecordingAppDelegate> delegate;
};

TEST_F(ShellWiringTests, TheShortcutAndTheSettingsPageStartTheDelegatesRebuild) {
    struct Case {
        const char* what;
        std::function<void(RecordingAppDelegate&)> start;
    };
    const Case cases[] = {
        {"Ctrl+R in the shown panel",
         [](RecordingAppDelegate& d) {
             ASSERT_TRUE(d.mainWnddd().appShown());
             platform::Event key;
             key.modifierFlags = platform::KeyModifier::command;
             key.keyCode = 15;  // R
             EXPECT_EQ(d.mainWnddd().handleLocalKeyDown(key), platform::EventDisposition::swallow);
         }},
        {"the settings' rebuild button", [](RecordingAppDelegate&) { lumbra::SettingsServices{}.startManualRebuild(); }},
        {"the settings' automatic rebuild", [](RecordingAppDelegate&) { lumbra::SettingsServices{}.startAutoRebuild(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& d = launch();
        ASSERT_FALSE(d.rebuildIndex().rebuildInProgress());
        c.start(d);
        EXPECT_TRUE(d.rebuildIndex().rebuildInProgress());
        // The rebuild empties the delegate's caches and queues their re-index.
        platform::test::drainMainQueue();
        EXPECT_TRUE(recorder.contains("call: reindex"));
    }
}

// The Appearance page's Dark turned the panel dark and left the settings window, the onboarding,
// What's New, About and every question light. The theme is the colour scheme of every window:
// the settings window the person clicks in turns dark at once, and so does a question asked then;
// System gives the desktop's palette back.
TEST_F(ShellWiringTests, TheThemeIsEveryWindowsSchemeLiveAndSystemGivesTheDesktopsBack) {
    auto& d = launch();
    const QColor desktop = QApplication::palette().color(QPalette::Window);
    ASSERT_GE(desktop.lightness(), 128);  // the offscreen desktop is light
    d.openSettings(lumbra::PrefTab::appearanceTab);
    platform::test::drainMainQueue();
    lumbra::AppearanceTab* page = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        for (QWidget* child : top->findChildren<QWidget*>())  // the page is no QObject type of its own
            if (auto* found = dynamic_cast<lumbra::AppearanceTab*>(child)) page = found;
    }
    ASSERT_NE(page, nullptr);
    QWidget* settings = page->window();
    const auto click = [](QWidget* w) {
        const QPointF at(5, 5);
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        QCoreApplication::sendEvent(w, &release);
    };
    const auto question = [] {
        platform::Alert alert;
        alert.setMessageText(QStringLiteral("Rebuild the index?"));
        return alert.messageBox()->palette().color(QPalette::Window);
    };

    click(page->themeTiles()[0]);  // Dark
    QApplication::processEvents();  // the palette's change reaches the open windows
    EXPECT_LT(settings->palette().color(QPalette::Window).lightness(), 80);
    EXPECT_LT(page->palette().color(QPalette::Window).lightness(), 80);
    EXPECT_LT(question().lightness(), 80);
    EXPECT_GT(settings->palette().color(QPalette::WindowText).lightness(), 200);

    click(page->themeTiles()[2]);  // System
    QApplication::processEvents();
    EXPECT_EQ(settings->palette().color(QPalette::Window), desktop);
    EXPECT_EQ(question(), desktop);
    EXPECT_EQ(lumbra::ThemeViewModel::shared().colorTheme.get(), std::nullopt);
    settings->close();
}

}  // namespace
