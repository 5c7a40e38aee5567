/*
 * Turns a cached record into cleaned dates and picks from them the moment an item appeared. The
 * constructor and the factory functions all end in assignDatesFromRecord, which clears the old
 * dates, then leaves them empty, copies them or caps them, depending on the churn rules.
 * appearanceDate works later on those cleaned values and reads no record itself.
 */
#include "app/model/ItemFacts.h"

#include "app/model/LBCollectionCache.h"
#include "app/model/CloudChurnWindows.h"
#include "app/model/PlacePaths.h"

namespace lumbra {

std::optional<platform::Date> stampCeiling(const RecentFile& file) {
    const auto& m = file.contentModificationDate;
    const auto& d = file.downloadedDate;
    // Equal dates give the modification date, since only a strictly later download wins.
    if (m && d) return *d > *m ? d : m;
    return m ? m : d;
}

ItemFacts::ItemFacts(const platform::URL& u, std::string key, LBCollectionCache& tileCache)
    : ItemFacts(fromRecord(u, std::move(key), tileCache.meta(u))) {}

ItemFacts ItemFacts::fromRecord(const platform::URL& u, std::string key, const RecentFile& meta) {
    ItemFacts facts;
    facts.pathKey = std::move(key);
    assignFromRecord(facts, u, facts.pathKey, meta);
    return facts;
}

void ItemFacts::assignFromRecord(ItemFacts& facts, const platform::URL& u, std::string_view key,
                                 const RecentFile& meta) {
    facts.url = u;
    assignDatesFromRecord(facts, key, meta);
}

void ItemFacts::assignDatesFromRecord(ItemFacts& facts, std::string_view key, const RecentFile& meta) {
    // fromRecord passes a view of facts.pathKey itself; the pointer test skips that needless
    // self-assignment.
    if (key.data() != facts.pathKey.data()) facts.pathKey.assign(key);
    facts.isDirectory = false;
    // The target may be reused from another item, so everything is cleared before the early
    // returns below.
    facts.dateAdded = facts.fsCreation = facts.creation = facts.contentModified = facts.fsContentChange =
        facts.attrChange = std::nullopt;
    facts.whereFroms.reset();
    if (meta.isDirectory && PlacePaths::current()->isCloudPath(meta.url.path())) {
        facts.isDirectory = true;  // cloud-storage folders carry no dates
        return;
    }
    // Returning here also leaves isDirectory false, whatever the record says.
    if (CloudChurnWindows::isRewrite(meta)) return;
    facts.isDirectory = meta.isDirectory;
    // Needs no cap: the ceiling is never earlier than the modification date.
    facts.contentModified = meta.contentModificationDate;
    if (CloudChurnWindows::isStamp(meta)) {
        const auto ceiling = stampCeiling(meta);
        auto cap = [&](const std::optional<platform::Date>& d) -> std::optional<platform::Date> {
            if (!d || !ceiling) return d;
            // Modified 10:00 and downloaded 12:00 give a ceiling of 12:00: an added date of 15:00
            // becomes 12:00, while a creation date of 09:00 stays.
            return *d > *ceiling ? ceiling : d;
        };
        facts.dateAdded = cap(meta.addedToDirectoryDate);
        facts.fsCreation = cap(meta.fsCreationDate);
        facts.creation = cap(meta.creationDate);
        facts.fsContentChange = cap(meta.fsContentChangeDate);
        facts.attrChange = cap(meta.attributeChangeDate);
    } else {
        facts.dateAdded = meta.addedToDirectoryDate;
        facts.fsCreation = meta.fsCreationDate;
        facts.creation = meta.creationDate;
        facts.fsContentChange = meta.fsContentChangeDate;
        facts.attrChange = meta.attributeChangeDate;
    }
}

std::optional<platform::Date> ItemFacts::appearanceDate(platform::Date now, bool appearanceBurst) const {
    std::optional<platform::Date> base = dateAdded;
    const bool hasOrigins = whereFroms && !whereFroms->empty();
    // Only the added date is replaced, and only when the gap exceeds a full day; a later creation
    // date can still win below.
    if (appearanceBurst && dateAdded && contentModified && *dateAdded - *contentModified > cloudReAddGap &&
        !hasOrigins && PlacePaths::current()->isCloudPath(pathKey))
        base = contentModified;
    std::optional<platform::Date> best;
    // With now at 1000 s, the limit is 1300: of 900, 1200 and 1400, the last is dropped and 1200
    // is returned.
    for (const auto& candidate : {base, fsCreation, creation})
        if (candidate && *candidate <= now + futureTolerance && (!best || *candidate > *best)) best = candidate;
    return best;
}

}  // namespace lumbra
