#pragma once

// The user defaults: a small typed key-value store kept in one JSON file, like Foundation's
// UserDefaults.
//
// File: `UserDefaults::standard()` uses "$XDG_CONFIG_HOME/com.qendro.Lumbra/defaults.json"
// (XDG_CONFIG_HOME read when the store is made; ~/.config when unset or not absolute). The file is
// one JSON object, key → value, written with sorted keys and two-space indentation:
//
//   bool                 true / false
//   integer              a JSON integer                      42
//   double               a JSON number with a fraction       150.0
//   text                 a JSON string
//   array, dictionary    a JSON array / object
//   data                 {"$data": "<Base64>"}
//   date                 {"$date": <seconds since 2001-01-01 00:00:00 UTC>}
//   double NaN/±inf      {"$double": "nan" | "inf" | "-inf"}
//   a dictionary with exactly one key that starts with "$" is wrapped as {"$dict": {...}}, so it
//   never reads back as one of the tagged forms above.
//   keys and texts are byte strings: one that is not UTF-8 (a Latin-1 file name) is written as
//   "$bytes:<Base64 of its bytes>" and read back exactly (see jsonTextFromBytes in JSONCoding.h).
//
// Bad input: a file that cannot be read, is not JSON, nests arrays and objects deeper than
// maxJSONNesting (512), or whose top level is not an object, is moved aside as
// "<name>.corrupt-<time>", logged with that path, and the store starts empty. A key whose value has
// a shape no value can have (null, a malformed tag) is logged and reads as absent, but the entry is
// written back unchanged until the key is set or removed. Temporary files of a write that was cut
// short (the process killed) are removed when the store loads, once they are a minute old.
// A file that is a symbolic link stays one: writes replace the link's target.
//
// Reading follows Foundation's conversions: see each accessor. Reads fall back to the registered
// defaults (registerDefaults) when a key has no stored value.
//
// Writing: set/removeObject change the store at once (every thread sees the new value); the file
// is written 0.5 s after the last change on the private serial queue "com.qendro.Lumbra.defaults"
// (the deadline follows Clock::current(), so tests move a ManualClock), atomically (temporary
// file, fsync, rename; mode 0600 in a 0700 folder). synchronize() writes at once (synchronizeInBackground on
// the queue, without the pause); it runs from
// the destructor, and for standard() at QCoreApplication::aboutToQuit and at process exit.
//
// Change signals are delivered on the main queue, in the order the changes happened, once for
// every change of a key's effective value (setting an equal value is not a change). Nothing is
// sent on subscribe: read the current value first.
//
// Every member may be called from any thread. The store's lock is held only to take or swap a
// value's shared copy: reading a key, setting one and a save's snapshot never wait while another
// thread copies, compares or encodes a long value (a ledger of thousands of paths), so a worker
// writing the file never keeps the main thread's reads waiting.

#include "platform_foundation_export.h"

#include "platform/foundation/DefaultsValue.h"
#include "platform/reactive/AnyPublisher.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class PLATFORM_FOUNDATION_EXPORT UserDefaults {
public:
    // Seconds between the last change and the write of the file.
    static constexpr double writeDelaySeconds = 0.5;
    static constexpr const char* queueLabel = "com.qendro.Lumbra.defaults";

    // The application's store: made on first use, never destroyed.
    static UserDefaults& standard();
    // Makes the application's store, reading its file, without touching the application object:
    // for a thread that reads the file while the main thread starts Qt (the application object
    // may be under construction then). standard() waits for a store being made this way.
    static void prepareStandard();
    // The path standard() uses (for logs and the diagnostic report).
    static std::string standardFilePath();

    // A store kept in `filePath` (its folder is made on the first write).
    explicit UserDefaults(std::string filePath);
    // Writes pending changes.
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::string& filePath() const;
    // Where the load kept a damaged file aside ("<name>.corrupt-<time>"), so the application can
    // tell the user; nothing when the file loaded (or did not exist).
    std::optional<std::string> keptAsideAtLoad() const;

    // ---- Reading

    // The stored value, else the registered default, else nullopt.
    std::optional<DefaultsValue> objectForKey(const std::string& key) const;
    // bool as is; a number: non-zero; text: "YES"/"true" (any case) or a non-zero integer
    // prefix ("1"); anything else (or nothing): false.
    bool boolForKey(const std::string& key) const;
    // integer as is; bool: 0/1; double: truncated toward zero (saturated, NaN 0); text: the
    // leading integer ("  42px" 42, "3.9" 3, saturated), else 0; anything else: 0.
    int64_t integerForKey(const std::string& key) const;
    // double as is; integer and bool converted; text: the leading number ("2.5kg" 2.5), else 0;
    // anything else: 0.
    double doubleForKey(const std::string& key) const;
    // text as is; a number: its text (bool "1"/"0", 42 "42", 2.5 "2.5"); anything else: nullopt.
    std::optional<std::string> stringForKey(const std::string& key) const;
    // The value only when it is of that type, else nullopt.
    std::optional<Data> dataForKey(const std::string& key) const;
    std::optional<Date> dateForKey(const std::string& key) const;
    std::optional<DefaultsValue::Array> arrayForKey(const std::string& key) const;
    std::optional<DefaultsValue::Dictionary> dictionaryForKey(const std::string& key) const;
    // An array whose elements are all texts, else nullopt.
    std::optional<std::vector<std::string>> stringArrayForKey(const std::string& key) const;

    // ---- Writing

    // Stores a value (anything a DefaultsValue is made from: set(true, "k"), set("text", "k"),
    // set(DefaultsValue::Array{...}, "k")); nullopt removes the key, as setting nil does.
    void set(std::optional<DefaultsValue> value, const std::string& key);
    void removeObject(const std::string& key);
    // Values read for keys that have no stored value. Kept in memory only, never written; a later
    // call replaces the registered values of the keys it names.
    void registerDefaults(const DefaultsValue::Dictionary& defaults);

    // Writes the file now if anything changed since the last write. Returns false (and logs) when
    // the write failed; the changes stay pending and are tried again at the next write.
    bool synchronize();
    // The same write on the store's queue, started at once rather than after the pause; `done`
    // (when given) gets its outcome on the main queue. For a writer that must not wait for the disk.
    void synchronizeInBackground(std::function<void(bool)> done = nullptr);

    // ---- Change signals (main queue)

    // The key's new effective value (nullopt when removed without a registered default) after
    // each change of it.
    AnyPublisher<std::optional<DefaultsValue>> publisher(const std::string& key);
    // The key of every change.
    AnyPublisher<std::string> changes();

    // ---- Tests

    // Waits until every block handed to the store's queue so far has run (a debounced write handed
    // over by ManualClock::advance included).
    void drainQueueForTesting();
    // Runs on a writer's thread where its work that grows with the values begins: comparing a
    // value being set with the stored one, and a save's encoding of its snapshot. A test holds a
    // writer there to show what others may do meanwhile. Set before any writer runs; nullptr ends it.
    void setWriterSeamForTesting(std::function<void()> seam);
    // Every test has a HOME of its own: the test support calls this as each test starts and ends.
    // When standard() has been made, it drops the changes not yet written (they never reach the old
    // file, whose folder is about to go), points the store at standardFilePath() again and reads
    // that file. Registered defaults and subscriptions stay; nothing is announced. Main thread.
    static void reopenStandardForTesting();

private:
    static UserDefaults& madeStandardStore();
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform
