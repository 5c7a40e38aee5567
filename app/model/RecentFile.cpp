/*
 * Turns a URL or a metadata query result into a dated record, and derives from it the dates and
 * folder chains used for ordering and display. Both full constructors first try the mounted-volume
 * shortcut, then read the attributes and choose a last-use date by different rules for folders and
 * files. effectiveDate() starts from the appearance date and lets an edit replace it only if path,
 * extension, batch state and lead allow it. The path rules ask the current PlacePaths table, so an
 * answer can change when that table does. persisted() and fromPersisted() copy a record's fields
 * to and from its stored form.
 */
#include "app/model/RecentFile.h"

#include "app/model/EditBatchTracker.h"
#include "app/model/PlacePaths.h"
#include "app/model/TrustedEdits.h"
#include "app/model/ICloudPlaceholders.h"
#include "platform/core/FileOps.h"
#include "platform/files/MetadataItem.h"
#include "platform/files/UTType.h"
#include "platform/files/Workspace.h"
#include "platform/files/RecentlyUsedIndex.h"

#include <algorithm>
#include <initializer_list>

namespace lumbra {

namespace {

using OptDate = std::optional<platform::Date>;
using platform::MetadataAttribute;

// The latest present date; the first of equal maxima.
OptDate latestOf(std::initializer_list<OptDate> dates) {
    OptDate best;
    for (const auto& d : dates)
        if (d && (!best || *d > *best)) best = d;
    return best;
}

OptDate firstOf(std::initializer_list<OptDate> dates) {
    for (const auto& d : dates)
        if (d) return d;
    return std::nullopt;
}

// The volume shortcut: a URL that is the root of a mounted external volume becomes its record.
// The volumes are reached only for a path on a volume: the process's drives watcher starts a mount
// monitor when it is made.
std::optional<RecentFile> volumeRecord(const platform::URL& url, MountedVolumes* given) {
    const std::string path = url.path();
    if (!PlacePaths::current()->volumePrefixOf(path)) return std::nullopt;
    MountedVolumes* drives = given ? given : MountedVolumes::processVolumes();
    if (!drives) return std::nullopt;
    // Only the root itself matches. A file or folder inside the volume gets no record here, and
    // the constructors go on to read it like any other item.
    for (const auto& [root, firstSeen] : drives->mountedVolumeList())
        if (root.path() == path) return RecentFile::volumeRoot(url, firstSeen);
    return std::nullopt;
}

std::string displayName(const platform::URL& url) {
    if (auto real = iCloudPlaceholderRealName(url)) return *real;
    std::string name = url.lastPathComponent();
    if (name.ends_with(".app")) name.resize(name.size() - 4);
    // An application here is a desktop entry: it goes by the name its entry gives, as in the
    // desktop's menus, not by its file's.
    if (name.ends_with(".desktop")) return platform::Workspace::shared().displayName(url);
    return name;
}

// Later of first and added, else change, else the folder date, else the distant past.
platform::Date folderUseDate(OptDate first, OptDate added, OptDate change, OptDate displayDateDir) {
    // The change date counts only when both earlier dates are absent: created on 1 January and
    // changed on 1 May, with no added date, gives 1 January.
    if (auto d = latestOf({first, added})) return *d;
    if (change) return *change;
    if (displayDateDir) return *displayDateDir;
    return platform::Date::distantPast();
}

bool isDirectoryOnDisk(const std::string& path) {
    // A failed read counts as "not a directory", so a folder that has vanished is treated like a
    // file by the callers.
    auto attributes = platform::FileOps::attributes(path);
    return attributes.isSuccess() && attributes.value().isDirectory();
}

bool isCloudFolder(const RecentFile& file) {
    return file.isDirectory && PlacePaths::current()->isCloudPath(file.url.path());
}

}  // namespace

RecentFile::RecentFile(const platform::URL& u) : RecentFile(u, Services{}) {}

RecentFile::RecentFile(const platform::URL& u, const Services& services) {
    if (auto volume = volumeRecord(u, services.drives)) {
        *this = std::move(*volume);
        return;
    }
    const std::string path = u.path();
    // The metadata attributes, as the metadata engine maps them on Linux (see MetadataItem.h).
    platform::MetadataItemPtr item = platform::MetadataItem::forPath(path);
    // Without a metadata item every attribute is simply absent, so the date rules below need no
    // null checks of their own.
    auto attribute = [&](MetadataAttribute a) -> OptDate { return item ? item->date(a) : std::nullopt; };
    const OptDate fsCreation = attribute(MetadataAttribute::fsCreationDate);
    const OptDate added = attribute(MetadataAttribute::dateAdded);
    const OptDate modified = attribute(MetadataAttribute::contentModificationDate);
    const OptDate changed = attribute(MetadataAttribute::attributeChangeDate);
    // The file information: last use from the desktop's recently-used records, kind and mtime.
    platform::RecentlyUsedIndex& recentlyUsed =
        services.recentlyUsed ? *services.recentlyUsed : platform::RecentlyUsedIndex::shared();
    const OptDate infoLastUse = recentlyUsed.lastUsed(path);
    const bool infoIsDirectory = item && item->isDirectory();
    const OptDate infoModified = item ? OptDate(item->contentModificationDate()) : std::nullopt;

    url = u;
    name = displayName(u);
    isDirectory = isDirectoryOnDisk(path);
    // The first present date wins here, not the latest: a creation date hides a more recent last
    // use.
    if (isDirectory) displayDateDir = firstOf({fsCreation, infoLastUse, modified});

    // An ".app" folder is dated by the file rule below, from its modified and added dates,
    // although isDirectory stays true for it. The lower-casing makes "Foo.APP" count too.
    const bool countsAsFolder = infoIsDirectory && !asciiLower(path).ends_with(".app");
    if (countsAsFolder) {
        lastUseDate = folderUseDate(fsCreation, added, changed, displayDateDir);
    } else if (auto latest = latestOf({modified, added, infoModified})) {
        lastUseDate = latest;
    } else {
        // Reached only when the item has no modified or added date at all; the change date then
        // goes before the creation date.
        lastUseDate = firstOf({changed, fsCreation});
    }

    creationDate = fsCreation;
    addedToDirectoryDate = added;
    fsCreationDate = fsCreation;
    contentModificationDate = modified;
    attributeChangeDate = changed;

    // Appearance is taken from the added or creation date first, so the file attributes are read
    // again only when both are missing. Dates already found are kept: the fallback fills gaps and
    // overwrites nothing.
    if (!addedToDirectoryDate && !fsCreationDate) {
        auto attributes = platform::FileOps::attributes(path);
        if (attributes.isSuccess()) {
            if (auto created = attributes.value().creationDate) {
                fsCreationDate = created;
                if (!creationDate) creationDate = created;
            }
            if (!contentModificationDate) contentModificationDate = attributes.value().modificationDate;
        }
    }
}

RecentFile::RecentFile(const platform::MetadataItem& item, const platform::URL& u)
    : RecentFile(item, u, Services{}) {}

// Works from the attributes of the given item, with no fallback to the file attributes. The
// creation date comes from the content creation attribute, where the URL constructor uses the file
// system's, so the two can give one file different dates.
RecentFile::RecentFile(const platform::MetadataItem& item, const platform::URL& u, const Services& services) {
    if (auto volume = volumeRecord(u, services.drives)) {
        *this = std::move(*volume);
        return;
    }
    auto attribute = [&](MetadataAttribute a) { return item.date(a); };
    url = u;
    name = displayName(u);
    // The kind comes from the content type, not from a disk check, and it decides below which
    // last-use rule applies.
    isDirectory = isFolderLike(item);
    const OptDate contentCreation = attribute(MetadataAttribute::contentCreationDate);
    const OptDate modified = attribute(MetadataAttribute::contentModificationDate);
    const OptDate added = attribute(MetadataAttribute::dateAdded);
    const OptDate changed = attribute(MetadataAttribute::attributeChangeDate);
    if (isDirectory)
        displayDateDir = firstOf({contentCreation, attribute(MetadataAttribute::lastUsedDate), modified});

    if (isDirectory) {
        lastUseDate = folderUseDate(contentCreation, added, changed, displayDateDir);
    } else if (auto latest = latestOf({modified, added})) {
        lastUseDate = latest;
    } else {
        lastUseDate = firstOf({changed, contentCreation});
        // A file with no usable date counts as used now. The URL constructor leaves the date
        // absent in the same case.
        if (!lastUseDate) lastUseDate = platform::Date::now();
    }

    creationDate = contentCreation;
    addedToDirectoryDate = added;
    downloadedDate = attribute(MetadataAttribute::downloadedDate);
    fsCreationDate = attribute(MetadataAttribute::fsCreationDate);
    contentModificationDate = modified;
    fsContentChangeDate = attribute(MetadataAttribute::fsContentChangeDate);
    attributeChangeDate = changed;
}

// The mount date fills the fields that latestDate() and appearanceDate() read, so both give that
// date for a volume outside the cloud roots. The downloaded and content-change dates stay absent.
RecentFile RecentFile::volumeRoot(const platform::URL& root, platform::Date mountDate) {
    RecentFile file;
    file.url = root;
    file.name = root.lastPathComponent();
    file.isDirectory = true;
    file.isExternalVolume = true;
    file.displayDateDir = mountDate;
    file.lastUseDate = mountDate;
    file.creationDate = mountDate;
    file.addedToDirectoryDate = mountDate;
    file.fsCreationDate = mountDate;
    file.contentModificationDate = mountDate;
    file.attributeChangeDate = mountDate;
    return file;
}

platform::Date RecentFile::latestDate() const {
    if (isCloudFolder(*this)) return platform::Date::distantPast();
    // Takes the maximum where appearanceDate() takes the first present: added on 2 March and
    // created on 5 March gives 5 March here and 2 March there.
    auto latest = latestOf({addedToDirectoryDate, downloadedDate, contentModificationDate, fsContentChangeDate,
                            fsCreationDate, creationDate, attributeChangeDate});
    return latest.value_or(platform::Date::distantPast());
}

platform::Date RecentFile::appearanceDate() const {
    if (isCloudFolder(*this)) return platform::Date::distantPast();
    // The distant past for an item without dates sorts it below dated ones and keeps callers from
    // handling an absent value.
    return firstOf({addedToDirectoryDate, fsCreationDate, creationDate, attributeChangeDate})
        .value_or(platform::Date::distantPast());
}

platform::Date RecentFile::effectiveDate(EditBatchTracker& batches) const {
    return effectiveDate(url, appearanceDate(), contentModificationDate, fsContentChangeDate, batches);
}

platform::Date RecentFile::effectiveDate(const platform::URL& url, platform::Date appear,
                                         std::optional<platform::Date> contentModificationDate,
                                         std::optional<platform::Date> fsContentChangeDate, EditBatchTracker& batches) {
    const std::string path = url.path();
    const bool inBatch = batches.isInBatch(path);
    const OptDate edit = firstOf({contentModificationDate, fsContentChangeDate});
    if (!edit) return appear;
    const std::string ext = asciiLower(url.pathExtension());
    if (!isTrustedEditCandidate(url) || inBatch) return appear;
    // The lead depends on the extension. An "xml" file is both trusted content and configuration,
    // so an edit 3.0 after its appearance is ignored, while one 8.0 after passes the 5.0 lead.
    if (*edit - appear < editLead(ext)) return appear;
    // Keeps the result from falling before the appearance, whatever lead was asked for.
    return *edit >= appear ? *edit : appear;
}

// Climbs from the item until its component count is down to the limit, then reverses the list.
// With home "/home/ann" (3 components) the limit is 4, so "/home/ann/Documents/a.txt" (5) gives
// Documents, then a.txt.
std::vector<platform::URL> RecentFile::ancestorChain(const platform::URL& url) {
    const std::string path = url.path();
    auto componentCount = [](std::string_view p) {
        if (p.empty()) return std::size_t(0);
        std::size_t n = 1;  // the leading "/"
        bool inPart = false;
        for (char c : p) {
            // Repeated or trailing slashes add nothing: "/a//b/" counts 3, the same as "/a/b".
            if (c == '/') inPart = false;
            else if (!inPart) inPart = true, ++n;
        }
        return n;
    };
    // Held for the whole function, because the root and prefix found below are views into this
    // table's strings.
    const auto places = PlacePaths::current();
    // Outside the known places the chain begins at the first folder below "/": "/srv/data/x" gives
    // "/srv", "/srv/data" and the item.
    std::size_t limit = 2;
    if (auto root = places->cloudRootOf(path)) {
        limit = componentCount(*root);  // the provider's folder is the root
    } else if (auto prefix = places->volumePrefixOf(path)) {
        // The prefix "/media/ann/" counts 3, so the limit of 4 stops the climb at the disk's own
        // folder.
        limit = componentCount(*prefix) + 1;  // the volume root
    } else if (!places->home.empty() && places->home != "/" && path.starts_with(places->home)) {
        limit = componentCount(places->home) + 1;  // the top folder in the home folder
    }
    // Starting with the item keeps the chain from being empty, even when the path is already at or
    // above the limit; breadcrumbChain() relies on this when it calls back().
    std::vector<platform::URL> chain{url};
    while (componentCount(chain.back().path()) > limit) chain.push_back(chain.back().deletingLastPathComponent());
    std::reverse(chain.begin(), chain.end());
    return chain;
}

std::vector<platform::URL> RecentFile::breadcrumbChain(const platform::URL& url) {
    auto chain = ancestorChain(url);
    // The result can be empty: a file directly in the home folder is its own whole chain and is
    // removed here.
    if (!isDirectoryOnDisk(chain.back().path())) chain.pop_back();
    return chain;
}

bool RecentFile::isPersistable() const {
    // Only volumeRoot() sets the flag here, so the path test is what catches files and folders
    // inside a volume.
    return !isExternalVolume && !PlacePaths::current()->volumePrefixOf(url.path());
}

// Does not check isPersistable(), and the stored form has no external-volume flag, so callers must
// ask first. A new date field has to be added here, in fromPersisted(), in PersistedMeta and in
// its jsonFields(), or it is lost on the way.
RecentFile::PersistedMeta RecentFile::persisted() const {
    PersistedMeta m;
    m.path = url.path();
    m.name = name;
    m.isDirectory = isDirectory;
    m.lastUseDate = lastUseDate;
    m.creationDate = creationDate;
    m.addedToDirectoryDate = addedToDirectoryDate;
    m.downloadedDate = downloadedDate;
    m.fsCreationDate = fsCreationDate;
    m.contentModificationDate = contentModificationDate;
    m.fsContentChangeDate = fsContentChangeDate;
    m.attributeChangeDate = attributeChangeDate;
    m.displayDateDir = displayDateDir;
    return m;
}

RecentFile RecentFile::fromPersisted(const PersistedMeta& m) {
    RecentFile file;
    // The stored kind is handed to the URL, so it reflects what the item was when saved, not what
    // is on disk now.
    file.url = platform::URL::fileURLWithPath(m.path, m.isDirectory);
    file.name = m.name;
    file.isDirectory = m.isDirectory;
    file.lastUseDate = m.lastUseDate;
    file.creationDate = m.creationDate;
    file.addedToDirectoryDate = m.addedToDirectoryDate;
    file.downloadedDate = m.downloadedDate;
    file.fsCreationDate = m.fsCreationDate;
    file.contentModificationDate = m.contentModificationDate;
    file.fsContentChangeDate = m.fsContentChangeDate;
    file.attributeChangeDate = m.attributeChangeDate;
    file.displayDateDir = m.displayDateDir;
    return file;
}

bool isFolderLike(const platform::MetadataItem& item) {
    // Only folders have folder, directory or package types here (a package is a folder with a
    // package extension), so a file needs no type lookup by name, which is the costly part.
    if (!item.isDirectory()) return false;
    const auto identifier = item.contentType();
    // A directory whose content type is empty or unknown to the type table is not treated as a
    // folder, so the item constructor dates it by the file rule.
    if (identifier.empty()) return false;
    const auto type = platform::UTType::fromIdentifier(identifier);
    if (!type) return false;
    return type->conforms(platform::UTType::folder()) || type->conforms(platform::UTType::directory()) ||
           type->conforms(platform::UTType::package());
}

}  // namespace lumbra
