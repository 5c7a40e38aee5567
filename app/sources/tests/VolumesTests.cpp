/*
 * Checks which mounts count as external drives and how their first-seen dates are kept. A Fixture
 * writes a mount table and, where needed, an fstab to the test home, and make() builds an
 * ExternalDrivesWatcher that reads them. Making the watcher scans the table and sends the mount
 * signals at once; after that, a test rewrites the table, calls rescanMounts() and drains the main
 * queue before it looks at the recorder. The stored dates live in the fixture's defaults, which
 * outlast each watcher, so making a second one acts as a restart.
 */
#include "app/sources/ExternalDrivesWatcher.h"
#include "app/sources/VolumePaths.h"
#include "app/sources/tests/SourcesTestSupport.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

using namespace lumbra;
using lumbra::test::SignalRecorder;

namespace {

// Each root ends in a slash, so that a match cannot stop in the middle of a folder name.
const std::vector<std::string> kRoots = {"/media/ann/", "/run/media/ann/", "/mnt/"};

// The lines follow the kernel's mountinfo format: the fifth field is the mount point, the sixth
// holds the mount options, and the file system type and source come after the dash. The kernel
// writes a space in a path as \040, which the watcher has to turn back into a space.
const char* kRootLine = "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n";
const char* kUsbLine = "40 22 8:17 / /media/ann/USB\\040STICK rw - vfat /dev/sdb1 rw\n";
const char* kImageLine = "44 22 7:0 / /run/media/ann/Disk\\040Image rw - iso9660 /dev/loop0 ro\n";
const char* kNfsLine = "41 22 0:50 / /mnt/share rw - nfs4 server:/export rw\n";
// The hide mark stands in the mount options of the line itself, unlike the fstab marks tested
// further down.
const char* kHiddenLine = "42 22 0:51 / /media/ann/recovery rw,x-gvfs-hide - ext4 /dev/sdc1 rw\n";
// Mounted inside another volume, so it is not directly below one of the roots.
const char* kDeepLine = "45 22 0:53 / /media/ann/USB\\040STICK/inner rw - ext4 /dev/sdf1 rw\n";

struct Fixture {
    std::string tablePath = lumbra::test::homePath("mountinfo");
    std::string fstabPath = lumbra::test::homePath("fstab");  // none written: no marks
    platform::UserDefaults defaults{lumbra::test::homePath("defaults.json")};
    SignalRecorder signals;

    // Replaces the whole table. The temporary stream is closed at the end of the statement, so the
    // text is on disk before the watcher reads it.
    void table(const std::string& text) { std::ofstream(tablePath, std::ios::trunc) << text; }
    std::unique_ptr<ExternalDrivesWatcher> make() {
        ExternalDrivesWatcher::Options o;
        o.mountInfoPath = tablePath;
        // Keeps the watcher from following mounts by itself, so a new table takes effect only when
        // the test calls rescanMounts().
        o.watchMounts = false;
        o.volumeRoots = kRoots;
        o.fstabPath = fstabPath;
        o.defaults = &defaults;
        o.signals = &signals.service;
        return std::make_unique<ExternalDrivesWatcher>(o);
    }
    std::vector<std::string> mountedPaths() {
        std::vector<std::string> out;
        for (const auto& m : signals.all<LBSignal::Volumes::Mounted>()) out.push_back(m.url.path());
        return out;
    }
};

}  // namespace

// A root is exactly one name below a volume folder, with or without a trailing slash. The volume
// folder itself does not count, an empty name as in "/media/ann//x" is rejected, and the prefix
// must stand at the start of the path, which rules out "/home/ann/media/ann/x".
TEST(SourcesVolumes, VolumePathTests) {
    struct Case {
        const char* path;
        bool inVolumes, root;
    } cases[] = {
        {"/media/ann/USB", true, true},       {"/media/ann/USB/", true, true},
        {"/media/ann/USB/a.txt", true, false}, {"/media/ann/", false, false},
        {"/media/ann", false, false},         {"/media/bob/USB", false, false},
        {"/mnt/data", true, true},            {"/run/media/ann/Disk Image", true, true},
        {"/home/ann/media/ann/x", false, false}, {"/media/ann//x", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isInVolumesFolder(c.path, kRoots), c.inVolumes) << c.path;
        EXPECT_EQ(isVolumeRootPath(c.path, kRoots), c.root) << c.path;
    }
}

TEST(SourcesVolumes, StartScanRecordsLocalVisibleVolumesOnly) {
    platform::ScopedManualClock clock;
    Fixture f;
    f.table(std::string(kRootLine) + kUsbLine + kImageLine + kNfsLine + kHiddenLine + kDeepLine);
    auto watcher = f.make();
    // No drain is needed here: the signals of the first scan are already recorded when make()
    // returns.
    EXPECT_EQ(f.mountedPaths(), (std::vector<std::string>{"/media/ann/USB STICK", "/run/media/ann/Disk Image"}));
    const auto list = watcher->mountedVolumeList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].second, platform::Clock::current().now());

    // The watcher answers from what it recorded, not from the shape of the path:
    // "/media/ann/gone", "/mnt/share" and "/media/ann/recovery" all look like volume roots and are
    // refused.
    struct Case {
        const char* path;
        bool root;
    } cases[] = {
        {"/media/ann/USB STICK", true}, {"/media/ann/USB STICK/inner", false}, {"/media/ann/", false},
        {"/mnt/share", false},          {"/media/ann/recovery", false},        {"/", false},
        {"/media/ann/gone", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(watcher->isVolumeRoot(platform::URL::fileURLWithPath(c.path, true)), c.root) << c.path;
}

TEST(SourcesVolumes, OnlyMountsAFileManagerListsAreDrives) {
    platform::ScopedManualClock clock;
    Fixture f;
    // Backup is hidden and /mnt/data is shown by these marks alone, since their mount table lines
    // carry neither option.
    std::ofstream(f.fstabPath) << "UUID=1 / ext4 defaults 0 1\n"
                                  "/dev/sdc1 /media/ann/Backup ext4 noauto,x-gvfs-hide 0 0\n"
                                  "LABEL=data /mnt/data ext4 defaults,x-gvfs-show 0 2\n";
    // Under /media/ann/ a plain mount is a drive unless it is hidden, a network share or a
    // squashfs image. Under /mnt/ it takes a show mark, so /mnt/x stays out and /mnt/data gets in.
    f.table(std::string(kRootLine) +
            "50 22 8:33 / /media/ann/USB rw - ext4 /dev/sdc2 rw\n"
            "51 22 8:34 / /media/ann/Backup rw - ext4 /dev/sdc1 rw\n"
            "52 22 7:1 / /mnt/x rw - ext4 /dev/loop1 rw\n"
            "53 22 8:35 / /mnt/data rw - ext4 /dev/sdd1 rw\n"
            "54 22 0:60 / /media/ann/NAS rw - nfs4 nas:/share rw\n"
            "55 22 0:61 / /media/ann/Snap ro - squashfs /dev/loop2 ro\n");
    auto watcher = f.make();
    EXPECT_EQ(f.mountedPaths(), (std::vector<std::string>{"/media/ann/USB", "/mnt/data"}));
    for (const char* path : {"/media/ann/Backup", "/mnt/x", "/media/ann/NAS", "/media/ann/Snap", "/"})
        EXPECT_FALSE(watcher->isExternalVolume(platform::URL::fileURLWithPath(path, true))) << path;
    EXPECT_TRUE(watcher->isVolumeRoot(platform::URL::fileURLWithPath("/mnt/data", true)));

    // A later loop mount under /mnt/ is no drive either; one that fstab marks to show is.
    f.signals.clear();
    // Added after the watcher was made, so the rescan has to read fstab again to let /mnt/e2e
    // through.
    std::ofstream(f.fstabPath, std::ios::app) << "/dev/loop3 /mnt/e2e ext4 x-gvfs-show 0 0\n";
    // USB and data are missing from this table, but mountedPaths() looks only at mount signals, so
    // their unmounting does not affect the check.
    f.table(std::string(kRootLine) + "52 22 7:1 / /mnt/x rw - ext4 /dev/loop1 rw\n"
                                     "56 22 7:3 / /mnt/e2e rw - ext4 /dev/loop3 rw\n"
                                     "57 22 7:4 / /mnt/other rw - ext4 /dev/loop4 rw\n");
    watcher->rescanMounts();
    platform::test::drainMainQueue();
    EXPECT_EQ(f.mountedPaths(), (std::vector<std::string>{"/mnt/e2e"}));
}

TEST(SourcesVolumes, FirstSeenDatesSurviveRestartsAndAreForgottenAtUnmount) {
    platform::ScopedManualClock clock;
    const auto t0 = platform::Clock::current().now();
    Fixture f;
    f.table(std::string(kRootLine) + kUsbLine);
    // The watcher is destroyed at the end of this statement. What remains is the date it stored in
    // the defaults, as after a quit.
    f.make();
    clock->advance(std::chrono::hours(5));
    {
        // Still mounted at the next start: the first date stays.
        f.signals.clear();
        auto watcher = f.make();
        ASSERT_EQ(f.signals.all<LBSignal::Volumes::Mounted>().size(), 1u);
        EXPECT_EQ(f.signals.all<LBSignal::Volumes::Mounted>()[0].mountDate, t0);

        // Unmounted while running: forgotten, and announced once.
        f.signals.clear();
        // The stick's line is gone from the table, which is all the watcher has to go by to notice
        // an unmount.
        f.table(kRootLine);
        watcher->rescanMounts();
        platform::test::drainMainQueue();
        ASSERT_EQ(f.signals.all<LBSignal::Volumes::Unmounted>().size(), 1u);
        EXPECT_EQ(f.signals.all<LBSignal::Volumes::Unmounted>()[0].path, "/media/ann/USB STICK");
        EXPECT_TRUE(watcher->mountedVolumeList().empty());

        // Mounted again: a new date.
        clock->advance(std::chrono::minutes(1));
        f.signals.clear();
        f.table(std::string(kRootLine) + kUsbLine + kNfsLine);
        watcher->rescanMounts();
        platform::test::drainMainQueue();
        auto mounted = f.signals.all<LBSignal::Volumes::Mounted>();
        ASSERT_EQ(mounted.size(), 1u);  // the network share is not announced
        // The clock now stands at t0 plus 5 hours and 1 minute. If the unmount had left the stored
        // date in place, t0 would come back here.
        EXPECT_EQ(mounted[0].mountDate, platform::Clock::current().now());

        // A network share's unmount sends nothing.
        f.signals.clear();
        f.table(std::string(kRootLine) + kUsbLine);
        watcher->rescanMounts();
        platform::test::drainMainQueue();
        // Counts signals of all kinds, so it also shows that the stick, still mounted, is not
        // announced a second time.
        EXPECT_EQ(f.signals.count(), 0u);
    }
}

TEST(SourcesVolumes, WrongShapedStoredDatesReadAsEmpty) {
    platform::ScopedManualClock clock;
    Fixture f;
    // The entry has the right key but holds a string where a date belongs.
    f.defaults.set(platform::DefaultsValue::Dictionary{{"/media/ann/USB STICK", platform::DefaultsValue("yesterday")}},
                   ExternalDrivesWatcher::firstSeenKey);
    f.table(std::string(kRootLine) + kUsbLine);
    f.make();
    auto mounted = f.signals.all<LBSignal::Volumes::Mounted>();
    ASSERT_EQ(mounted.size(), 1u);
    EXPECT_EQ(mounted[0].mountDate, platform::Clock::current().now());
    auto stored = f.defaults.dictionaryForKey(ExternalDrivesWatcher::firstSeenKey);
    ASSERT_TRUE(stored);
    // The unusable entry is not just skipped on reading: a real date has replaced it in the
    // defaults, so the next start finds one.
    EXPECT_NE(stored->at("/media/ann/USB STICK").getIf<platform::Date>(), nullptr);
}

TEST(SourcesVolumes, UnreadableNewVolumeAsksForAccessOnMain) {
    platform::ScopedManualClock clock;
    Fixture f;
    // Only the root file system is mounted at first, so the stick turns up as new after the
    // requester has been set.
    f.table(kRootLine);
    auto watcher = f.make();
    std::vector<std::string> asked;
    watcher->setAccessRequester([&](const platform::URL& url) { asked.push_back(url.path()); });
    // The fixture's mount point does not exist here, so it cannot be read.
    f.table(std::string(kRootLine) + kUsbLine);
    watcher->rescanMounts();
    platform::test::drainMainQueue();
    // Being unreadable does not hold back the announcement: the volume is still reported as
    // mounted, once, and access is asked for once.
    EXPECT_EQ(f.signals.all<LBSignal::Volumes::Mounted>().size(), 1u);
    EXPECT_EQ(asked, (std::vector<std::string>{"/media/ann/USB STICK"}));
}
