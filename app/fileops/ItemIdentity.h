#pragma once

// What an item is, as the file engine first saw it: its file-system object (device and inode), its
// type and, where the file system keeps one, its birth time (an inode number freed by a removal may
// be given to the next file made on the same drive; its birth time then differs). A name that holds
// another object now (the item removed and something else made there, or moved in) does not hold
// the item, whatever it looks like; an item written to in place still is the item.
//
//   const auto first = ItemIdentity::at(path);          // when the step first looks at it
//   ...
//   if (first && ItemIdentity::at(path).sameItem(*first)) ...   // still the one it copied
//
// Threads: any; each call looks at the disk once (statx, links not followed).

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>

namespace lumbra {

struct ItemIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    mode_t type = 0;  // the S_IFMT bits
    bool hasBirth = false;
    std::int64_t birthSeconds = 0;
    std::uint32_t birthNanoseconds = 0;
    // The errno of the look, when it failed: nothing else is set then.
    int error = 0;

    explicit operator bool() const { return error == 0 && type != 0; }

    // The item at `path` now; `error` set when it cannot be looked at.
    static ItemIdentity at(const std::string& path) {
        ItemIdentity identity;
        struct statx sx {};
        if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME, &sx) != 0) {
            identity.error = errno ? errno : EIO;
            return identity;
        }
        identity.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        identity.inode = sx.stx_ino;
        identity.type = sx.stx_mode & S_IFMT;
        identity.hasBirth = (sx.stx_mask & STATX_BTIME) != 0;
        identity.birthSeconds = sx.stx_btime.tv_sec;
        identity.birthNanoseconds = sx.stx_btime.tv_nsec;
        return identity;
    }
    // From a look already made (no birth time).
    static ItemIdentity of(const struct stat& st) {
        ItemIdentity identity;
        identity.device = st.st_dev;
        identity.inode = st.st_ino;
        identity.type = st.st_mode & S_IFMT;
        return identity;
    }

    // The same object of the same type; birth times compared only when both have one.
    bool sameItem(const ItemIdentity& other) const {
        if (!*this || !other) return false;
        if (device != other.device || inode != other.inode || type != other.type) return false;
        return !hasBirth || !other.hasBirth ||
               (birthSeconds == other.birthSeconds && birthNanoseconds == other.birthNanoseconds);
    }

    // As one line of text for a record ("<device> <inode> <type> <birth seconds> <birth ns>", the
    // birth "-" when there is none), and back; a line that does not read gives an empty identity.
    std::string text() const {
        return std::to_string(static_cast<unsigned long long>(device)) + " " +
               std::to_string(static_cast<unsigned long long>(inode)) + " " + std::to_string(static_cast<unsigned>(type)) +
               " " + (hasBirth ? std::to_string(birthSeconds) + " " + std::to_string(birthNanoseconds) : std::string("- -"));
    }
    static ItemIdentity fromText(const std::string& line);
};

}  // namespace lumbra
