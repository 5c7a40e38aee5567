// Drivers for the recents engine's own files: the file-activity store, the recent-list cache, the
// tile cache's cold metadata and the pack memory (kept in the user defaults). Each case writes the
// input as the store's file and opens it. Promises: a file that does not decode is kept aside
// exactly once, byte for byte, and the store starts empty; what a store writes, it reads back
// without setting it aside, and a second save of what it read writes the same thing (a fixed point).

#include "fuzz/FuzzDriver.h"

#include "app/model/LBCollectionCache.h"
#include "app/model/FileActivityStore.h"
#include "app/noise/PackMemoryStore.h"
#include "app/sources/ColdMetaStore.h"
#include "app/sources/SpotlightPersistentCache.h"

#include "platform/core/Date.h"
#include "platform/foundation/UserDefaults.h"

#include <map>
#include <set>

namespace lumbra_fuzz {
namespace {

// Each case puts its input on disk where a store expects its file, opens the store, lets it save,
// and opens it again to compare. A case returns an empty string for a pass, or a message naming
// the promise that broke. The folder is reset before the input is written, and copies set aside
// are checked before the store saves anything, because both checks count files in that folder. The
// fixed-point comparison starts from the store's own first save rather than from the input, so
// what the first load drops or normalises is not held against it. The pack memory goes through a
// user-defaults file and has no check for copies set aside.
std::size_t keptAside(const std::string& folder, const std::string& name) {
    std::size_t n = 0;
    // rfind with position 0 tests only the start of the name, and the resulting bool adds 0 or 1.
    // For "a.json", an entry "a.json.corrupt-1" counts and "a.json" itself does not.
    for (const auto& entry : namesIn(folder)) n += entry.rfind(name + ".corrupt-", 0) == 0;
    return n;
}

// Empty when the damaged file was kept aside once and unchanged (or not at all), else what broke.
std::string checkKeptAside(const std::string& folder, const std::string& name, std::string_view input, bool* wasKept) {
    // wasKept is set before the first return, so the caller can read it whatever the result. Two
    // or more copies leave it false and give an error.
    const std::size_t copies = keptAside(folder, name);
    *wasKept = copies == 1;
    if (copies > 1) return "the damaged file was kept aside more than once";
    if (copies == 1)
        for (const auto& entry : namesIn(folder))
            if (entry.rfind(name + ".corrupt-", 0) == 0 && readWhole(folder + "/" + entry) != input)
                return "the copy kept aside differs from the damaged file";
    return {};
}

// Replaces every "@NOW@" with the present moment in seconds since 2001, so seeds can be fresh.
std::string withNow(std::string_view input) {
    std::string text(input);
    // The clock is read once, so all placeholders of one input get the same moment. std::to_string
    // writes a double in fixed notation with six decimals, which stays a plain JSON number without
    // an exponent.
    const std::string now = std::to_string(platform::Date::now().timeIntervalSinceReferenceDate());
    // The search resumes just past the inserted number, so text already filled in is not scanned
    // again. The 5 below is the length of the placeholder.
    for (auto at = text.find("@NOW@"); at != std::string::npos; at = text.find("@NOW@", at + now.size()))
        text.replace(at, 5, now);
    return text;
}

// Reduces a store to its keys, sources and dates, in an ordered map that compares with ==. The
// source text is copied into a string because the view outlives the store it came from.
std::map<std::string, std::pair<std::string, double>> activityView(const lumbra::FileActivityStore& store) {
    std::map<std::string, std::pair<std::string, double>> view;
    for (const auto& [key, activity] : store.snapshot())
        view[key] = {std::string(lumbra::rawValue(activity.source)), activity.activityDate.timeIntervalSinceReferenceDate()};
    return view;
}

// The seeds cover two layouts: an object keyed by path, and a flat array in which a key object and
// its entry take turns. The empty object stands for a store without entries.
const Registrar activityStore(
    {"activity-store",
     {R"({"\/home\/u\/a.txt":{"url":"file:\/\/\/home\/u\/a.txt","activityDate":"2026-12-01T10:00:00Z","source":"created"},)"
      R"("\/home\/u\/caf\u00e9.md":{"url":"file:\/\/\/home\/u\/caf%C3%A9.md","activityDate":"2026-12-10T08:30:05Z","source":"renamed"}})",
      R"([{"data":"AQI=","isFallback":false},{"itemID":{"data":"AQI=","isFallback":false},"url":"file:\/\/\/home\/a\/Doc.txt",)"
      R"("activityDate":"2026-12-01T00:00:00Z","source":"moved"},{"data":"BQY=","isFallback":true},{"itemID":{"data":"BQY=",)"
      R"("isFallback":true},"url":"file:\/\/\/home\/a\/b.txt","activityDate":"2026-11-30T00:00:00Z","source":"spotlight"}])",
      "{}"},
     [](std::string_view input) -> std::string {
         const std::string folder = scratch() + "/activity";
         const std::string name = "FileActivityStore.json";
         const std::string path = folder + "/" + name;
         // Without the reset, copies set aside for an earlier input would be counted against this
         // one.
         resetFolder(folder);
         writeWhole(path, input);
         std::map<std::string, std::pair<std::string, double>> first;
         {
             // The inner block ends this store's life before the next one opens the same path. The
             // check follows the constructor directly, so the file has to be read, and set aside
             // if damaged, by the time construction ends.
             lumbra::FileActivityStore store(path);
             bool kept = false;
             if (auto broken = checkKeptAside(folder, name, input, &kept); !broken.empty()) return broken;
             if (kept && !store.snapshot().empty()) return "a store whose file was kept aside still loaded entries";
             store.flush();
         }
         {
             lumbra::FileActivityStore store(path);
             // One copy is allowed here because the first opening may rightly have set the input
             // aside, and the folder has not been reset since. A second copy can only come from
             // the file the store wrote itself.
             if (keptAside(folder, name) > 1) return "a file the store wrote was kept aside as damaged";
             // Taken from the second store, so the comparison below is between two readings of
             // files the store had already been through.
             first = activityView(store);
             store.flush();
         }
         lumbra::FileActivityStore again(path);
         if (activityView(again) != first) return "the store's own file is not a fixed point of load and save";
         return {};
     }});

// The recent-list cache is only used while fresh and made for the same lists, so its seeds carry
// "@NOW@" and "@SIG@" (the present watch list's signature), filled in before each case.
const Registrar listCache(
    {"list-cache",
     {R"({"urls":["file:///home/u/a.txt","file:///home/u/Pictures/b.png","file:///home/u/caf%C3%A9/"],)"
      R"("metadata":{"/home/u/a.txt":{"lastUseDate":@NOW@}},"timestamp":@NOW@,"watchListHash":"@SIG@",)"
      R"("whitelistedApps":["/usr/share/applications/x.desktop"]})",
      R"({"urls":[],"metadata":{},"timestamp":@NOW@,"watchListHash":"@SIG@"})",
      R"({"urls":["file:///tmp/x"],"metadata":{},"timestamp":0,"watchListHash":"other"})"},
     [](std::string_view input) -> std::string {
         const std::string folder = scratch() + "/lists";
         const std::string name = lumbra::SpotlightPersistentCache::cacheFileName;
         // Static, so it is built once and shared by later inputs. The services hold only its
         // address, which stays valid for the whole run.
         static lumbra::LBCollectionCache tiles;
         lumbra::SpotlightPersistentCache::Services services;
         services.folder = [folder] { return folder; };
         services.tileCache = &tiles;
         // Hands the list back unchanged, so the made-up paths in the seeds are not removed by
         // this filter.
         services.filterURLs = [](std::vector<platform::URL> urls) { return urls; };
         lumbra::SpotlightPersistentCache cache(services);
         resetFolder(folder);
         std::string text = withNow(input);
         for (auto at = text.find("@SIG@"); at != std::string::npos; at = text.find("@SIG@", at + 1))
             text.replace(at, 5, cache.watchListSignature());
         writeWhole(folder + "/" + name, text);
         auto loaded = cache.load();
         bool kept = false;
         // The copy is compared with the filled-in text, since that is what was written to the
         // file, not the raw input.
         if (auto broken = checkKeptAside(folder, name, text, &kept); !broken.empty()) return broken;
         if (kept && loaded) return "a cache kept aside as damaged was still used";
         // Not being used is a valid outcome, for instance for the third seed with its timestamp
         // of 0 and foreign signature. There is then nothing to save and compare.
         if (!loaded) return {};
         cache.save(*loaded);
         auto reread = cache.load();
         // Any copy is an error here, unlike in the activity store's case: a case that set the
         // input aside has already returned, so the count was 0 before the save.
         if (keptAside(folder, name) > 0) return "a cache the store wrote was kept aside as damaged";
         if (!reread) return "a cache just saved was not used";
         cache.save(*reread);
         auto third = cache.load();
         // Compared with the second reading, not the first, so only changes between two loads of
         // the cache's own output count. The test for a missing third comes first because it
         // guards the dereference.
         if (!third || *third != *reread) return "the cache's own file is not a fixed point of load and save";
         return {};
     }});

// Loading fills a tile cache instead of returning a result, so this driver compares the text of
// the saved files rather than views of their content.
const Registrar coldMeta(
    {"cold-meta",
     {R"({"version":1,"savedAt":@NOW@,"entries":[{"path":"/home/u/a.txt","name":"a.txt","isDirectory":false,)"
      R"("lastUseDate":@NOW@,"creationDate":@NOW@,"contentModificationDate":@NOW@},)"
      R"({"path":"/home/u/Photos","name":"Photos","isDirectory":true,"displayDateDir":@NOW@}]})",
      R"({"version":2,"savedAt":0,"entries":[]})"},
     [](std::string_view input) -> std::string {
         const std::string folder = scratch() + "/cold";
         const std::string name = lumbra::ColdMetaStore::fileName;
         const auto where = [folder] { return folder; };
         resetFolder(folder);
         const std::string text = withNow(input);
         writeWhole(folder + "/" + name, text);
         lumbra::LBCollectionCache first;
         lumbra::ColdMetaStore::load(&first, where);
         bool kept = false;
         if (auto broken = checkKeptAside(folder, name, text, &kept); !broken.empty()) return broken;
         // A damaged input ends the case here, which also means that no copy exists when the later
         // check demands a count of 0.
         if (kept) return {};
         lumbra::ColdMetaStore::save(150, &first, where);
         // Each load gets an empty tile cache, so its entries can come only from the file and not
         // from an earlier load.
         lumbra::LBCollectionCache second;
         lumbra::ColdMetaStore::load(&second, where);
         if (keptAside(folder, name) > 0) return "a file the store wrote was kept aside as damaged";
         // Kept from the first save, before two more rounds of load and save overwrite the file.
         // All three saves take the same first argument, so their results can be compared.
         const std::string written = readWhole(folder + "/" + name);
         lumbra::ColdMetaStore::save(150, &second, where);
         lumbra::LBCollectionCache third;
         lumbra::ColdMetaStore::load(&third, where);
         lumbra::ColdMetaStore::save(150, &third, where);
         // The save stamps its own time; compare what follows it.
         const auto entriesOf = [](const std::string& file) { return file.substr(std::min(file.find("\"entries\""), file.size())); };
         // The text is compared from the "entries" key on, so the order of the entries has to be
         // stable too. If the key is missing, find gives npos, std::min turns that into the file's
         // size, and substr returns an empty string instead of throwing.
         if (entriesOf(readWhole(folder + "/" + name)) != entriesOf(written))
             return "the store's own file is not a fixed point of load and save";
         return {};
     }});

// A comparable copy of the store's state: sorted sets and maps make the result independent of the
// order in which the store holds its items, and dates become seconds.
struct PackView {
    std::set<std::string> packs, escaped, reverse;
    std::map<std::string, double> lastFile, lift;
    std::map<std::string, std::set<std::string>> hidden;
    // The defaulted comparison covers each member, so a field added to the struct is compared
    // without further code, provided packView fills it.
    friend bool operator==(const PackView&, const PackView&) = default;
};

PackView packView(const lumbra::PackMemoryStore& store) {
    auto s = store.stateCopy();
    // The braces fill the members in the order they are declared. The first three have the same
    // type, so swapping them in the struct would still compile and mix up their contents.
    PackView v{{s.packs.begin(), s.packs.end()}, {s.escaped.begin(), s.escaped.end()}, {s.hiddenReverse.begin(), s.hiddenReverse.end()}, {}, {}, {}};
    for (const auto& [k, d] : s.lastFileDate) v.lastFile[k] = d.timeIntervalSinceReferenceDate();
    for (const auto& [k, d] : s.liftDate) v.lift[k] = d.timeIntervalSinceReferenceDate();
    for (const auto& [k, c] : s.hiddenChildren) v.hidden[k] = {c.begin(), c.end()};
    return v;
}

// The pack memory lives in five user-defaults values: any type or shape there loads as something
// (wrong types as empty), and what it flushes reads back the same.
const Registrar packMemory(
    {"pack-memory",
     {R"({"packMemory_packs_v1":["/u/Photos","/u/Build"],"packMemory_escaped_v1":["/u/Photos/keep.jpg"],)"
      R"("packMemory_lastFileDate_v1":{"/u/Photos":{"$date":@NOW@}},"packMemory_hiddenChildren_v1":{"/u/Photos":["/u/Photos/a.jpg"]},)"
      R"("packMemory_liftDate_v1":{"/u/Photos":{"$date":@NOW@}}})",
      R"({"packMemory_packs_v1":{"x":1},"packMemory_escaped_v1":"text","packMemory_lastFileDate_v1":[1,2],)"
      R"("packMemory_hiddenChildren_v1":{"/u/P":"not a list"},"packMemory_liftDate_v1":{"/u/P":"yesterday"}})"},
     [](std::string_view input) -> std::string {
         const std::string folder = scratch() + "/packs";
         const std::string path = folder + "/defaults.json";
         resetFolder(folder);
         // The input becomes the defaults file itself, so the defaults reader meets the damaged
         // text before the pack memory sees any value.
         writeWhole(path, withNow(input));
         PackView first;
         {
             platform::UserDefaults defaults(path);
             auto store = lumbra::PackMemoryStore::make(defaults);
             // Nothing has changed since the load, so everything is marked dirty to make the flush
             // cover all the values. The order matters: the flush hands the state to the defaults,
             // and only then does synchronize have it to write to the file.
             store->markDirty(lumbra::PackMemoryStore::all);
             store->flush();
             defaults.synchronize();
         }
         {
             platform::UserDefaults defaults(path);
             auto store = lumbra::PackMemoryStore::make(defaults);
             // Taken at the second opening, after values of the wrong type in the input have had
             // one load and flush to settle, and before this store flushes again.
             first = packView(*store);
             store->markDirty(lumbra::PackMemoryStore::all);
             store->flush();
             defaults.synchronize();
         }
         // The third opening only reads; its state must equal what the second one had loaded.
         platform::UserDefaults defaults(path);
         auto again = lumbra::PackMemoryStore::make(defaults);
         if (!(packView(*again) == first)) return "the pack memory is not a fixed point of load and flush";
         return {};
     }});

}  // namespace
}  // namespace lumbra_fuzz
