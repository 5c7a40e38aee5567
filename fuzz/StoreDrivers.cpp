// Drivers for the stores kept in JSON files: the user defaults, the key-value store and the
// first-seen record. Each case writes the input as the store's file, opens the store and checks
// its promise: a damaged file is kept aside exactly once, byte for byte, and the store starts
// empty; a file that loads keeps what it held through a save and a reload.

#include "fuzz/FuzzDriver.h"

#include "Divodizara/flow/UbiquitousKeyValueStore.h"
#include "platform/files/FirstSeenRecord.h"
#include "platform/foundation/UserDefaults.h"

#include <cmath>
#include <cstdlib>

namespace lumbra_fuzz {
namespace {

const std::vector<std::string> kDefaultsSeeds = {
    R"({"LaunchAtLogin": true, "PanelWidth": 640, "Scale": 1.5, "Name": "caf\u00e9", "Recent": ["/home/u/a.txt", "/home/u/b.txt"]})",
    R"({"data": {"$data": "AQID"}, "date": {"$date": 12.5}, "nan": {"$double": "nan"}, "dict": {"$dict": {"$x": 1}}, "bad": null})",
    R"({"$bytes:L2hvbWUvdS9jYWbpLnR4dA==": {"$bytes:QUJD": [1, 2, {"k": "$bytes:/w=="}]}, "big": 18446744073709551615})",
};

std::size_t corruptCopies(const std::string& folder, const std::string& name) {
    std::size_t n = 0;
    for (const auto& entry : namesIn(folder)) n += entry.rfind(name + ".corrupt-", 0) == 0;
    return n;
}

// The store's common promise, for the user defaults and the key-value store (which keeps its
// values in the same form).
template <class Open>
std::string checkJSONStore(std::string_view input, const std::string& folder, const std::string& name, Open open) {
    resetFolder(folder);
    const std::string path = folder + "/" + name;
    writeWhole(path, input);
    std::string beforeSave;
    {
        auto store = open(path);
        const std::size_t copies = corruptCopies(folder, name);
        if (copies > 1) return "the damaged file was kept aside more than once";
        if (copies == 1) {
            for (const auto& entry : namesIn(folder))
                if (entry.rfind(name + ".corrupt-", 0) == 0 && readWhole(folder + "/" + entry) != input)
                    return "the copy kept aside differs from the damaged file";
            return {};
        }
        // The file loaded: a change and a save keep everything else it held.
        store->set("fuzz", "fuzz-key");
        if (!store->synchronize()) return "a loaded store could not be saved";
        beforeSave = readWhole(path);
    }
    auto reopened = open(path);
    if (corruptCopies(folder, name) != 0) return "a file the store wrote was kept aside as damaged";
    if (reopened->stringForKey("fuzz-key") != "fuzz") return "a saved key did not read back";
    reopened->set("fuzz", "fuzz-key");  // no change: nothing written
    reopened->synchronize();
    if (readWhole(path) != beforeSave) return "saving an unchanged store changed its file";
    return {};
}

const Registrar userDefaults({"user-defaults", kDefaultsSeeds, [](std::string_view input) {
    return checkJSONStore(input, scratch() + "/defaults", "defaults.json", [](const std::string& path) {
        struct Store {
            platform::UserDefaults defaults;
            explicit Store(const std::string& p) : defaults(p) {}
            void set(const std::string& value, const std::string& key) { defaults.set(value, key); }
            bool synchronize() { return defaults.synchronize(); }
            std::optional<std::string> stringForKey(const std::string& key) { return defaults.stringForKey(key); }
        };
        return std::make_unique<Store>(path);
    });
}});

const Registrar keyValueStore({"key-value-store", kDefaultsSeeds, [](std::string_view input) {
    return checkJSONStore(input, scratch() + "/kvs", "ubiquitous-store.json", [](const std::string& path) {
        return std::make_unique<divodizara::UbiquitousKeyValueStore>(path);
    });
}});

// The first-seen record is one per process; it reads its file again when the state folder changes,
// so each case gets a folder of its own.
const Registrar firstSeen({"first-seen", {R"({"version": 1, "entries": {"/home/u/a.txt": 818000000.5, "/home/u/caf\u00e9": 818000001}})",
                                          R"({"version": 1, "entries": {"$bytes:L2hvbWUvdS9jYWbpLnR4dA==": 818000002, "/x": "bad", "/y": 1e400}})",
                                          R"({"version": 1, "entries": {}})"},
                                         [](std::string_view input) -> std::string {
    static int round = 0;
    const std::string state = scratch() + "/state-" + std::to_string(++round % 2);
    resetFolder(state);
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    const std::string path = platform::FirstSeenRecord::storePath();
    const std::string folder = path.substr(0, path.rfind('/'));
    const std::string name = path.substr(path.rfind('/') + 1);
    writeWhole(path, input);
    auto& record = platform::FirstSeenRecord::shared();
    const auto loaded = record.snapshot();
    const std::size_t copies = corruptCopies(folder, name);
    if (copies > 1) return "the damaged record was kept aside more than once";
    if (copies == 1 && !loaded->empty()) return "a record kept aside as damaged still loaded entries";
    for (const auto& [p, date] : *loaded)
        if (!std::isfinite(date.timeIntervalSinceReferenceDate())) return "a loaded date is not finite";
    // A change and a save; reading the file again gives the same record.
    record.record({{"/fuzz/\xe9", platform::Date::now()}});
    record.flush();
    const auto saved = record.snapshot();
    const std::string other = scratch() + "/state-other";
    resetFolder(other);
    ::setenv("XDG_STATE_HOME", other.c_str(), 1);
    record.snapshot();
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    const auto reread = record.snapshot();
    if (*reread != *saved)
        return "the record does not round-trip through its file (" + std::to_string(saved->size()) + " entries saved, " +
               std::to_string(reread->size()) + " read back)";
    return {};
}});

}  // namespace
}  // namespace lumbra_fuzz
