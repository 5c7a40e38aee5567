#pragma once

// The mounted external volumes, each with the date the application first saw it mounted, and a
// signal for every mount and unmount.
//
//   auto& drives = ExternalDrivesWatcher::shared();
//   for (auto& [url, firstSeen] : drives.mountedVolumeList()) ...
//   if (drives.isVolumeRoot(url)) ...
//
// An external volume is a mount a file manager would list (platform::isUserVisibleVolume): a
// local, non-system file system at a volume root plus one component (see VolumePaths.h), under
// /media/$USER/ or /run/media/$USER/ unless /etc/fstab marks it x-gvfs-hide, under /mnt/ only when
// fstab marks it x-gvfs-show; never "/" or a network share. The table comes from
// /proc/self/mountinfo (MountMonitor); fstab is read at the start and at each mount event.
//
// - Creating the watcher records every external volume mounted now and sends
//   LBSignal::Volumes::Mounted for each; later mounts and unmounts send Mounted and Unmounted.
// - First-seen dates live in the user defaults under "volumeFirstSeen_v1" (path -> date), so a
//   volume that stays mounted keeps its date across restarts; an unmount seen by the application
//   forgets it. A stored value of another shape reads as empty and is replaced at the next write.
// - When a newly mounted volume cannot be read, the access requester (set by the shell, which
//   asks only while the main window is shown) is called on the main queue.
//
// Threads: created on any thread (the start scan runs there); mount events are handled on the main
// thread; mountedVolumeList(), isVolumeRoot() and isExternalVolume() from any thread (the volume
// map is under a lock; signals are sent after it is released). Lifetime: shared() is made on first
// use and never freed; a watcher made for a test stops watching when destroyed.

#include "app/model/MountedVolumes.h"
#include "app/sources/VolumePaths.h"

#include "platform/core/Date.h"
#include "platform/core/URL.h"
#include "platform/files/MountMonitor.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace basalt {
class SignalsService;
}
namespace platform {
class UserDefaults;
}

namespace lumbra {

class ExternalDrivesWatcher : public MountedVolumes {
public:
    static constexpr const char* firstSeenKey = "volumeFirstSeen_v1";

    struct Options {
        std::string mountInfoPath = platform::MountMonitor::defaultPath;
        bool watchMounts = true;  // false: only rescanMounts() notices changes
        std::optional<std::vector<std::string>> volumeRoots;  // none: PlatformPaths::volumeRoots()
        std::string fstabPath = "/etc/fstab";
        platform::UserDefaults* defaults = nullptr;  // none: the standard user defaults
        basalt::SignalsService* signals = nullptr;   // none: Basalt's process-wide service
    };

    // Made on first use with the real mount table, never freed.
    static ExternalDrivesWatcher& shared();

    explicit ExternalDrivesWatcher(Options options);
    ~ExternalDrivesWatcher() override;
    ExternalDrivesWatcher(const ExternalDrivesWatcher&) = delete;
    ExternalDrivesWatcher& operator=(const ExternalDrivesWatcher&) = delete;

    // Each recorded volume (as a folder URL) with its first-seen date, in path order.
    std::vector<std::pair<platform::URL, platform::Date>> mountedVolumeList() const override;
    // The URL names the root of a mounted external volume (not something inside one, not a
    // volume root folder such as /media/ann/ itself).
    bool isVolumeRoot(const platform::URL& url) const;
    // The URL is a volume root path on which an external volume is mounted now.
    bool isExternalVolume(const platform::URL& url) const;

    // Called on the main queue with the URL of a new volume the application may not read.
    void setAccessRequester(std::function<void(const platform::URL&)> requester);
    // The requester of the process's watcher, whether or not it has been made yet: the shell sets
    // it at launch without making the watcher, whose start scan must come after the recents
    // pipeline listens for mounts. Main thread.
    static void setSharedAccessRequester(std::function<void(const platform::URL&)> requester);

    // Reads the mount table now and handles what changed (main thread; tests use it with a
    // fixture file, where the kernel raises no change).
    void rescanMounts();

private:
    std::vector<std::string> roots() const;
    void readVisibility();
    std::shared_ptr<const platform::VisibleVolumeRules> visibility() const;
    std::optional<platform::MountEntry> externalMountAt(const std::string& path) const;
    void scanMountedVolumes();
    void handle(const platform::MountEvent& event);
    platform::Date firstSeenDate(const std::string& path);
    void forgetFirstSeen(const std::string& path);
    platform::UserDefaults& defaults() const;
    basalt::SignalsService& signals() const;

    Options options_;
    std::unique_ptr<platform::MountMonitor> monitor_;
    mutable std::mutex lock_;
    std::map<std::string, platform::Date> mountedVolumes_;
    std::shared_ptr<const platform::VisibleVolumeRules> visibility_;  // under lock_
    std::function<void(const platform::URL&)> requester_;  // main thread
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumbra
