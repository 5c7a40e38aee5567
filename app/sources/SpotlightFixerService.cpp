#include "app/sources/SpotlightFixerService.h"

#include "app/base/Config.h"
#include "app/model/BundlePathChecker.h"
#include "app/noise/RecentsFilter.h"
#include "app/sources/PathScope.h"

#include "Divodizara/core/Logger.h"

#include "platform/basalt/FSstr.h"
#include "platform/core/Data.h"
#include "platform/core/PlatformPaths.h"
#include "platform/dispatch/Dispatch.h"

namespace lumbra {

struct SpotlightFixerService::State {
    Services services;
    std::mutex mutex;  // guards urls and pendingUpdate
    std::set<std::string> urls;
    bool pendingUpdate = false;
    uint64_t timerGeneration = 0;  // main thread

    Config& config() const { return services.config ? *services.config : Config::shared(); }
    std::string home() const { return services.home ? services.home() : platform::PlatformPaths::home(); }

    std::vector<std::string> watchPaths() const {
        std::vector<std::string> out;
        for (const auto& u : config().watchList()) out.push_back(u.path());
        return out;
    }

    static bool inScope(const std::string& path, const std::vector<std::string>& watch, const std::string& home) {
        if (isInsideAny(path, watch)) return true;
        return !(path.size() > home.size() && path.compare(0, home.size(), home) == 0 && path[home.size()] == '/');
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

SpotlightFixerService::SpotlightFixerService(Services services) : state_(std::make_shared<State>()) {
    state_->services = std::move(services);
    const auto stored = state_->config().spotlightUrlFixerCache();
    state_->urls.insert(stored.begin(), stored.end());
}

SpotlightFixerService::~SpotlightFixerService() = default;

std::unique_lock<std::mutex> SpotlightFixerService::lock() { return std::unique_lock(state_->mutex); }

std::vector<platform::URL> SpotlightFixerService::fixedItems() const {
    std::set<std::string> copy;
    {
        std::lock_guard lock(state_->mutex);
        copy = state_->urls;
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
            if (!path.empty() && State::inScope(path, watch, home)) state_->urls.insert(std::move(path));
        }
    }
    schedulePersist();
}

bool SpotlightFixerService::renamePrefix(const std::string& from, const std::string& to) {
    // The caller holds the lock.
    std::set<std::string> rewritten;
    bool changed = false;
    for (const auto& p : state_->urls) {
        if (isInside(p, from)) {
            rewritten.insert(to + p.substr(from.size()));
            changed = true;
        } else {
            rewritten.insert(p);
        }
    }
    if (changed) state_->urls.swap(rewritten);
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
        platform::DispatchQueue::main()->asyncAfter(
            platform::DispatchTime::now() + platform::seconds(persistDelaySeconds), [this, weak, generation] {
                if (auto st = weak.lock(); st && st->timerGeneration == generation) stop();
            });
    });
}

void SpotlightFixerService::stop() {
    ++state_->timerGeneration;  // cancels a pending timer
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->pendingUpdate) return;
        state_->pendingUpdate = false;
    }
    persist();
}

void SpotlightFixerService::persist() {
    std::set<std::string> copy;
    {
        std::lock_guard lock(state_->mutex);
        copy = state_->urls;
    }
    auto& config = state_->config();
    const auto storedList = config.spotlightUrlFixerCache();
    const std::set<std::string> stored(storedList.begin(), storedList.end());
    std::vector<std::string> writable;
    size_t skipped = 0;
    for (const auto& p : copy) {
        if (platform::isValidUTF8(p))
            writable.push_back(p);
        else
            ++skipped;
    }
    if (skipped)
        divodizara::BasicLogger::log("SpotlightFixer", "left " + std::to_string(skipped) +
                                                           " path(s) that are not UTF-8 out of the stored list");
    if (std::set<std::string>(writable.begin(), writable.end()) == stored) return;
    config.setSpotlightUrlFixerCache(writable);
}

std::set<std::string> SpotlightFixerService::rememberedForTesting() const {
    std::lock_guard lock(state_->mutex);
    return state_->urls;
}

}  // namespace lumbra
