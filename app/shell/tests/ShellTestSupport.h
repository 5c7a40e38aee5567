#pragma once

// Shared pieces of the application-shell tests: a launch recorder that sees the shell's log lines
// and the delegate's calls into the other subsystems in one sequence, and settings reset to a
// known start.

#include "app/shell/AppDelegate.h"
#include "app/base/Config.h"
#include "app/viewmodel/Caches.h"
#include "app/pipeline/RecentsStore.h"
#include "app/viewmodel/MainViewModel.h"
#include "app/viewmodel/RecentsModel.h"
#include "app/startup/EngineServices.h"

#include "platform/core/Logger.h"

#include <mutex>
#include <string>
#include <vector>

namespace lumbra::test {

// Everything the launch did, in order: "log: <message>" for the lifecycle and recents loggers and
// "call: <name>" for the calls into other subsystems.
class LaunchRecorder {
public:
    LaunchRecorder() {
        previous_ = platform::Logger::setSink([this](const platform::LogEntry& entry) {
            if (entry.category != "lifecycle" && entry.category != "recents") return;
            std::lock_guard lock(mutex_);
            events_.push_back("log: " + entry.message);
        });
    }
    ~LaunchRecorder() { platform::Logger::setSink(previous_); }

    void call(const std::string& name) {
        std::lock_guard lock(mutex_);
        events_.push_back("call: " + name);
    }
    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    bool contains(const std::string& event) const {
        for (const auto& e : events())
            if (e == event) return true;
        return false;
    }
    // The position of the first event equal to `event`, or -1.
    int indexOf(const std::string& event) const {
        const auto all = events();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i] == event) return static_cast<int>(i);
        return -1;
    }
    // The main window's hides, in order: "hideMainWnd[<reason>]".
    std::vector<std::string> hides() const {
        std::vector<std::string> out;
        for (const auto& e : events())
            if (e.starts_with("log: hideMainWnd[")) out.push_back(e.substr(5));
        return out;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    platform::Logger::Sink previous_;
};

// The engine's services brought up as the process does, before anything that reaches them is made:
// a delegate's panel and menus use the process's.
struct EngineStarted {
    EngineStarted() { startEngineServices(); }
};

// Subsystems that start nothing (the engine's services are made, not started): the recents model is the fake's own, around its own list state
// and without a watcher (so it loads nothing), and the main window's model is the fake's own on
// it; the selection and the refresh gate stay the process's (they start nothing). The delegate
// destroys its windows before its subsystems.
class QuietSubsystems : private EngineStarted, public AppSubsystems {
public:
    RecentsModel& recentsModel() override { return recents_; }
    MainViewModel& mainViewModel() override { return main_; }
    // It started no query: none of the process's is stopped.
    void stopRecentsQueries() override {}
    // Kept for the test to call, as the drives watcher would.
    void setNewDriveRequester(std::function<void(const platform::URL&)> requester) override {
        newDriveRequester = std::move(requester);
    }

    std::function<void(const platform::URL&)> newDriveRequester;

private:
    RecentsStore store_{[] { return false; }};
    RecentsModel recents_{RecentsModel::WatcherFactory{}, &store_};
    MainViewModel main_{MainViewModel::Services{.recents = &recents_}};
};

// The subsystems of a launch, recorded, over the quiet ones. The caches are the fake's own, whose
// re-index is recorded; the file-activity store is the process's own, which belongs to no test's
// home, so its flush is only recorded.
class RecordingSubsystems : public QuietSubsystems {
public:
    explicit RecordingSubsystems(LaunchRecorder& recorder) : recorder_(recorder) {}

    Caches& caches() override { return caches_; }

    void createRecentsModel() override {
        recorder_.call("createRecentsModel");
        AppSubsystems::createRecentsModel();
    }
    void checkWhatsNew() override { recorder_.call("checkWhatsNew"); }
    void showWhatsNewManually() override { recorder_.call("showWhatsNewManually"); }
    void cancelThumbnailLoads() override {
        recorder_.call("cancelThumbnailLoads");
        AppSubsystems::cancelThumbnailLoads();
    }
    void stopRecentsQueries() override { recorder_.call("stopRecentsQueries"); }
    void stopSpotlightFixer() override {
        recorder_.call("stopSpotlightFixer");
        AppSubsystems::stopSpotlightFixer();
    }
    void flushFileActivity() override { recorder_.call("flushFileActivity"); }

private:
    LaunchRecorder& recorder_;
    Caches caches_{Caches::Services{[this] { recorder_.call("reindex"); }, {}}};
};

// An application delegate launched with the recording subsystems, on a desktop whose tray the
// probe tells (by default one with a tray).
class RecordingAppDelegate : public AppDelegate {
public:
    explicit RecordingAppDelegate(LaunchRecorder& recorder, TrayProbe trayAvailable = [] { return true; })
        : AppDelegate(std::make_unique<RecordingSubsystems>(recorder), std::move(trayAvailable)) {}

    RecordingSubsystems& subsystems() { return static_cast<RecordingSubsystems&>(AppDelegate::subsystems()); }
};

// The settings the shell reads, back at a fresh domain's values (the settings store lives for the
// whole test process).
inline void resetShellSettings() {
    Config& config = Config::shared();
    config.preludePassed.setValue(false);
    config.openMainWndOnStart.setValue(true);
    config.appIconLocation.setValue(AppIconLocation::trayAndDock);
    config.mainWndMode.setValue(MainWndMode::large);
}

}  // namespace lumbra::test
