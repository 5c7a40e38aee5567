#pragma once

// The mounted file systems and their changes, from /proc/self/mountinfo (the stand-in for the
// workspace's mount and unmount notifications and the volume list of the file manager).
//
//   auto monitor = MountMonitor::create([](const MountEvent& e) { ... });   // main thread
//   for (const auto& m : monitor->mounts()) ...
//
// - mounts() is the table as last read; readMounts() reads a table now.
// - The kernel marks the mountinfo file with POLLPRI when the table changes; a reader thread then
//   reads it again, compares it with the previous table by mount point, and posts one event per
//   mount point that appeared (mounted) or went away (unmounted) to the main queue, in table order.
//   A mount point mounted over again with another file system is reported as unmounted, then
//   mounted. rescan() does the same at once on the calling thread (tests drive a fixture file
//   with it; POLLPRI is never raised for a plain file).
// - Mount points are decoded from the kernel's octal escapes ("\040" is a space, "\011" a tab,
//   "\012" a newline, "\134" a backslash); lines that do not parse are skipped.
//
// Threads: mounts() and rescan() from any thread; handlers on the main queue. Destroying the
// monitor stops its thread; events already posted are dropped. Cost: one read of a few KB per
// table change.

#include "platform_files_export.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct PLATFORM_FILES_EXPORT MountEntry {
    std::string mountPoint;  // decoded
    std::string fsType;      // "ext4", "vfat", "nfs4", "fuse.sshfs", ...
    std::string source;      // the device or share ("/dev/sdb1", "server:/export")
    std::vector<std::string> options;  // per-mount options, then the super-block options

    bool hasOption(std::string_view name) const;
    // NFS, SMB/CIFS, sshfs, 9p and the other file systems served by another machine.
    bool isNetwork() const;
    // Marked to be left out of file managers' volume lists ("x-gvfs-hide").
    bool isHidden() const { return hasOption("x-gvfs-hide"); }
    bool operator==(const MountEntry&) const = default;
};

struct MountEvent {
    enum class Kind { mounted, unmounted };
    Kind kind = Kind::mounted;
    MountEntry entry;
};

// Whether a file-system type is served over the network.
PLATFORM_FILES_EXPORT bool isNetworkFileSystemType(std::string_view fsType);

// The per-mount options /etc/fstab gives, by decoded mount point. The mount table never carries
// fstab's "x-" options, so the marks that file managers read ("x-gvfs-show", "x-gvfs-hide") come
// from here. Comments, blank lines and lines with fewer than four fields are skipped; a point
// named twice keeps its last line. A missing or unreadable file has no marks.
struct PLATFORM_FILES_EXPORT FstabMarks {
    std::map<std::string, std::vector<std::string>> options;

    bool has(const std::string& mountPoint, std::string_view option) const;
    static FstabMarks parse(std::string_view text);
    static FstabMarks read(const std::string& path = "/etc/fstab");
};

// Which mounts a person sees as volumes of their own, as file managers decide it.
struct PLATFORM_FILES_EXPORT VisibleVolumeRules {
    std::vector<std::string> userRoots;   // each ends with "/": shown unless fstab says x-gvfs-hide
    std::vector<std::string> optInRoots;  // each ends with "/": shown only when fstab says x-gvfs-show
    FstabMarks fstab;

    // The volume roots given (PlatformPaths::volumeRoots() and the like): "/mnt/" as opt-in, the
    // others as user roots; with the marks of the fstab at `fstabPath`.
    static VisibleVolumeRules forRoots(const std::vector<std::string>& roots, const std::string& fstabPath = "/etc/fstab");
    // /media/$USER/ and /run/media/$USER/, and /mnt/ as opt-in, with the marks of /etc/fstab.
    static VisibleVolumeRules current();
};

// A volume root (a root above plus exactly one component) that is shown: under a user root
// unless hidden, under an opt-in root only when marked to show. Never "/", a path with a
// component that starts with ".", a network file system or a system one (tmpfs, proc, squashfs,
// overlay, autofs, ...).
PLATFORM_FILES_EXPORT bool isUserVisibleVolume(const MountEntry& entry, const VisibleVolumeRules& rules);

class PLATFORM_FILES_EXPORT MountMonitor {
public:
    using Handler = std::function<void(const MountEvent&)>;
    static constexpr const char* defaultPath = "/proc/self/mountinfo";

    // Reads the table now and, when `watch` is set, starts the reader thread.
    static std::unique_ptr<MountMonitor> create(Handler handler, std::string path = defaultPath, bool watch = true);
    ~MountMonitor();
    MountMonitor(const MountMonitor&) = delete;
    MountMonitor& operator=(const MountMonitor&) = delete;

    std::vector<MountEntry> mounts() const;
    void rescan();

    // The entries of a mountinfo text, in order.
    static std::vector<MountEntry> parse(std::string_view text);
    // The table in `path` now; empty when it cannot be read.
    static std::vector<MountEntry> readMounts(const std::string& path = defaultPath);

    struct Impl;

private:
    explicit MountMonitor(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform
