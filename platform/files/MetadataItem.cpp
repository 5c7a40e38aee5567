/*
 * Turns the result of one stat call into a fixed set of attributes that can be asked for by enum
 * value or by Spotlight name. The constructor stores the times and settles the added date; the
 * content type and the extended attributes are worked out at the first request, each behind its
 * own once flag, unless the constructor with a folder descriptor has already read the latter. A
 * request by name goes through the name table to the enum, then either to a text or list getter or
 * on to date(). The last used date is the exception to the snapshot, as it comes from
 * RecentlyUsedIndex at each call.
 */
#include "platform/files/MetadataItem.h"

#include "platform/files/FileStat.h"
#include "platform/files/FirstSeenRecord.h"
#include "platform/files/RecentlyUsedIndex.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

namespace platform {

namespace {

// Both lookups and attributes() walk this table, so a new enum value needs a row here and a larger
// size. A size larger than the number of rows would add entries that pair `path` with an empty
// name.
constexpr std::array<std::pair<MetadataAttribute, std::string_view>, 12> kNames{{
    {MetadataAttribute::path, "kMDItemPath"},
    {MetadataAttribute::fsName, "kMDItemFSName"},
    {MetadataAttribute::contentType, "kMDItemContentType"},
    {MetadataAttribute::fsCreationDate, "kMDItemFSCreationDate"},
    {MetadataAttribute::contentCreationDate, "kMDItemContentCreationDate"},
    {MetadataAttribute::contentModificationDate, "kMDItemContentModificationDate"},
    {MetadataAttribute::fsContentChangeDate, "kMDItemFSContentChangeDate"},
    {MetadataAttribute::attributeChangeDate, "kMDItemAttributeChangeDate"},
    {MetadataAttribute::dateAdded, "kMDItemDateAdded"},
    {MetadataAttribute::lastUsedDate, "kMDItemLastUsedDate"},
    {MetadataAttribute::downloadedDate, "kMDItemDownloadedDate"},
    {MetadataAttribute::whereFroms, "kMDItemWhereFroms"},
}};

// The extended attribute `name` of the item at `rel` in the open folder `dirfd`, not following a
// link: getxattrat (Linux 6.13) where the kernel has it, else by the item's whole path.
ssize_t getXattr(const std::string& path, int dirfd, const char* rel, const char* name, void* value, size_t size) {
#if defined(__NR_getxattrat)
    constexpr long kGetxattrat = __NR_getxattrat;
#elif !defined(__alpha__)
    constexpr long kGetxattrat = 464;  // one number on every architecture but alpha
#else
    constexpr long kGetxattrat = -1;
#endif
    // Shared by all threads, so one refusal spares every later call the failing attempt. Relaxed
    // order is enough because the flag guards no other data: a thread that sees it late only tries
    // once more.
    static std::atomic<bool> unavailable{kGetxattrat < 0};
    if (dirfd != AT_FDCWD && !unavailable.load(std::memory_order_relaxed)) {
        // The kernel reads this block by layout: a 64-bit address, then two 32-bit fields, 16
        // bytes in all. The flags must be zero for a read.
        struct {
            uint64_t value;
            uint32_t size;
            uint32_t flags;
        } args{uint64_t(uintptr_t(value)), uint32_t(size), 0};
        const long n = ::syscall(kGetxattrat, dirfd, rel, AT_SYMLINK_NOFOLLOW, name, &args, sizeof args);
        // A kernel without it says ENOSYS; a sandbox's system-call filter may say EPERM.
        if (n >= 0 || (errno != ENOSYS && errno != EPERM)) return ssize_t(n);
        unavailable = true;
    }
    // Also the direct route when there is no folder descriptor; `rel` is not used here. The "l"
    // form keeps to the link itself, as AT_SYMLINK_NOFOLLOW does above.
    return ::lgetxattr(path.c_str(), name, value, size);
}

std::optional<std::string> readXattr(const std::string& path, int dirfd, const char* rel, const char* name) {
    // Most of the work is meant to end with the first call. A 700-byte value gives ERANGE, the
    // size query says 700, and the second attempt reads it into 701 bytes. The loop allows for a
    // value that grows between the size query and the read, and gives up after three attempts.
    std::string buf(512, '\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t n = getXattr(path, dirfd, rel, name, buf.data(), buf.size());
        if (n >= 0) {
            // Trailing NULs are dropped, so a value stored with its terminator equals one without.
            // A value made only of NULs comes out empty, which readExtendedAttributes() treats as
            // absent.
            buf.resize(size_t(n));
            while (!buf.empty() && buf.back() == '\0') buf.pop_back();
            return buf;
        }
        if (errno != ERANGE) return std::nullopt;
        const ssize_t size = getXattr(path, dirfd, rel, name, nullptr, 0);
        if (size < 0) return std::nullopt;
        // The extra byte keeps the buffer from being empty: a read with size 0 is a size query and
        // would return a length without filling anything.
        buf.assign(size_t(size) + 1, '\0');
    }
    return std::nullopt;
}

}  // namespace

std::string_view metadataAttributeName(MetadataAttribute attribute) {
    for (const auto& [a, n] : kNames)
        if (a == attribute) return n;
    return {};
}

std::optional<MetadataAttribute> metadataAttributeFromName(std::string_view name) {
    for (const auto& [a, n] : kNames)
        if (n == name) return a;
    return std::nullopt;
}

// New enum values count as dates unless they are listed here, and they also need a case in date(),
// which otherwise returns none for them.
bool isDateAttribute(MetadataAttribute a) {
    switch (a) {
    case MetadataAttribute::path:
    case MetadataAttribute::fsName:
    case MetadataAttribute::contentType:
    case MetadataAttribute::whereFroms: return false;
    default: return true;
    }
}

// Allocated only when an origin URL was found, so a non-null xattr_ is itself the sign that the
// item was downloaded.
struct MetadataItem::Lazy {
    std::vector<std::string> whereFroms;
};

MetadataItemPtr MetadataItem::forPath(const std::string& path) {
    Stat st;
    if (path.empty() || !detail::statItem(AT_FDCWD, path.c_str(), st)) return nullptr;
    // "/tmp/a//" becomes "/tmp/a", while "/" stays. With a trailing slash the file name would be
    // empty and the first-seen lookup would use a different key.
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return std::make_shared<MetadataItem>(p, st, FirstSeenRecord::shared().lookup(p));
}

MetadataItem::MetadataItem(std::string path, const Stat& stat, std::optional<Date> firstSeen)
    : path_(std::move(path)), mode_(stat.mode), hasBtime_(stat.btime.has_value()), dev_(stat.dev) {
    // For "/home/a.txt" the last slash is at 5, so the name starts at 6; a path without a slash is
    // all name.
    const auto slash = path_.find_last_of('/');
    nameOffset_ = slash == std::string::npos ? 0 : uint32_t(slash + 1);
    mtime_ = stat.mtime.timeIntervalSinceReferenceDate();
    ctime_ = stat.ctime.timeIntervalSinceReferenceDate();
    if (stat.btime) btime_ = stat.btime->timeIntervalSinceReferenceDate();
    // Chosen once, so a later change to the first-seen record does not alter an existing item,
    // only the next one made for the path.
    added_ = firstSeen ? firstSeen->timeIntervalSinceReferenceDate() : stat.btime ? btime_ : ctime_;
}

// Defined here because the unique_ptr member needs the complete Lazy type to delete it.
MetadataItem::~MetadataItem() = default;

bool MetadataItem::isDirectory() const { return S_ISDIR(mode_); }
bool MetadataItem::isSymlink() const { return S_ISLNK(mode_); }

std::string MetadataItem::contentType() const { return type()->identifier(); }

std::optional<UTType> MetadataItem::type() const {
    // Only the pointer is kept, so the Info must outlive the item.
    std::call_once(typeOnce_, [this] { type_ = UTType::forFileName(fileName(), isDirectory(), isSymlink()).info(); });
    return UTType(type_);
}

MetadataItem::MetadataItem(std::string path, const Stat& stat, std::optional<Date> firstSeen, int dirfd)
    : MetadataItem(std::move(path), stat, firstSeen) {
    // Uses path_, since the parameter has been moved from. The name is the tail of the path and so
    // is NUL-terminated. The descriptor is needed only during this call.
    readExtendedAttributes(dirfd, path_.c_str() + nameOffset_);
    xattrRead_ = true;
}

// Writes xattr_ from a const method without a lock, so it may run only in the constructor or under
// xattrOnce_. A referrer without an origin URL is ignored, and a failed read counts as absent and
// is not repeated.
void MetadataItem::readExtendedAttributes(int dirfd, const char* rel) const {
    auto origin = readXattr(path_, dirfd, rel, "user.xdg.origin.url");
    if (!origin || origin->empty()) return;
    auto lazy = std::make_unique<Lazy>();
    lazy->whereFroms.push_back(std::move(*origin));
    if (auto referrer = readXattr(path_, dirfd, rel, "user.xdg.referrer.url"); referrer && !referrer->empty())
        lazy->whereFroms.push_back(std::move(*referrer));
    xattr_ = std::move(lazy);
}

void MetadataItem::loadExtendedAttributes() const {
    if (xattrRead_) return;
    std::call_once(xattrOnce_, [this] { readExtendedAttributes(AT_FDCWD, path_.c_str()); });
}

std::optional<Date> MetadataItem::lastUsedDate() const { return RecentlyUsedIndex::shared().lastUsed(path_); }

std::optional<Date> MetadataItem::downloadedDate() const {
    // Has to come before the look at xattr_: call_once also makes a value loaded by another thread
    // visible to this one.
    loadExtendedAttributes();
    if (!xattr_) return std::nullopt;
    return hasBtime_ ? Date(btime_) : Date(mtime_);
}

std::vector<std::string> MetadataItem::whereFroms() const {
    loadExtendedAttributes();
    return xattr_ ? xattr_->whereFroms : std::vector<std::string>{};
}

std::optional<Date> MetadataItem::date(MetadataAttribute a) const {
    switch (a) {
    case MetadataAttribute::fsCreationDate: return fsCreationDate();
    case MetadataAttribute::contentCreationDate: return contentCreationDate();
    case MetadataAttribute::contentModificationDate: return contentModificationDate();
    case MetadataAttribute::fsContentChangeDate: return fsContentChangeDate();
    case MetadataAttribute::attributeChangeDate: return attributeChangeDate();
    case MetadataAttribute::dateAdded: return dateAdded();
    case MetadataAttribute::lastUsedDate: return lastUsedDate();
    case MetadataAttribute::downloadedDate: return downloadedDate();
    default: return std::nullopt;
    }
}

MetadataValue MetadataItem::attribute(MetadataAttribute a) const {
    switch (a) {
    case MetadataAttribute::path: return path_;
    case MetadataAttribute::fsName: return std::string(fileName());
    case MetadataAttribute::contentType: return contentType();
    case MetadataAttribute::whereFroms: {
        auto w = whereFroms();
        // An empty list is reported as absent, so attributes() leaves the key out.
        if (w.empty()) return std::monostate{};
        return w;
    }
    default:
        if (auto d = date(a)) return *d;
        return std::monostate{};
    }
}

MetadataValue MetadataItem::attribute(std::string_view name) const {
    if (auto a = metadataAttributeFromName(name)) return attribute(*a);
    return std::monostate{};
}

// Asks for every attribute in the table, and so forces the extended attribute read, the type
// lookup and the recently-used lookup.
std::map<std::string, MetadataValue> MetadataItem::attributes() const {
    std::map<std::string, MetadataValue> out;
    for (const auto& [a, n] : kNames) {
        auto v = attribute(a);
        if (!std::holds_alternative<std::monostate>(v)) out.emplace(std::string(n), std::move(v));
    }
    return out;
}

// Exact comparison of doubles works because both sides went through the same conversion. Extended
// attributes are not compared, but setting one moves ctime, which is.
bool MetadataItem::sameSnapshot(const MetadataItem& o) const {
    return path_ == o.path_ && mode_ == o.mode_ && mtime_ == o.mtime_ && ctime_ == o.ctime_ &&
           hasBtime_ == o.hasBtime_ && btime_ == o.btime_ && added_ == o.added_;
}

}  // namespace platform
