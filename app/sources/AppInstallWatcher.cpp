/*
 * Keeps an inventory of the installed applications, meaning desktop entries and AppImages, and
 * signals when one appears or goes. A first scan on the utility queue is compared on the main
 * thread with the list saved in the defaults. After that, file events are turned into unit changes
 * on the stream's queue, and only those changes reach the main thread, which updates the inventory
 * and sends the signals. The main thread's steps therefore look at no application files. The
 * shared state is held weakly by the queued blocks, so work that arrives after the watcher is gone
 * does nothing.
 */
#include "app/sources/AppInstallWatcher.h"

#include "app/base/LBSignal.h"
#include "app/base/StartedInstance.h"

#include "Divodizara/core/Logger.h"

#include "platform/basalt/Basalt.h"
#include "platform/core/PlatformPaths.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/files/Workspace.h"
#include "platform/foundation/UserDefaults.h"

#include <dirent.h>
#include <sys/stat.h>

#include <mutex>

namespace lumbra {

namespace {

// The suffix must be passed in lower case, since only the tail of the string is folded. A string
// no longer than the suffix doesn't match: "a.desktop" is an entry name, a bare ".desktop" is not.
bool endsWithAnyCase(std::string_view s, std::string_view lowerSuffix) {
    if (s.size() <= lowerSuffix.size()) return false;
    const auto tail = s.substr(s.size() - lowerSuffix.size());
    // The cast matters for non-ASCII names: where char is signed their bytes are negative, and
    // tolower is undefined for such values.
    for (size_t i = 0; i < lowerSuffix.size(); ++i)
        if (char(std::tolower(static_cast<unsigned char>(tail[i]))) != lowerSuffix[i]) return false;
    return true;
}

bool isAppImageName(std::string_view name) {
    return AppInstallWatcher::applicationKind(name) == AppInstallWatcher::ApplicationKind::appImage;
}

bool isDesktopEntryName(std::string_view name) {
    return AppInstallWatcher::applicationKind(name) == AppInstallWatcher::ApplicationKind::desktopEntry;
}

// An empty optional means the folder could not be opened, for example because it doesn't exist; an
// empty vector means it was read and holds nothing. Names come in directory order, which is not
// sorted.
std::optional<std::vector<std::string>> list(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
    while (auto* e = ::readdir(dir)) {
        std::string_view n = e->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
    }
    ::closedir(dir);
    return names;
}

// lstat looks at the link itself. The two helpers below use stat, which follows it, so a link to a
// folder passes both isLink and isDirectory.
bool isLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Follows links, so a link whose target is missing counts as absent.
bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string quotedList(const std::vector<std::string>& units) {
    std::string out = "[";
    for (size_t i = 0; i < units.size(); ++i) out += (i ? ", \"" : "\"") + units[i] + "\"";
    return out + "]";
}

}  // namespace

// A unit an event named: there now (and a unit), or gone.
struct UnitChange {
    std::string unit;
    bool present = false;
};

// Shared ownership lets queued blocks keep a weak pointer and find out whether the watcher still
// exists. scan and classify read the disk and belong off the main thread; finishBootstrap, apply
// and announce run on it.
struct AppInstallWatcher::State : std::enable_shared_from_this<AppInstallWatcher::State> {
    Services services;
    mutable std::mutex mutex;  // guards the sets for readers off the main thread (tests, logs)
    // Full unit paths. A deletion doesn't remove its path here, so a unit deleted and put back
    // during the same run is not announced as new again.
    std::set<std::string> inventory;
    // Units announced and not yet taken by consumePendingNew. This set is not saved, so it starts
    // empty in each process.
    std::set<std::string> pendingNew;
    bool bootstrapped = false;
    bool bootstrapRequested = false;
    std::unique_ptr<FSEventsStream> stream;  // made once on the utility queue, read for tests

    // The AppImage folder is left out even if the platform lists it, because it follows other
    // rules. Each folder is thus handled as one kind or the other, and allFolders names it once.
    std::vector<std::string> desktopFolders() const {
        auto folders = services.applicationFolders ? *services.applicationFolders
                                                   : platform::PlatformPaths::applicationFolders();
        const auto appImages = appImageFolder();
        std::vector<std::string> out;
        for (auto& f : folders)
            if (f != appImages) out.push_back(std::move(f));
        return out;
    }
    std::string appImageFolder() const {
        return services.appImageFolder ? *services.appImageFolder : platform::PlatformPaths::home() + "/Applications";
    }
    std::vector<std::string> allFolders() const {
        auto out = desktopFolders();
        out.push_back(appImageFolder());
        return out;
    }
    platform::UserDefaults& defaults() const {
        return services.defaults ? *services.defaults : platform::UserDefaults::standard();
    }
    basalt::SignalsService& signals() const {
        return services.signals ? *services.signals : basalt::Basalt::signals();
    }

    // Reads the entry: off the main thread.
    bool isUnitNow(const std::string& unit) const {
        // An AppImage is judged by the file alone and must not be a link; a desktop entry has to
        // be accepted by Workspace.
        if (isAppImageName(unit)) return exists(unit) && !isLink(unit);
        return platform::Workspace::isApplicationEntry(unit);
    }

    // Collects desktop entries directly in each application folder and one level down, and
    // AppImages only at the top of theirs. unitPath accepts the same depths, and the two must stay
    // in step, or the scan and the events would disagree on what a unit is. Folders that can't be
    // opened are skipped.
    std::set<std::string> scan() const {
        std::set<std::string> units;
        for (const auto& folder : desktopFolders()) {
            auto names = list(folder);
            if (!names) continue;
            for (const auto& name : *names) {
                const auto path = folder + "/" + name;
                if (isDesktopEntryName(name)) {
                    // Linked sub-folders are not entered, which is why isLink is asked before
                    // isDirectory.
                    if (platform::Workspace::isApplicationEntry(path)) units.insert(path);
                } else if (!isLink(path) && isDirectory(path)) {
                    auto children = list(path);
                    if (!children) continue;
                    for (const auto& child : *children)
                        if (isDesktopEntryName(child) && platform::Workspace::isApplicationEntry(path + "/" + child))
                            units.insert(path + "/" + child);
                }
            }
        }
        const auto appImages = appImageFolder();
        if (auto names = list(appImages))
            for (const auto& name : *names) {
                const auto path = appImages + "/" + name;
                if (isAppImageName(name) && !isLink(path) && exists(path)) units.insert(path);
            }
        return units;
    }

    // Maps an event's path to the unit it belongs to by text alone, so it works for files already
    // deleted. The first folder that contains the path decides; no later one is tried.
    std::optional<std::string> unitPath(const std::string& path) const {
        const auto appImages = appImageFolder();
        for (const auto& folder : allFolders()) {
            // The character after the prefix must be a slash, so
            // "/usr/share/applications2/a.desktop" is not taken as lying in
            // "/usr/share/applications". The length test comes first and keeps that index in
            // range.
            if (path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 || path[folder.size()] != '/')
                continue;
            const std::string rest = path.substr(folder.size() + 1);
            const auto slash = rest.find('/');
            const std::string first = rest.substr(0, slash);
            if (folder == appImages) {
                if (isAppImageName(first)) return folder + "/" + first;
                return std::nullopt;
            }
            if (isDesktopEntryName(first)) return folder + "/" + first;
            // Something directly in the folder that is no desktop entry, such as "mimeinfo.cache",
            // names no unit.
            if (slash == std::string::npos) return std::nullopt;
            // One level down in a sub-folder: the entry itself.
            const std::string second = rest.substr(slash + 1, rest.find('/', slash + 1) - slash - 1);
            // For "kde/a.desktop" the slash is at 3 and no second one follows, so the computed
            // length is huge and substr cuts it at the end of the string, giving "a.desktop".
            if (isDesktopEntryName(second)) return folder + "/" + first + "/" + second;
            return std::nullopt;
        }
        return std::nullopt;
    }

    // Copies the inventory under the lock and writes it after releasing it. Callers must not hold
    // the mutex, which is not recursive.
    void save() {
        platform::DefaultsValue::Array array;
        {
            std::lock_guard lock(mutex);
            for (const auto& u : inventory) array.emplace_back(u);
        }
        defaults().set(platform::DefaultsValue(std::move(array)), inventoryKey);
    }

    // Takes the scan as the new inventory and announces what the saved list lacks. With {a, b}
    // saved and {b, c} scanned, c is announced, while a drops out without a Deleted signal.
    void finishBootstrap(const std::set<std::string>& scanned) {
        if (bootstrapped) return;
        bootstrapped = true;
        // Must be read before save() below overwrites the same key; otherwise nothing would ever
        // look new.
        const auto stored = defaults().stringArrayForKey(inventoryKey);
        {
            std::lock_guard lock(mutex);
            inventory = scanned;
        }
        save();
        // With no saved list this is the first run: everything installed would count as new, so it
        // is only recorded.
        if (!stored) {
            divodizara::BasicLogger::log("AppInstall",
                                         "baseline: recorded " + std::to_string(scanned.size()) + " units silently");
            return;
        }
        const std::set<std::string> known(stored->begin(), stored->end());
        std::vector<std::string> fresh;
        for (const auto& u : scanned)
            if (!known.count(u)) fresh.push_back(u);
        if (!fresh.empty()) announce(fresh);
    }

    // What a batch of events says of the units they name, in their order: a unit there now, or one
    // gone. Looks at the files and reads the entries, so it runs where the events arrive (the
    // stream's queue), never on the main thread: an entry is outside input, and the main thread
    // waits for no disk.
    std::vector<UnitChange> classify(const std::vector<FileEvent>& events) const {
        std::vector<UnitChange> out;
        for (const auto& e : events) {
            auto unit = unitPath(e.path);
            if (!unit) continue;
            // The file's state now decides, not the kind of event: a unit removed and recreated
            // before this point is reported as present. A path that exists but isn't a valid unit
            // gives no change at all.
            if (!exists(*unit)) out.push_back({*unit, false});
            else if (isUnitNow(*unit)) out.push_back({*unit, true});
        }
        return out;
    }

    // Main thread; no file is looked at here.
    void apply(const std::vector<UnitChange>& changes) {
        std::vector<std::string> fresh, gone;
        for (const auto& change : changes) {
            if (!change.present) {
                gone.push_back(change.unit);
                continue;
            }
            // Held for one insertion at a time and released before save() and announce(), which
            // lock the same mutex.
            std::lock_guard lock(mutex);
            // insert reports whether the path was missing, so several events for one new unit
            // announce it once, and a change to a known unit announces nothing.
            if (inventory.insert(change.unit).second) fresh.push_back(change.unit);
        }
        if (!fresh.empty()) {
            save();
            announce(fresh);
        }
        if (!gone.empty()) signals().send(LBSignal::Recents::Deleted{gone});
    }

    // The units are whitelisted and put in pendingNew at once, while the signal follows after the
    // delay. A receiver of the signal can therefore already ask consumePendingNew about them.
    void announce(const std::vector<std::string>& units) {
        divodizara::BasicLogger::log("AppInstall", "announce " + std::to_string(units.size()) +
                                                       " new unit(s): " + quotedList(units));
        for (const auto& u : units) {
            // Called before the lock is taken, so the callback may itself use the watcher's
            // locking methods.
            if (services.whitelist) services.whitelist(u);
            std::lock_guard lock(mutex);
            pendingNew.insert(u);
        }
        if (services.updatePersistentCache)
            platform::DispatchQueue::global(platform::QoS::utility)->async(services.updatePersistentCache);
        std::weak_ptr<State> weak = weak_from_this();
        platform::DispatchQueue::main()->asyncAfter(
            platform::DispatchTime::now() + platform::seconds(announceDelaySeconds), [weak, units] {
                if (auto self = weak.lock()) self->signals().send(LBSignal::Recents::ModifiedAccumulated{units});
            });
    }
};

AppInstallWatcher& AppInstallWatcher::shared() {
    return StartedInstance<AppInstallWatcher>::instance("AppInstallWatcher");
}

AppInstallWatcher::AppInstallWatcher(Services services) : state_(std::make_shared<State>()) {
    state_->services = std::move(services);
}

AppInstallWatcher::~AppInstallWatcher() {
    // The stream is moved out under the lock but destroyed at the end of the destructor, after the
    // lock is released.
    std::unique_ptr<FSEventsStream> stream;
    {
        std::lock_guard lock(state_->mutex);
        stream = std::move(state_->stream);
    }
}

// Returns at once, and later calls do nothing. The watcher counts as bootstrapped only when the
// block queued to the main thread has run.
void AppInstallWatcher::bootstrap() {
    if (state_->bootstrapRequested) return;
    state_->bootstrapRequested = true;
    std::weak_ptr<State> weak = state_;
    platform::DispatchQueue::global(platform::QoS::utility)->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        auto scanned = self->scan();
        platform::DispatchQueue::main()->async([weak, scanned] {
            if (auto s = weak.lock()) s->finishBootstrap(scanned);
        });
        // Made after the bootstrap block is queued, so every event reaches the main thread after it.
        auto folders = self->allFolders();
        // The callback holds the state weakly because the state owns the stream: a strong pointer
        // would form a cycle and keep both alive.
        auto stream = FSEventsStream::make(folders, 0.0, [weak, folders](std::vector<FileEvent> events) {
            filterFileEvents(events, folders, [&](std::vector<FileEvent> kept) {
                auto s = weak.lock();
                if (!s) return;
                // classify runs here, while the capture is being built, so the disk is read on the
                // stream's side and the main thread receives finished changes.
                platform::DispatchQueue::main()->async([weak, changes = s->classify(kept)] {
                    if (auto s = weak.lock()) s->apply(changes);
                });
            });
        });
        // The destructor and the folder count read the stream under the same mutex from other
        // threads.
        std::lock_guard lock(self->mutex);
        self->stream = std::move(stream);
    });
}

bool AppInstallWatcher::isBootstrapped() const { return state_->bootstrapped; }

// Returns true once for each announced unit, since asking removes it. The path must be spelled
// exactly as it was announced.
bool AppInstallWatcher::consumePendingNew(const std::string& path) {
    std::lock_guard lock(state_->mutex);
    return state_->pendingNew.erase(path) > 0;
}

std::set<std::string> AppInstallWatcher::pendingNew() const {
    std::lock_guard lock(state_->mutex);
    return state_->pendingNew;
}

std::set<std::string> AppInstallWatcher::inventory() const {
    std::lock_guard lock(state_->mutex);
    return state_->inventory;
}

std::optional<std::string> AppInstallWatcher::unitPath(const std::string& path) const { return state_->unitPath(path); }

std::set<std::string> AppInstallWatcher::scanUnits() const { return state_->scan(); }

// Goes by the name alone, in any letter case: "Foo.AppImage" is an appImage. A bundle is
// recognized here, but scan and unitPath don't count it as a unit.
AppInstallWatcher::ApplicationKind AppInstallWatcher::applicationKind(std::string_view path) {
    if (endsWithAnyCase(path, ".app")) return ApplicationKind::bundle;
    if (endsWithAnyCase(path, ".desktop")) return ApplicationKind::desktopEntry;
    if (endsWithAnyCase(path, ".appimage")) return ApplicationKind::appImage;
    return ApplicationKind::none;
}

// Skips the stream and its filter but keeps the split: classification runs on the utility queue
// while the caller waits, then apply runs on the calling thread, which stands in for the main one.
void AppInstallWatcher::handleForTesting(const std::vector<FileEvent>& events) {
    state_->apply(platform::DispatchQueue::global(platform::QoS::utility)->syncResult([&] { return state_->classify(events); }));
}

// Gives 0 until the bootstrap's utility block has stored a stream.
size_t AppInstallWatcher::watchedFolderCountForTesting() const {
    std::lock_guard lock(state_->mutex);
    return state_->stream ? state_->stream->watchedFolderCount() : 0;
}

}  // namespace lumbra
