#include "app/sources/SpotlightFixerService.h"

#include "app/base/Config.h"
#include "app/model/BundlePathChecker.h"
#include "app/noise/RecentsFilter.h"
#include "app/sources/CacheFile.h"
#include "app/sources/PathScope.h"

#include "Divodizara/core/JSON.h"
#include "Divodizara/core/Logger.h"

#include "platform/basalt/FSstr.h"
#include "platform/core/Data.h"
#include "platform/core/PlatformPaths.h"
#include "platform/dispatch/Dispatch.h"

#include <optional>

#include <sys/stat.h>

namespace lumbra {

namespace {

constexpr const char* kFixerTitle = "SpotlightFixer";

bool onDisk(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

struct SpotlightFixerService::State {
    Services services;
    using Paths = std::set<std::string>;
    std::mutex mutex;  // guards urls and pendingUpdate
    // Shared with the writer, which takes it under the lock as a pointer: the first change after
    // that copies it (paths()), so the writer never holds the lock across a copy of the set.
    std::shared_ptr<Paths> urls = std::make_shared<Paths>();
    std::shared_ptr<const Paths> written = std::make_shared<const Paths>();  // what the file holds; the writer's
    bool pendingUpdate = false;
    uint64_t timerGeneration = 0;  // main thread
    std::optional<platform::DispatchTime> firstPendingAt;  // main thread: the first change not written
    // Writes run here, one at a time and in order: encoding tens of thousands of paths and writing
    // them is not the main thread's to do.
    platform::DispatchQueuePtr writer = platform::DispatchQueue::make("com.qendro.Lumbra.SpotlightFixer", platform::QoS::utility);

    Config& config() const { return services.config ? *services.config : Config::shared(); }
    std::string home() const { return services.home ? services.home() : platform::PlatformPaths::home(); }
    std::string filePath() const { return services.filePath ? services.filePath() : defaultFilePath(); }

    std::vector<std::string> watchPaths() const {
        std::vector<std::string> out;
        for (const auto& u : config().watchList()) out.push_back(u.path());
        return out;
    }

    static bool inScope(const std::string& path, const std::vector<std::string>& watch, const std::string& home) {
        if (isInsideAny(path, watch)) return true;
        return !(path.size() > home.size() && path.compare(0, home.size(), home) == 0 && path[home.size()] == '/');
    }

    // The set to change, with the lock held: a copy of its own while the writer still holds it.
    Paths& paths() {
        if (urls.use_count() > 1) urls = std::make_shared<Paths>(*urls);
        return *urls;
    }

    // On the writer. Only the set's pointer is taken under the lock: the comparison with what the
    // file holds, the encoding and the write are not, so remember() on the main thread never waits
    // for them.
    bool write() {
        std::shared_ptr<const Paths> copy;
        {
            std::lock_guard lock(mutex);
            copy = urls;
        }
        if (copy == written || *copy == *written) return true;
        std::vector<std::string> writable;
        size_t skipped = 0;
        for (const auto& p : *copy) {
            if (platform::isValidUTF8(p))
                writable.push_back(p);
            else
                ++skipped;
        }
        if (skipped)
            divodizara::BasicLogger::log(kFixerTitle, "left " + std::to_string(skipped) +
                                                     " path(s) that are not UTF-8 out of the stored list");
        auto text = Config::encodeStrings(writable);
        if (!text || !cachefile::write(filePath(), *text, kFixerTitle)) return false;
        written = std::move(copy);
        return true;
    }
};

SpotlightFixerService& SpotlightFixerService::shared() {
    static auto* service = [] {
        Services s;
        s.isInsideBundle = [](const std::string& path) { return BundlePathChecker::isInsideBundle(path); };
        s.filterURLs = [](std::vector<platform::URL> urls) { return RecentsFilter::derivedExportBasePaths(urls); };
        return new SpotlightFixerService(std::move(s));
    }();
    return *service;
}

std::string SpotlightFixerService::defaultFilePath() { return cachefile::folder() + "/url_fixer_v1.json"; }

SpotlightFixerService::SpotlightFixerService(Services services) : state_(std::make_shared<State>()) {
    state_->services = std::move(services);
    const std::string path = state_->filePath();
    if (auto text = cachefile::read(path, kFixerTitle)) {
        auto decoded = divodizara::decodeFromJson<std::vector<std::string>>(*text);
        if (decoded) {
            state_->paths().insert(decoded.value().begin(), decoded.value().end());
            state_->written = state_->urls;
        } else {
            cachefile::setAsideCorrupt(path, kFixerTitle, decoded.error().localizedDescription());
        }
    }
    // An older store kept the list in the settings: move it into the file once, then drop the key
    // (only after the file holds it, so a failed write loses nothing and is tried at the next start).
    auto& config = state_->config();
    if (!config.spotlightUrlFixerCacheJSON.value().empty()) {
        const auto stored = config.spotlightUrlFixerCache();
        state_->paths().insert(stored.begin(), stored.end());
        if (*state_->urls == *state_->written || persist()) {
            config.removeSpotlightUrlFixerCache();
            divodizara::BasicLogger::log(kFixerTitle, "moved " + std::to_string(stored.size()) +
                                                     " remembered path(s) out of the settings");
        }
    }
}

SpotlightFixerService::~SpotlightFixerService() {
    // A write the timer queued ends before the state goes, so the state is never freed on its own
    // writer's thread.
    state_->writer->sync([] {});
}

bool SpotlightFixerService::forget(const std::vector<std::string>& paths, const Exists& exists) {
    // The candidates are gathered under the lock and asked about without it: a hanging mount
    // never holds the lock the main thread's remember() takes.
    std::vector<std::string> candidates;
    {
        std::lock_guard lock(state_->mutex);
        for (auto path : paths) {
            while (path.size() > 1 && path.back() == '/') path.pop_back();
            // The set is ordered: the path and everything below it ("path/...") follow each other.
            const auto& urls = *state_->urls;
            for (auto it = urls.lower_bound(path); it != urls.end() && it->starts_with(path); ++it)
                if (isInside(*it, path)) candidates.push_back(*it);
        }
    }
    std::erase_if(candidates, [&](const std::string& p) { return exists ? exists(p) : onDisk(p); });
    if (candidates.empty()) return false;
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& p : candidates) state_->paths().erase(p);
    }
    schedulePersist();
    return true;
}

std::size_t SpotlightFixerService::pruneMissing(const Exists& exists) {
    std::set<std::string> copy;
    {
        std::lock_guard lock(state_->mutex);
        copy = *state_->urls;
    }
    std::vector<std::string> gone;
    for (const auto& p : copy)
        if (!(exists ? exists(p) : onDisk(p))) gone.push_back(p);
    if (gone.empty()) return 0;
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& p : gone) state_->paths().erase(p);
    }
    schedulePersist();
    return gone.size();
}

std::unique_lock<std::mutex> SpotlightFixerService::lock() { return std::unique_lock(state_->mutex); }

std::vector<platform::URL> SpotlightFixerService::fixedItems() const {
    std::set<std::string> copy;
    {
        std::lock_guard lock(state_->mutex);
        copy = *state_->urls;
    }
    const auto watch = state_->watchPaths();
    const auto home = state_->home();
    std::vector<platform::URL> out;
    for (const auto& path : copy) {
        if (!State::inScope(path, watch, home)) continue;
        if (!basalt::FSstr(path).exist()) continue;
        if (state_->services.isInsideBundle && state_->services.isInsideBundle(path)) continue;
        out.push_back(platform::URL::fileURLWithPath(path));
    }
    return state_->services.filterURLs ? state_->services.filterURLs(std::move(out)) : out;
}

void SpotlightFixerService::remember(const std::vector<std::string>& paths) {
    const auto watch = state_->watchPaths();
    const auto home = state_->home();
    {
        std::lock_guard lock(state_->mutex);
        for (auto path : paths) {
            while (!path.empty() && path.back() == '/') path.pop_back();
            if (!path.empty() && State::inScope(path, watch, home)) state_->paths().insert(std::move(path));
        }
    }
    schedulePersist();
}

bool SpotlightFixerService::renamePrefix(const std::string& from, const std::string& to) {
    // The caller holds the lock.
    std::set<std::string> rewritten;
    bool changed = false;
    for (const auto& p : *state_->urls) {
        if (isInside(p, from)) {
            rewritten.insert(to + p.substr(from.size()));
            changed = true;
        } else {
            rewritten.insert(p);
        }
    }
    if (changed) state_->urls = std::make_shared<State::Paths>(std::move(rewritten));
    return changed;
}

void SpotlightFixerService::schedulePersist() {
    {
        std::lock_guard lock(state_->mutex);
        state_->pendingUpdate = true;
    }
    std::weak_ptr<State> weak = state_;
    platform::DispatchQueue::main()->async([this, weak] {
        auto s = weak.lock();
        if (!s) return;
        const auto generation = ++s->timerGeneration;
        // Each change pushes the write back, but a stream of changes without a pause is still
        // written once the longest wait has passed since its first change.
        const auto now = platform::DispatchTime::now();
        if (!s->firstPendingAt) s->firstPendingAt = now;
        auto due = now + platform::seconds(persistDelaySeconds);
        const auto latest = *s->firstPendingAt + platform::seconds(maxPersistDelaySeconds);
        if (latest < due) due = latest;
        platform::DispatchQueue::main()->asyncAfter(due, [this, weak, generation] {
            if (auto st = weak.lock(); st && st->timerGeneration == generation) writeSoon();
        });
    });
}

bool SpotlightFixerService::takePending() {
    ++state_->timerGeneration;  // cancels a pending timer
    state_->firstPendingAt.reset();
    std::lock_guard lock(state_->mutex);
    if (!state_->pendingUpdate) return false;
    state_->pendingUpdate = false;
    return true;
}

void SpotlightFixerService::writeSoon() {
    if (!takePending()) return;
    state_->writer->async([weak = std::weak_ptr<State>(state_)] {
        if (auto s = weak.lock()) s->write();
    });
}

void SpotlightFixerService::stop() {
    // Waits for a write the timer queued too: at the exit the pools close after this, and a write
    // still queued then would never run.
    if (takePending()) persist();
    else state_->writer->sync([] {});
}

bool SpotlightFixerService::persist() {
    bool written = false;
    state_->writer->sync([&] { written = state_->write(); });
    return written;
}

std::set<std::string> SpotlightFixerService::rememberedForTesting() const {
    std::lock_guard lock(state_->mutex);
    return *state_->urls;
}

}  // namespace lumbra
