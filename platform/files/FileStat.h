#pragma once

// Internal: statx for the metadata engine, asking only for the fields its items carry.

#include "platform/files/MetadataItem.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace platform::detail {

inline constexpr unsigned kItemStatxMask = STATX_TYPE | STATX_MODE | STATX_MTIME | STATX_CTIME | STATX_BTIME;

inline Date dateOf(const struct statx_timestamp& t) {
    return Date::fromTimeIntervalSince1970(double(t.tv_sec) + double(t.tv_nsec) * 1e-9);
}

inline uint64_t deviceOf(const struct statx& stx) {
    return (uint64_t(stx.stx_dev_major) << 32) | stx.stx_dev_minor;
}

// Fills `out` for `name` relative to `dirfd` (or an absolute path with AT_FDCWD), without following
// a symbolic link and without making a network file system refresh its attributes.
inline bool statItem(int dirfd, const char* name, MetadataItem::Stat& out) {
    struct statx stx {};
    if (::statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, kItemStatxMask, &stx) != 0)
        return false;
    out.mode = stx.stx_mode;
    out.mtime = dateOf(stx.stx_mtime);
    out.ctime = dateOf(stx.stx_ctime);
    if (stx.stx_mask & STATX_BTIME) out.btime = dateOf(stx.stx_btime);
    else out.btime.reset();
    out.dev = deviceOf(stx);
    return true;
}

}  // namespace platform::detail
