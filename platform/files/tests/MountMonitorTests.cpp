/*
 * Checks three things about mounted file systems: how text in the kernel's mountinfo format
 * becomes entries, how the difference between two reads of such a table becomes mount and unmount
 * events, and which entries count as volumes to show a user. The event test drives the monitor by
 * hand: it replaces the table file, calls rescan, then drains the main queue, and only after that
 * has the handler run. The visibility test feeds one-line tables through the same parser, so its
 * entries have the shape the monitor produces.
 */
#include "platform/files/MountMonitor.h"

#include "platform/core/PlatformPaths.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <fstream>

using platform::MountEntry;
using platform::MountEvent;
using platform::MountMonitor;

namespace {
// The lone "-" ends the optional fields, such as shared:1, which may be absent as in the last
// line; type, source and super-block options follow it. The garbage line has no such separator, so
// six lines give five entries. Special characters are octal escapes: \040 is a space, \134 a
// backslash, \011 a tab.
const char* kMountTable =
    "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "40 22 8:17 / /media/ann/USB\\040STICK rw,nosuid,nodev shared:30 - vfat /dev/sdb1 rw,uid=1000\n"
    "41 22 0:50 / /mnt/share rw shared:31 - nfs4 server:/export rw,vers=4.2\n"
    "42 22 0:51 / /media/ann/hidden rw,x-gvfs-hide - ext4 /dev/sdc1 rw\n"
    "garbage line\n"
    "43 22 0:52 / /run/media/ann/Back\\134slash\\011tab rw - btrfs /dev/sdd1 rw\n";

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so a rescan right after this call reads the whole new text.
void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }
}  // namespace

TEST(MountMonitorTest, ParsesEscapesOptionsAndKinds) {
    const auto entries = MountMonitor::parse(kMountTable);
    // Stops the test on a wrong count, because the lines below index up to entries[4], which is
    // the line after the garbage one.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].mountPoint, "/");
    EXPECT_EQ(entries[1].mountPoint, "/media/ann/USB STICK");
    EXPECT_EQ(entries[1].fsType, "vfat");
    EXPECT_EQ(entries[1].source, "/dev/sdb1");
    EXPECT_TRUE(entries[1].hasOption("nosuid"));
    EXPECT_TRUE(entries[1].hasOption("uid=1000"));  // super-block options count too
    EXPECT_FALSE(entries[1].isNetwork());
    EXPECT_TRUE(entries[2].isNetwork());
    EXPECT_TRUE(entries[3].isHidden());
    EXPECT_EQ(entries[4].mountPoint, "/run/media/ann/Back\\slash\ttab");
    EXPECT_TRUE(platform::isNetworkFileSystemType("fuse.sshfs"));
    EXPECT_TRUE(platform::isNetworkFileSystemType("cifs"));
    EXPECT_TRUE(platform::isNetworkFileSystemType("9p"));
    EXPECT_FALSE(platform::isNetworkFileSystemType("ext4"));
}

TEST(MountMonitorTest, RescanPostsMountsAndUnmountsOnTheMainQueue) {
    const auto path = platform::PlatformPaths::home() + "/mountinfo";
    // This is the baseline. The root is in each table of this test, so no event is expected for
    // it, even though its options change between rw and rw,relatime.
    write(path, "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n");
    std::vector<std::string> seen;
    auto monitor = MountMonitor::create(
        [&](const MountEvent& e) {
            seen.push_back((e.kind == MountEvent::Kind::mounted ? "+" : "-") + e.entry.mountPoint);
        },
        path, false);
    write(path, kMountTable);
    monitor->rescan();
    EXPECT_TRUE(seen.empty());  // handlers run on the main queue
    platform::test::drainMainQueue();
    EXPECT_EQ(seen, (std::vector<std::string>{"+/media/ann/USB STICK", "+/mnt/share", "+/media/ann/hidden",
                                              "+/run/media/ann/Back\\slash\ttab"}));
    seen.clear();
    // The stick goes away; another file system is mounted over /mnt/share.
    write(path,
          "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
          "41 22 0:50 / /mnt/share rw - ext4 /dev/sde1 rw\n");
    monitor->rescan();
    platform::test::drainMainQueue();
    // Unmounts come before mounts. /mnt/share keeps its mount id, device number and mount point,
    // but its type and source change, so it must be reported as gone and then as new.
    EXPECT_EQ(seen, (std::vector<std::string>{"-/media/ann/USB STICK", "-/mnt/share", "-/media/ann/hidden",
                                              "-/run/media/ann/Back\\slash\ttab", "+/mnt/share"}));
    EXPECT_EQ(monitor->mounts().size(), 2u);
}

TEST(MountMonitorTest, ReadsTheRealTableAndStopsItsThread) {
    auto monitor = MountMonitor::create([](const MountEvent&) {});
    bool hasRoot = false;
    for (const auto& m : monitor->mounts()) hasRoot = hasRoot || m.mountPoint == "/";
    EXPECT_TRUE(hasRoot);
    monitor.reset();  // joins the reader
}

TEST(MountMonitorTest, UserVisibleVolumesFollowFileManagers) {
    const auto fstab = platform::FstabMarks::parse(
        "# /etc/fstab\n"
        "UUID=1111 /               ext4 defaults 0 1\n"
        "\n"
        "LABEL=data /mnt/data      ext4 defaults,x-gvfs-show 0 2\n"
        "/dev/sdc1  /media/u/Hidden ext4 noauto,x-gvfs-hide 0 0\n"
        "/dev/sdd1\t/mnt/Two\\040Words\tvfat\tuser,x-gvfs-show\t0 0\n"
        "/dev/sde1  /mnt/twice     ext4 x-gvfs-show 0 0\n"
        "/dev/sde1  /mnt/twice     ext4 defaults 0 0\n"
        "   # /dev/sdf1 /mnt/commented ext4 x-gvfs-show 0 0\n"
        "short line\n");
    EXPECT_TRUE(fstab.has("/mnt/data", "x-gvfs-show"));
    // A trailing slash makes no difference to the look-up.
    EXPECT_TRUE(fstab.has("/mnt/data/", "x-gvfs-show"));
    EXPECT_TRUE(fstab.has("/mnt/Two Words", "x-gvfs-show"));
    EXPECT_FALSE(fstab.has("/mnt/twice", "x-gvfs-show"));  // the last line for a point wins
    EXPECT_FALSE(fstab.has("/mnt/commented", "x-gvfs-show"));

    // Under userRoots a volume is shown unless something rules it out; under optInRoots it needs
    // x-gvfs-show in fstab, which is why /mnt/x stays hidden and /mnt/data does not.
    platform::VisibleVolumeRules rules;
    rules.userRoots = {"/media/u/", "/run/media/u/"};
    rules.optInRoots = {"/mnt/"};
    rules.fstab = fstab;
    struct Case {
        const char* point;
        const char* type;
        const char* options;
        bool shown;
    } cases[] = {
        {"/media/u/USB", "ext4", "rw", true},
        {"/run/media/u/Card", "exfat", "rw", true},
        {"/media/u/Hidden", "ext4", "rw", false},          // fstab: x-gvfs-hide
        {"/media/u/Marked", "ext4", "rw,x-gvfs-hide", false},  // the table's own mark
        {"/mnt/x", "ext4", "rw", false},                   // a loop mount an administrator made
        {"/mnt/data", "ext4", "rw", true},                 // fstab: x-gvfs-show
        {"/mnt/Two Words", "vfat", "rw", true},
        {"/mnt/twice", "ext4", "rw", false},
        {"/media/u/Share", "nfs4", "rw", false},
        {"/media/u/Box", "fuse.sshfs", "rw", false},
        {"/", "ext4", "rw", false},
        {"/media/u/.hidden", "ext4", "rw", false},
        {"/media/u/Snap", "squashfs", "ro", false},
        {"/media/u/Ram", "tmpfs", "rw", false},
        {"/media/u/USB/inner", "ext4", "rw", false},       // not a volume root
        {"/media/other/USB", "ext4", "rw", false},         // another user's
        {"/media/u/", "ext4", "rw", false},
        {"/home/u/media", "ext4", "rw", false},
    };
    for (const auto& c : cases) {
        std::string point;
        // A raw space would split the mount point into two fields, so "/mnt/Two Words" goes in as
        // "/mnt/Two\040Words" and the parser turns it back. Only spaces are escaped here; a case
        // with a tab or backslash would need more.
        for (const char* p = c.point; *p; ++p) point += *p == ' ' ? std::string("\\040") : std::string(1, *p);
        const auto entries =
            MountMonitor::parse("50 22 8:1 / " + point + " " + c.options + " - " + c.type + " /dev/x rw\n");
        ASSERT_EQ(entries.size(), 1u) << c.point;
        EXPECT_EQ(platform::isUserVisibleVolume(entries[0], rules), c.shown) << c.point;
    }

    // No fstab (or an unreadable one): no marks, the rule holds.
    const auto none = platform::FstabMarks::read(platform::PlatformPaths::home() + "/no-such-fstab");
    EXPECT_TRUE(none.options.empty());
}
