/*
 * Keeps the list of mounted external volumes with the date each was first seen, and announces
 * changes as LBSignal::Volumes signals. A start scan fills the list from the mount monitor's
 * table; after that the monitor's events pass through handle(), which updates the list, the stored
 * dates and the signals. Both routes judge a mount by externalMountAt(), which needs the monitor
 * and the visibility rules in place. One lock guards the list and the rules, while the access
 * requester has none and belongs to the main queue.
 */
#include "app/sources/ExternalDrivesWatcher.h"

#include "app/base/LBSignal.h"

#include "platform/basalt/Basalt.h"
#include "platform/core/Clock.h"
#include "platform/core/PlatformPaths.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/UserDefaults.h"

#include <unistd.h>

namespace lumbra {

namespace {

// Strips trailing slashes so the path can equal a mount point: "/media/usb//" becomes
// "/media/usb", while "/" stays as it is.
std::string trimmedPath(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The stored dates, or none when the value is missing or not a map of dates.
std::optional<std::map<std::string, platform::Date>> readFirstSeen(platform::UserDefaults& d) {
    auto dict = d.dictionaryForKey(ExternalDrivesWatcher::firstSeenKey);
    if (!dict) return std::nullopt;
    std::map<std::string, platform::Date> out;
    for (const auto& [path, value] : *dict) {
        const auto* date = value.getIf<platform::Date>();
        // A single value that is not a date rejects the whole map, so callers get either a
        // complete map or none.
        if (!date) return std::nullopt;
        out.emplace(path, *date);
    }
    return out;
}

void writeFirstSeen(platform::UserDefaults& d, const std::map<std::string, platform::Date>& dates) {
    platform::DefaultsValue::Dictionary dict;
    for (const auto& [path, date] : dates) dict.emplace(path, platform::DefaultsValue(date));
    d.set(platform::DefaultsValue(std::move(dict)), ExternalDrivesWatcher::firstSeenKey);
}

}  // namespace

namespace {
// The shell's requester for the process's watcher, kept until that watcher is made.
struct SharedRequester {
    std::mutex mutex;
    std::function<void(const platform::URL&)> requester;
    // Set once shared() has made the watcher. Together with the stored requester it lets the two
    // calls come in either order: whichever runs second does the handing over.
    ExternalDrivesWatcher* watcher = nullptr;
};
SharedRequester& sharedRequester() {
    static auto* state = new SharedRequester;
    return *state;
}
}  // namespace

ExternalDrivesWatcher& ExternalDrivesWatcher::shared() {
    static auto* watcher = [] {
        auto* made = new ExternalDrivesWatcher(Options{});
        auto& state = sharedRequester();
        std::lock_guard lock(state.mutex);
        state.watcher = made;
        // The requester is read on the main queue only; handing it over there keeps it so.
        if (state.requester) {
            // The block reads the requester again when it runs, so one set in the meantime is the
            // one handed over.
            platform::DispatchQueue::main()->async([made] {
                auto& s = sharedRequester();
                std::lock_guard hold(s.mutex);
                made->setAccessRequester(s.requester);
            });
        }
        return made;
    }();
    return *watcher;
}

void ExternalDrivesWatcher::setSharedAccessRequester(std::function<void(const platform::URL&)> requester) {
    auto& state = sharedRequester();
    std::lock_guard lock(state.mutex);
    state.requester = std::move(requester);
    // Handed over directly on the caller's thread. As requester_ has no lock and is read on the
    // main queue, call this from there.
    if (state.watcher) state.watcher->setAccessRequester(state.requester);
}

ExternalDrivesWatcher::ExternalDrivesWatcher(Options options) : options_(std::move(options)) {
    std::weak_ptr<bool> alive = alive_;
    // The order matters: externalMountAt() reads the monitor's mounts and dereferences the
    // visibility rules, so both must exist before the scan.
    monitor_ = platform::MountMonitor::create(
        [this, alive](const platform::MountEvent& event) {
            if (alive.lock()) handle(event);
        },
        options_.mountInfoPath, options_.watchMounts);
    readVisibility();
    scanMountedVolumes();
}

ExternalDrivesWatcher::~ExternalDrivesWatcher() {
    // Expires the weak pointers first, so a monitor callback or queued main-queue block that
    // starts later finds the watcher gone and does nothing.
    alive_.reset();
    monitor_.reset();
}

std::vector<std::string> ExternalDrivesWatcher::roots() const {
    return options_.volumeRoots ? *options_.volumeRoots : platform::PlatformPaths::volumeRoots();
}

platform::UserDefaults& ExternalDrivesWatcher::defaults() const {
    return options_.defaults ? *options_.defaults : platform::UserDefaults::standard();
}

basalt::SignalsService& ExternalDrivesWatcher::signals() const {
    return options_.signals ? *options_.signals : basalt::Basalt::signals();
}

void ExternalDrivesWatcher::readVisibility() {
    // The rules are built before the lock is taken and then swapped in whole. A reader holding the
    // earlier pointer keeps a consistent set until it lets go.
    auto rules = std::make_shared<const platform::VisibleVolumeRules>(
        platform::VisibleVolumeRules::forRoots(roots(), options_.fstabPath));
    std::lock_guard lock(lock_);
    visibility_ = std::move(rules);
}

std::shared_ptr<const platform::VisibleVolumeRules> ExternalDrivesWatcher::visibility() const {
    std::lock_guard lock(lock_);
    return visibility_;
}

std::optional<platform::MountEntry> ExternalDrivesWatcher::externalMountAt(const std::string& path) const {
    // The root file system is ruled out first, whatever the volume roots are.
    if (path == "/" || !isVolumeRootPath(path, roots())) return std::nullopt;
    std::optional<platform::MountEntry> visible;
    for (auto& entry : monitor_->mounts())
        if (entry.mountPoint == path) visible = std::move(entry);  // the last mount there is the one seen
    if (!visible || !platform::isUserVisibleVolume(*visible, *visibility())) return std::nullopt;
    return visible;
}

bool ExternalDrivesWatcher::isExternalVolume(const platform::URL& url) const {
    return url.isFileURL() && externalMountAt(trimmedPath(url.path())).has_value();
}

bool ExternalDrivesWatcher::isVolumeRoot(const platform::URL& url) const {
    return url.isFileURL() && isVolumeRootPath(url.path(), roots()) && isExternalVolume(url);
}

std::vector<std::pair<platform::URL, platform::Date>> ExternalDrivesWatcher::mountedVolumeList() const {
    std::lock_guard lock(lock_);
    std::vector<std::pair<platform::URL, platform::Date>> out;
    out.reserve(mountedVolumes_.size());
    for (const auto& [path, date] : mountedVolumes_) out.emplace_back(platform::URL::fileURLWithPath(path, true), date);
    return out;
}

void ExternalDrivesWatcher::setAccessRequester(std::function<void(const platform::URL&)> requester) {
    requester_ = std::move(requester);
}

void ExternalDrivesWatcher::scanMountedVolumes() {
    // No access request during the start scan.
    for (const auto& entry : monitor_->mounts()) {
        // Mounts that do not count as external are skipped before firstSeenDate(), which would
        // otherwise store a date for them.
        if (!externalMountAt(entry.mountPoint)) continue;
        const auto date = firstSeenDate(entry.mountPoint);
        bool fresh = false;
        {
            std::lock_guard lock(lock_);
            // The second member is true only for a new key, so a volume already in the list gets
            // its date refreshed but no second signal.
            fresh = mountedVolumes_.insert_or_assign(entry.mountPoint, date).second;
        }
        if (fresh)
            signals().send(LBSignal::Volumes::Mounted{platform::URL::fileURLWithPath(entry.mountPoint, true), date});
    }
}

void ExternalDrivesWatcher::rescanMounts() { monitor_->rescan(); }

void ExternalDrivesWatcher::handle(const platform::MountEvent& event) {
    const std::string& path = event.entry.mountPoint;
    const auto url = platform::URL::fileURLWithPath(path, true);
    if (event.kind == platform::MountEvent::Kind::mounted) {
        // Must come before externalMountAt(), which judges the new mount by these rules.
        readVisibility();  // fstab may have been edited for this mount
        if (!externalMountAt(path)) return;
        const auto date = firstSeenDate(path);
        {
            std::lock_guard lock(lock_);
            mountedVolumes_.insert_or_assign(path, date);
        }
        // Sent after the lock is released, so a receiver that asks for mountedVolumeList() does
        // not meet a lock held here.
        signals().send(LBSignal::Volumes::Mounted{url, date});
        // The volume is listed and announced even when it cannot be read; the requester is then
        // asked for access. That runs on the main queue, where requester_ is read, and checks
        // again that the watcher still lives.
        if (::access(path.c_str(), R_OK) != 0) {
            std::weak_ptr<bool> alive = alive_;
            platform::DispatchQueue::main()->async([this, alive, url] {
                if (alive.lock() && requester_) requester_(url);
            });
        }
        return;
    }
    bool removed = false;
    {
        std::lock_guard lock(lock_);
        // The list itself decides whether an unmount is announced: a mount that was never in it
        // erases nothing and sends no signal.
        removed = mountedVolumes_.erase(path) > 0;
    }
    // Forgetting the date makes a later mount at this path count as new. A volume first seen on
    // Monday, unmounted, and mounted again on Wednesday gets Wednesday's date.
    forgetFirstSeen(path);
    if (removed) signals().send(LBSignal::Volumes::Unmounted{path});
}

platform::Date ExternalDrivesWatcher::firstSeenDate(const std::string& path) {
    auto dates = readFirstSeen(defaults()).value_or(std::map<std::string, platform::Date>{});
    // A stored date wins over the present time, so a volume that stays mounted across a restart
    // keeps its first date. Only a path without one causes a write.
    if (auto it = dates.find(path); it != dates.end()) return it->second;
    const auto now = platform::Clock::current().now();
    dates[path] = now;
    writeFirstSeen(defaults(), dates);
    return now;
}

void ExternalDrivesWatcher::forgetFirstSeen(const std::string& path) {
    auto dates = readFirstSeen(defaults());
    // Nothing is written when no date was stored for the path.
    if (!dates || dates->erase(path) == 0) return;
    writeFirstSeen(defaults(), *dates);
}

}  // namespace lumbra
