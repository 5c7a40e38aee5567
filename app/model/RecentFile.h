#pragma once

// One recent item (a file, a folder, a package or the root of a mounted external volume): its URL,
// display name, two kind flags and nine dates, plus the date rules everything orders and prunes
// by and the folder chains of the path bar.
//
//   RecentFile file(url);                                  // reads the disk (metadata, stat)
//   RecentFile hit(*metadataItem, url);                    // from a query result, no disk access
//   RecentFile volume = RecentFile::volumeRoot(root, firstSeen);
//   platform::Date shown = file.effectiveDate();           // appearance, lifted by a trusted edit
//
// Equality compares the URL only and the hash is the path text's, so a set holds one record per
// URL whatever its dates. The display name of a desktop entry ("*.desktop", an application) is
// the name the entry gives (Workspace::displayName, which reads it, for a query result too). `PersistedMeta` is the entry of the cold-metadata file, JSON-coded with
// dates as seconds since 2001 and absent dates left out.
//
// Values: copy and read on any thread. Only effectiveDate() reads shared state (the edit-batch
// marks it is given, by default the process's). Cost: the URL initialiser does one metadata read, one stat and a recently-used lookup;
// callers keep records in the tile data cache rather than rebuilding them.

#include "app/model/EditBatchTracker.h"
#include "app/model/MountedVolumes.h"
#include "platform/core/Date.h"
#include "platform/core/JSONCoding.h"
#include "platform/core/URL.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class MetadataItem;
class RecentlyUsedIndex;
}

namespace lumbra {

struct RecentFile {
    platform::URL url;
    std::string name;
    bool isDirectory = false;
    bool isExternalVolume = false;
    std::optional<platform::Date> displayDateDir;
    std::optional<platform::Date> lastUseDate;
    std::optional<platform::Date> creationDate;
    std::optional<platform::Date> addedToDirectoryDate;
    std::optional<platform::Date> downloadedDate;
    std::optional<platform::Date> fsCreationDate;
    std::optional<platform::Date> contentModificationDate;
    std::optional<platform::Date> fsContentChangeDate;
    std::optional<platform::Date> attributeChangeDate;

    // What the initialisers read besides the item; a null member means the process's own (the
    // volume watcher is reached only for a path on a volume).
    struct Services {
        MountedVolumes* drives = nullptr;
        platform::RecentlyUsedIndex* recentlyUsed = nullptr;
    };

    RecentFile() = default;
    // From the file system. Never fails: whatever cannot be read stays absent.
    explicit RecentFile(const platform::URL& url);
    RecentFile(const platform::URL& url, const Services& services);
    // From a metadata query result; the item is only read.
    RecentFile(const platform::MetadataItem& item, const platform::URL& url);
    RecentFile(const platform::MetadataItem& item, const platform::URL& url, const Services& services);
    // The root of a mounted external volume, dated by its first-seen date.
    static RecentFile volumeRoot(const platform::URL& root, platform::Date mountDate);

    // The latest of the item's dates (not its last use nor its folder date); the distant past
    // for a cloud-storage folder or when there is none.
    platform::Date latestDate() const;
    // When the item appeared where it is: added, else created, else attribute change.
    platform::Date appearanceDate() const;
    // The appearance, lifted by an edit that counts as the user's (see TrustedEdits.h).
    // `batches` says whether the file is in an edit batch (a batch's edits lift nothing).
    platform::Date effectiveDate(EditBatchTracker& batches = EditBatchTracker::shared()) const;
    // effectiveDate() of a record with these members, for a reader that copies them and lets go of
    // the store holding the record before the path rules and the edit-batch question run.
    static platform::Date effectiveDate(const platform::URL& url, platform::Date appearance,
                                        std::optional<platform::Date> contentModificationDate,
                                        std::optional<platform::Date> fsContentChangeDate,
                                        EditBatchTracker& batches = EditBatchTracker::shared());

    // The URLs from the item's display root down to the item itself (at least the item).
    static std::vector<platform::URL> ancestorChain(const platform::URL& url);
    // The folders a path bar shows: the chain, without the item when it is not a directory.
    static std::vector<platform::URL> breadcrumbChain(const platform::URL& url);

    struct PersistedMeta {
        std::string path;
        std::string name;
        bool isDirectory = false;
        std::optional<platform::Date> lastUseDate;
        std::optional<platform::Date> creationDate;
        std::optional<platform::Date> addedToDirectoryDate;
        std::optional<platform::Date> downloadedDate;
        std::optional<platform::Date> fsCreationDate;
        std::optional<platform::Date> contentModificationDate;
        std::optional<platform::Date> fsContentChangeDate;
        std::optional<platform::Date> attributeChangeDate;
        std::optional<platform::Date> displayDateDir;

        static auto jsonFields() {
            using M = PersistedMeta;
            return platform::jsonFields(
                platform::jsonField("path", &M::path), platform::jsonField("name", &M::name),
                platform::jsonField("isDirectory", &M::isDirectory), platform::jsonField("lastUseDate", &M::lastUseDate),
                platform::jsonField("creationDate", &M::creationDate),
                platform::jsonField("addedToDirectoryDate", &M::addedToDirectoryDate),
                platform::jsonField("downloadedDate", &M::downloadedDate),
                platform::jsonField("fsCreationDate", &M::fsCreationDate),
                platform::jsonField("contentModificationDate", &M::contentModificationDate),
                platform::jsonField("fsContentChangeDate", &M::fsContentChangeDate),
                platform::jsonField("attributeChangeDate", &M::attributeChangeDate),
                platform::jsonField("displayDateDir", &M::displayDateDir));
        }
        friend bool operator==(const PersistedMeta&, const PersistedMeta&) = default;
    };

    // External volumes (by flag or by lying on a volume) are never persisted.
    bool isPersistable() const;
    PersistedMeta persisted() const;
    static RecentFile fromPersisted(const PersistedMeta& meta);

    friend bool operator==(const RecentFile& a, const RecentFile& b) { return a.url == b.url; }
};

// Whether a metadata item is a folder in the user's eyes: its content type conforms to folder,
// directory or package. Used when a query hit becomes a recent-file record. Any thread; reads the
// item's content type (by name, no disk access beyond what the item already did).
bool isFolderLike(const platform::MetadataItem& item);

}  // namespace lumbra

template <>
struct std::hash<lumbra::RecentFile> {
    std::size_t operator()(const lumbra::RecentFile& file) const noexcept {
        return std::hash<std::string>()(file.url.path());
    }
};
