/*
 * Holds one process-wide provider behind a mutex and asks it anew on each look-up.
 */
#include "app/model/MountedVolumes.h"

#include <mutex>

namespace lumbra {

namespace {

std::mutex g_lock;
std::function<MountedVolumes&()> g_provider;

}  // namespace

MountedVolumes* MountedVolumes::processVolumes() {
    std::function<MountedVolumes&()> provider;
    {
        // Only the copy is made under the lock, so a provider that calls back in here cannot
        // deadlock.
        std::lock_guard guard(g_lock);
        provider = g_provider;
    }
    return provider ? &provider() : nullptr;
}

void MountedVolumes::setProcessVolumes(std::function<MountedVolumes&()> provider) {
    std::lock_guard guard(g_lock);
    g_provider = std::move(provider);
}

}  // namespace lumbra
