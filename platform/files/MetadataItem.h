#pragma once

// One item of the metadata engine (the MDItem stand-in): a snapshot of a file's or folder's
// attributes, taken when the engine found it. Items are immutable and shared between threads; a
// later look at the same path is a new item.
//
// Attribute names are the Spotlight names ("kMDItemPath", ...), so dictionaries keyed by name read
// as the callers expect. Where each value comes from on Linux:
//   kMDItemPath, kMDItemFSName         the path and its last component
//   kMDItemContentType                 UTType identifier of the name (UTType::forFile, by name)
//   kMDItemFSCreationDate              statx birth time; absent where the file system keeps none
//   kMDItemContentCreationDate         the birth time too: Linux keeps no separate content date
//   kMDItemContentModificationDate     mtime
//   kMDItemFSContentChangeDate         mtime
//   kMDItemAttributeChangeDate         ctime
//   kMDItemDateAdded                   the engine's first-seen record for paths it saw appear live
//                                      (FirstSeenRecord), else the birth time, else ctime
//   kMDItemLastUsedDate                recently-used.xbel and KDE's RecentDocuments
//                                      (RecentlyUsedIndex), else absent: atime is unreliable
//   kMDItemDownloadedDate              present when the "user.xdg.origin.url" extended attribute
//                                      is (browsers set it): the birth time, else mtime
//   kMDItemWhereFroms                  that URL, then "user.xdg.referrer.url" when present
// Extended attributes and the content type are read on first use (the query reads the extended
// attributes ahead only for items that passed a date test).

#include "platform_files_export.h"

#include "platform/core/Date.h"
#include "platform/files/UTType.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

enum class MetadataAttribute {
    path,
    fsName,
    contentType,
    fsCreationDate,
    contentCreationDate,
    contentModificationDate,
    fsContentChangeDate,
    attributeChangeDate,
    dateAdded,
    lastUsedDate,
    downloadedDate,
    whereFroms,
};

// "kMDItemPath" and so on.
PLATFORM_FILES_EXPORT std::string_view metadataAttributeName(MetadataAttribute attribute);
PLATFORM_FILES_EXPORT std::optional<MetadataAttribute> metadataAttributeFromName(std::string_view name);
PLATFORM_FILES_EXPORT bool isDateAttribute(MetadataAttribute attribute);

// An attribute value: absent (monostate), text, date or list of texts.
using MetadataValue = std::variant<std::monostate, std::string, Date, std::vector<std::string>>;

class MetadataItem;
using MetadataItemPtr = std::shared_ptr<const MetadataItem>;

class PLATFORM_FILES_EXPORT MetadataItem {
public:
    // What statx told about the item; the engine fills it.
    struct Stat {
        uint32_t mode = 0;  // st_mode bits (type and permissions)
        Date mtime;
        Date ctime;
        std::optional<Date> btime;
        uint64_t dev = 0;
    };

    // Reads the item at `path` now, without following a symbolic link. None when nothing is there.
    static MetadataItemPtr forPath(const std::string& path);

    MetadataItem(std::string path, const Stat& stat, std::optional<Date> firstSeen);
    // The same, with the extended attributes read at once, the item named by its file name in
    // the open folder `dirfd` that holds it (a walk reads them without resolving every path).
    MetadataItem(std::string path, const Stat& stat, std::optional<Date> firstSeen, int dirfd);
    ~MetadataItem();
    MetadataItem(const MetadataItem&) = delete;
    MetadataItem& operator=(const MetadataItem&) = delete;

    const std::string& path() const { return path_; }
    std::string_view fileName() const { return std::string_view(path_).substr(nameOffset_); }
    bool isDirectory() const;
    bool isSymlink() const;
    uint64_t device() const { return dev_; }

    std::string contentType() const;  // a UTType identifier
    std::optional<UTType> type() const;

    std::optional<Date> fsCreationDate() const { return btime(); }
    std::optional<Date> contentCreationDate() const { return btime(); }
    Date contentModificationDate() const { return Date(mtime_); }
    Date fsContentChangeDate() const { return Date(mtime_); }
    Date attributeChangeDate() const { return Date(ctime_); }
    Date dateAdded() const { return Date(added_); }
    std::optional<Date> lastUsedDate() const;
    std::optional<Date> downloadedDate() const;
    std::vector<std::string> whereFroms() const;

    MetadataValue attribute(MetadataAttribute attribute) const;
    // By Spotlight name; absent for names this engine does not know.
    MetadataValue attribute(std::string_view name) const;
    // Every attribute that has a value, by name.
    std::map<std::string, MetadataValue> attributes() const;
    // A date attribute, or none (also for attributes that are not dates).
    std::optional<Date> date(MetadataAttribute attribute) const;

    // Reads the extended attributes now if they were not read yet (the query does this ahead, on
    // its crawl threads, for items that passed a date test).
    void loadExtendedAttributes() const;

    // Whether `other` describes the same path with the same dates and type (a live update of the
    // item that changed nothing the engine reports is not a change).
    bool sameSnapshot(const MetadataItem& other) const;

private:
    void readExtendedAttributes(int dirfd, const char* rel) const;
    std::optional<Date> btime() const { return hasBtime_ ? std::optional<Date>(Date(btime_)) : std::nullopt; }

    std::string path_;
    uint32_t nameOffset_ = 0;
    uint32_t mode_ = 0;
    bool hasBtime_ = false;
    uint64_t dev_ = 0;
    double mtime_ = 0, ctime_ = 0, btime_ = 0, added_ = 0;

    struct Lazy;
    mutable std::once_flag typeOnce_;
    mutable std::once_flag xattrOnce_;
    bool xattrRead_ = false;  // by the constructor, before the item was shared
    mutable const UTType::Info* type_ = nullptr;
    mutable std::unique_ptr<Lazy> xattr_;
};

}  // namespace platform
