// The ways a person starts the rebuild of the recents index outside the menus all reach the
// delegate's one rebuild command, through what the launched delegate hands in and installs: the
// panel's Ctrl+R (the main-window controller's command) and the settings window's General page
// (the panel control), whose services are left empty as the settings window leaves them.

#include "app/shell/tests/ShellTestSupport.h"

#include "app/settings/SettingsServices.h"
#include "app/shell/MainWndController.h"
#include "app/viewmodel/RebuildIndexCommand.h"

#include "platform/basalt/Basalt.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/ui/Application.h"
#include "platform/ui/EventMonitor.h"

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

}  // namespace
