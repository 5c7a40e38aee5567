/*
 * Holds a map from item name to folder flag and expiry time, reached only through the locked
 * variable. acknowledge() fills it, and the two queries first drop what has expired and then look
 * the name up, so expiry needs no timer.
 */
#include "app/model/ExportAckRegistry.h"

#include "platform/core/FileOps.h"

namespace lumbra {

namespace {

using Map = std::unordered_map<std::string, ExportAckRegistry::Entry>;

// An entry whose expiry equals `now` is already gone.
void dropExpired(Map& map, platform::Date now) {
    std::erase_if(map, [&](const auto& entry) { return !(entry.second.expiresAt > now); });
}

}  // namespace

ExportAckRegistry& ExportAckRegistry::shared() {
    static auto* registry = new ExportAckRegistry();
    return *registry;
}

void ExportAckRegistry::acknowledge(const std::vector<platform::URL>& urls, platform::Date now) {
    if (urls.empty()) return;
    const platform::Date expiresAt = now + lifetime;
    std::vector<std::pair<std::string, bool>> items;
    items.reserve(urls.size());
    for (const auto& url : urls) {
        // The disk is asked before the lock is taken. An item whose attributes cannot be read is
        // stored as not a folder, so the queries answer false for it.
        auto attributes = platform::FileOps::attributes(url.path());
        items.emplace_back(url.lastPathComponent(), attributes.isSuccess() && attributes.value().isDirectory());
    }
    state_.access([&](Map& map) {
        for (auto& [name, isDir] : items) map.insert_or_assign(std::move(name), Entry{isDir, expiresAt});
    });
}

bool ExportAckRegistry::isAcknowledged(const std::string& name, platform::Date now) {
    return state_.access([&](Map& map) {
        dropExpired(map, now);
        auto it = map.find(name);
        return it != map.end() && it->second.isDir;
    });
}

bool ExportAckRegistry::consumeFolderAck(const std::string& name, platform::Date now) {
    return state_.access([&](Map& map) {
        dropExpired(map, now);
        auto it = map.find(name);
        if (it == map.end() || !it->second.isDir) return false;
        // Find and erase share one locked access, so two callers cannot both use up the same
        // acknowledgement.
        map.erase(it);
        return true;
    });
}

// Drops nothing first, so expired entries still count until a query removes them.
std::size_t ExportAckRegistry::count() {
    return state_.read([](const Map& map) { return map.size(); });
}

}  // namespace lumbra
