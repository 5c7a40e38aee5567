#include "app/cache/Caches.h"

#include "app/base/Log.h"

#include "platform/dispatch/Dispatch.h"

namespace lumbra {

namespace {

std::function<void()>& clearer() {
    static std::function<void()> value;
    return value;
}

std::function<void()>& reindexer() {
    static std::function<void()> value;
    return value;
}

}  // namespace

void Caches::resetResultCaches(bool reindex) {
    Log::recents().notice("Reset result caches, reindex: %{bool}d", reindex);
    if (clearer()) clearer()();
    if (!reindex) return;
    platform::DispatchQueue::main()->async([] {
        if (reindexer()) reindexer()();
    });
}

void Caches::setResultCacheClearer(std::function<void()> clear) { clearer() = std::move(clear); }

void Caches::setReindexHandler(std::function<void()> reindex) { reindexer() = std::move(reindex); }

}  // namespace lumbra
