// Changes whose effect is known at once: ignore lists gaining entries, volumes coming and going.

#include "app/pipeline/tests/PipelineTestSupport.h"

#include "app/base/LBBus.h"

#include <algorithm>

using namespace lumbra;
using lumbra::test::pipelineFile;

namespace {

class PipelinePatch : public test::LiveWatcherFixture {
protected:
    // The list state with exactly these items (the watcher's corpus is left alone).
    void listOnly(const std::vector<std::string>& paths) {
        std::vector<platform::URL> urls;
        // No path says whether it is a folder, so "/Tmp" goes in plain while the ignore entry for
        // it is made with the directory flag; the two still have to match.
        for (const auto& p : paths) urls.push_back(platform::URL::fileURLWithPath(p));
        store.apply(RecentsStore::SetAll{urls});
    }
};

}  // namespace

TEST_F(PipelinePatch, IgnoreAdditionsRemoveExactlyTheirMatches) {
    const std::string h = platform::test::tempHome();
    struct Case {
        const char* what;
        std::function<void(RecentsWatcher2&)> add;
        // `kept` is in list order, since the result is compared whole: a survivor that changes
        // place fails the row as much as a lost one.
        std::vector<std::string> gone, kept;
    } cases[] = {
        {"files", [&](RecentsWatcher2& w) { w.handleIgnoredFilesAdded({platform::URL::fileURLWithPath(h + "/a/x.txt")}); },
         {h + "/a/x.txt"}, {h + "/a/x.txt2", h + "/a/y.txt"}},
        {"folder and beneath, not a name-prefix sibling",
         [&](RecentsWatcher2& w) { w.handleIgnoredDirsAdded({platform::URL::fileURLWithPath(h + "/Tmp", true)}); },
         {h + "/Tmp", h + "/Tmp/a.txt"}, {h + "/Tmpfile.txt", h + "/Tmp2/b.txt"}},
        {"extension in any case of the file",
         [&](RecentsWatcher2& w) {
             // "b.LOG" goes by the entry "log", yet "c.tmp" is expected to stay beside the entry
             // "TMP": the case of the file's extension is ignored, that of the entry is not.
             // "logs" stays because it has no extension, only a similar name.
             Config::shared().ignoredExtensionsJSON.setValue("[\"log\",\"TMP\"]");
             w.handleIgnoredExtensionsAdded();
         },
         {h + "/a.log", h + "/b.LOG"}, {h + "/c.tmp", h + "/logs"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> all = c.gone;
        all.insert(all.end(), c.kept.begin(), c.kept.end());
        // Replaces the whole list, so no row depends on what the one before it left.
        listOnly(all);
        c.add(*watcher);
        // Read straight after the handler, with no drain of the main queue: the removal must be
        // done when the call returns.
        EXPECT_EQ(listed(), c.kept) << c.what;
    }
    // The configuration is shared, so without this reset the two extensions would stay ignored for
    // whatever runs next in the process.
    Config::shared().ignoredExtensionsJSON.setValue(Config::shared().ignoredExtensionsJSON.defaultValue());
}

TEST_F(PipelinePatch, AMountedVolumeComesFirstOnceAndItsUnmountLeavesANamePrefixVolume) {
    const auto root = platform::URL::fileURLWithPath("/media/u/Disk", true);
    const std::string other = "/media/u/Disk2";
    // One unrelated file, one volume whose name merely begins with "Disk", and one file on the
    // volume itself, which only the unmount may take away.
    listOnly({listedFiles[0], other, "/media/u/Disk/a.txt"});
    watcher->handleVolumeMounted(root, platform::Date::now());
    watcher->handleVolumeMounted(root, platform::Date::now());
    const auto shown = listed();
    EXPECT_EQ(shown.front(), "/media/u/Disk");
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "/media/u/Disk"), 1) << "a second mount changes nothing";
    // The unmount arrives as the drives watcher sends it.
    LBBus::send(LBSignal::Volumes::Unmounted{"/media/u/Disk"});
    // Lets work the signal put on the main queue run before the list is read.
    platform::test::drainMainQueue();
    EXPECT_EQ(listed(), (std::vector<std::string>{listedFiles[0], other}));
}
