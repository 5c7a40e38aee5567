#include "platform/foundation/UserDefaults.h"

#include "platform/core/FileOps.h"
#include "platform/core/JSONCoding.h"
#include "platform/core/Logger.h"
#include "platform/core/PlatformPaths.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/DefaultsCoding.h"
#include "platform/foundation/DefaultsConversions.h"
#include "platform/reactive/PassthroughSubject.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace platform {

namespace {

const Logger& defaultsLog() {
    // Never destroyed: exit handlers and threads still running at exit may log.
    static const Logger* const logger = new Logger("com.qendro.Lumbra", "defaults");
    return *logger;
}

using KeySubject = PassthroughSubject<std::optional<DefaultsValue>>;
using KeysSubject = PassthroughSubject<std::string>;
using ValuePtr = std::shared_ptr<const DefaultsValue>;
using Values = std::map<std::string, ValuePtr>;

std::atomic<UserDefaults*> madeStandard{nullptr};

}  // namespace

struct UserDefaults::Impl : std::enable_shared_from_this<Impl> {
    explicit Impl(std::string path) : path(std::move(path)), queue(DispatchQueue::make(queueLabel, QoS::utility)) {}

    std::string path;  // changes only in reopenStandardForTesting(), under both locks
    const DispatchQueuePtr queue;

    // Guards everything below. Every hold is short: values are kept as shared immutable copies, so
    // a reader, a save's snapshot or a change takes or swaps pointers under it, and what grows with
    // a value (copying it out, comparing it, encoding it) happens after it is let go. The main
    // thread reads settings all the time; a worker below its priority that held this lock while it
    // copied a ledger of thousands of paths kept the interface waiting for as long as the worker
    // waited for a core.
    mutable std::mutex mutex;
    Values values;
    // Entries of the file no value could be made of (null, a malformed tag): written back as they
    // were read until the key is set or removed, so a reader that does not understand them never
    // erases them.
    std::map<std::string, nlohmann::json> unreadable;
    Values registered;
    uint64_t version = 0;       // bumped by every change of `values`
    uint64_t savedVersion = 0;  // the version the file holds
    bool writeScheduled = false;
    DispatchTime lastChange;
    std::map<std::string, std::shared_ptr<KeySubject>> keySubjects;
    std::shared_ptr<KeysSubject> keysSubject;
    std::optional<std::string> keptAside;  // where the last load moved a damaged file

    std::mutex writeMutex;  // one file write at a time (the queue and synchronize() may race)
    std::function<void()> writerSeam;  // tests: see setWriterSeamForTesting; set before writers run

    void atWriterSeam() const {
        if (writerSeam) writerSeam();
    }

    // ---- state (mutex held)

    ValuePtr effectiveLocked(const std::string& key) const {
        if (auto it = values.find(key); it != values.end()) return it->second;
        if (auto it = registered.find(key); it != registered.end()) return it->second;
        return nullptr;
    }

    static ValuePtr find(const Values& map, const std::string& key) {
        auto it = map.find(key);
        return it != map.end() ? it->second : nullptr;
    }

    // Hands the change to the subscribers on the main queue. Queued while the lock is held so the
    // deliveries keep the order of the changes.
    // `value`: the new effective value, nullptr when there is none; copied on the main queue, and
    // only when someone listens.
    void announceLocked(const std::string& key, ValuePtr value) {
        std::shared_ptr<KeySubject> keySubject;
        if (auto it = keySubjects.find(key); it != keySubjects.end() && it->second->subscriberCount() > 0)
            keySubject = it->second;
        std::shared_ptr<KeysSubject> all = keysSubject && keysSubject->subscriberCount() > 0 ? keysSubject : nullptr;
        if (!keySubject && !all) return;  // nobody listens: no main-queue hop
        if (!keySubject) value.reset();
        DispatchQueue::main()->async([keySubject, all, key, value = std::move(value)] {
            if (keySubject) keySubject->send(value ? std::optional<DefaultsValue>(*value) : std::nullopt);
            if (all) all->send(key);
        });
    }

    void scheduleWriteLocked() {
        lastChange = DispatchTime::now();
        if (writeScheduled) return;
        writeScheduled = true;
        scheduleTick(lastChange + seconds(writeDelaySeconds));
    }

    void scheduleTick(DispatchTime when) {
        std::weak_ptr<Impl> weak = weak_from_this();
        queue->asyncAfter(when, [weak] {
            if (auto self = weak.lock()) self->tick();
        });
    }

    // A debounce deadline came: write when the last change is old enough, else wait for it.
    void tick() {
        {
            std::lock_guard lock(mutex);
            if (version == savedVersion) {
                writeScheduled = false;
                return;
            }
            DispatchTime due = lastChange + seconds(writeDelaySeconds);
            if (DispatchTime::now() < due) {
                scheduleTick(due);
                return;
            }
            writeScheduled = false;
        }
        write();
    }

    void change(const std::string& key, std::optional<DefaultsValue> value) {
        const ValuePtr incoming = value ? std::make_shared<const DefaultsValue>(std::move(*value)) : nullptr;
        // The values before and after are compared with the lock let go (a value can be a long
        // list, and its comparison costs more than the change); the change is made only when the
        // stored and registered values are still the ones compared, else compared again. `stored`
        // outlives the lock, so a replaced value is freed after it is let go.
        ValuePtr stored = nullptr, registeredValue = nullptr;
        {
            std::lock_guard lock(mutex);
            dropUnreadableLocked(key);
            stored = find(values, key);
            registeredValue = find(registered, key);
        }
        while (true) {
            atWriterSeam();
            const bool same = incoming ? stored && *stored == *incoming : !stored;
            // A stored value differs (the equal one is no change); else the registered one counts.
            const bool changed = !same && (incoming ? stored || !registeredValue || !(*registeredValue == *incoming)
                                                    : !registeredValue || !(*stored == *registeredValue));
            std::lock_guard lock(mutex);
            dropUnreadableLocked(key);
            ValuePtr storedNow = find(values, key), registeredNow = find(registered, key);
            if (storedNow != stored || registeredNow != registeredValue) {
                stored = std::move(storedNow);
                registeredValue = std::move(registeredNow);
                continue;
            }
            if (same) return;
            if (incoming) values.insert_or_assign(key, incoming);
            else values.erase(key);
            ++version;
            scheduleWriteLocked();
            if (changed) announceLocked(key, incoming ? incoming : registeredValue);
            return;
        }
    }

    // A kept entry goes with the next write, whatever the value does.
    void dropUnreadableLocked(const std::string& key) {
        if (unreadable.erase(key) > 0) {
            ++version;
            scheduleWriteLocked();
        }
    }

    // ---- file

    bool write() {
        std::lock_guard writing(writeMutex);
        // The values are shared, never changed where they stand: the snapshot is their pointers.
        Values snapshot;
        std::map<std::string, nlohmann::json> keptEntries;
        uint64_t snapshotVersion;
        {
            std::lock_guard lock(mutex);
            if (version == savedVersion) return true;
            snapshot = values;
            keptEntries = unreadable;
            snapshotVersion = version;
        }
        atWriterSeam();
        nlohmann::json kept = nlohmann::json::object();
        for (auto& [key, json] : keptEntries) kept[jsonTextFromBytes(key)] = std::move(json);
        std::string text = defaults::encodeFile(snapshot, &kept);
        auto written = FileOps::writeFileAtomically(path, text);
        if (!written) {
            // The application's own file: its path is no user data.
            defaultsLog().error("Cannot write the user defaults to %{public}s: %s",
                        {path, written.error().localizedDescription()});
            return false;
        }
        std::lock_guard lock(mutex);
        savedVersion = snapshotVersion;
        return true;
    }

    void load() {
        if (auto removed = FileOps::removeStaleTemporaries(path); removed > 0)
            defaultsLog().notice("Removed %d temporary files left beside %{public}s by an interrupted write",
                                 {removed, path});
        auto contents = FileOps::readFile(path);
        if (!contents) {
            if (FileOps::isNoSuchFile(contents.error())) return;
            defaultsLog().error("Cannot read the user defaults at %{public}s: %s", {path, contents.error().localizedDescription()});
            keepAside("unreadable");
            return;
        }
        // Checked before parsing: a tree deeper than every other JSON the system reads would take
        // the recursive decoding below to the end of the stack.
        if (!jsonNestingWithinLimit(contents.value())) {
            defaultsLog().error("The user defaults at %{public}s nest deeper than %d levels", {path, maxJSONNesting});
            keepAside("nested too deeply");
            return;
        }
        nlohmann::json root = nlohmann::json::parse(contents.value(), nullptr, /*allow_exceptions=*/false);
        if (root.is_discarded()) {
            defaultsLog().error("The user defaults at %{public}s are not valid JSON", {path});
            keepAside("not JSON");
            return;
        }
        if (!root.is_object()) {
            defaultsLog().error("The user defaults at %{public}s are not a JSON object", {path});
            keepAside("not an object");
            return;
        }
        for (auto& [jsonKey, json] : root.items()) {
            std::string key = bytesFromJSONText(jsonKey);
            std::string why;
            if (auto value = defaults::decode(json, why)) {
                values.insert_or_assign(std::move(key), std::make_shared<const DefaultsValue>(std::move(*value)));
            } else {
                defaultsLog().error("Keeping the user-defaults key %{public}s unread: %{public}s", {jsonKey, why});
                unreadable.insert_or_assign(std::move(key), std::move(json));
            }
        }
    }

    void keepAside(const char* reason) {
        auto moved = FileOps::moveAsideCorrupt(path);
        if (moved) {
            keptAside = moved.value();
            defaultsLog().error("Kept the damaged user defaults (%{public}s) as %{public}s; starting from defaults",
                        {reason, moved.value()});
        } else {
            defaultsLog().error("Cannot keep the damaged user defaults aside: %s; starting from defaults",
                        {moved.error().localizedDescription()});
        }
    }
};

// ---- UserDefaults

std::string UserDefaults::standardFilePath() {
    return PlatformPaths::preferences() + "/com.qendro.Lumbra/defaults.json";
}

UserDefaults& UserDefaults::madeStandardStore() {
    static UserDefaults* const store = [] {
        auto* made = new UserDefaults(standardFilePath());
        // The store is never destroyed: flushed at exit, and when the event loop ends (standard()
        // connects that) (a no-op when nothing changed since).
        std::atexit([] { madeStandardStore().synchronize(); });
        madeStandard.store(made);
        return made;
    }();
    return *store;
}

UserDefaults& UserDefaults::standard() {
    UserDefaults& store = madeStandardStore();
    // Once per process, on the first use after the application object exists: the store may have
    // been made before it (prepareStandard()), when there was nothing to connect to.
    static std::atomic<bool> flushAtQuit{false};
    if (!flushAtQuit.load(std::memory_order_acquire))
        if (auto* app = QCoreApplication::instance(); app && !flushAtQuit.exchange(true))
            QObject::connect(app, &QCoreApplication::aboutToQuit, [made = &store] { made->synchronize(); });
    return store;
}

void UserDefaults::prepareStandard() { (void)madeStandardStore(); }

void UserDefaults::reopenStandardForTesting() {
    UserDefaults* store = madeStandard.load();
    if (!store) return;
    Impl& impl = *store->impl_;
    std::lock_guard writing(impl.writeMutex);
    std::lock_guard lock(impl.mutex);
    impl.values.clear();
    impl.unreadable.clear();
    impl.path = standardFilePath();
    impl.keptAside.reset();
    impl.load();
    impl.savedVersion = ++impl.version;  // what the file holds; a pending write finds nothing to do
}

UserDefaults::UserDefaults(std::string filePath) : impl_(std::make_shared<Impl>(std::move(filePath))) {
    impl_->load();
}

UserDefaults::~UserDefaults() { synchronize(); }

const std::string& UserDefaults::filePath() const { return impl_->path; }

std::optional<std::string> UserDefaults::keptAsideAtLoad() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->keptAside;
}

std::optional<DefaultsValue> UserDefaults::objectForKey(const std::string& key) const {
    ValuePtr value;
    {
        std::lock_guard lock(impl_->mutex);
        value = impl_->effectiveLocked(key);
    }
    if (!value) return std::nullopt;
    return *value;  // copied with the lock let go
}

bool UserDefaults::boolForKey(const std::string& key) const {
    auto value = objectForKey(key);
    return value && defaults::toBool(*value);
}

int64_t UserDefaults::integerForKey(const std::string& key) const {
    auto value = objectForKey(key);
    return value ? defaults::toInteger(*value) : 0;
}

double UserDefaults::doubleForKey(const std::string& key) const {
    auto value = objectForKey(key);
    return value ? defaults::toDouble(*value) : 0.0;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    auto value = objectForKey(key);
    return value ? defaults::toString(*value) : std::nullopt;
}

namespace {
template <class T>
std::optional<T> exactly(const std::optional<DefaultsValue>& value) {
    if (!value) return std::nullopt;
    if (const T* v = value->getIf<T>()) return *v;
    return std::nullopt;
}
}  // namespace

std::optional<Data> UserDefaults::dataForKey(const std::string& key) const { return exactly<Data>(objectForKey(key)); }

std::optional<Date> UserDefaults::dateForKey(const std::string& key) const { return exactly<Date>(objectForKey(key)); }

std::optional<DefaultsValue::Array> UserDefaults::arrayForKey(const std::string& key) const {
    return exactly<DefaultsValue::Array>(objectForKey(key));
}

std::optional<DefaultsValue::Dictionary> UserDefaults::dictionaryForKey(const std::string& key) const {
    return exactly<DefaultsValue::Dictionary>(objectForKey(key));
}

std::optional<std::vector<std::string>> UserDefaults::stringArrayForKey(const std::string& key) const {
    auto array = arrayForKey(key);
    if (!array) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(array->size());
    for (const auto& element : *array) {
        const std::string* text = element.getIf<std::string>();
        if (!text) return std::nullopt;
        out.push_back(*text);
    }
    return out;
}

void UserDefaults::set(std::optional<DefaultsValue> value, const std::string& key) { impl_->change(key, std::move(value)); }

void UserDefaults::removeObject(const std::string& key) { impl_->change(key, std::nullopt); }

void UserDefaults::registerDefaults(const DefaultsValue::Dictionary& defaults) {
    std::lock_guard lock(impl_->mutex);
    for (const auto& [key, value] : defaults) {
        ValuePtr before = impl_->effectiveLocked(key);
        impl_->registered.insert_or_assign(key, std::make_shared<const DefaultsValue>(value));
        ValuePtr after = impl_->effectiveLocked(key);
        if (before != after && (!before || !after || !(*before == *after))) impl_->announceLocked(key, after);
    }
}

bool UserDefaults::synchronize() { return impl_->write(); }

void UserDefaults::synchronizeInBackground(std::function<void(bool)> done) {
    std::weak_ptr<Impl> weak = impl_;
    impl_->queue->async([weak, done = std::move(done)]() mutable {
        // A store gone meanwhile wrote its changes as it went (its destructor synchronizes).
        const auto self = weak.lock();
        const bool written = self ? self->write() : true;
        if (done) DispatchQueue::main()->async([done = std::move(done), written] { done(written); });
    });
}

AnyPublisher<std::optional<DefaultsValue>> UserDefaults::publisher(const std::string& key) {
    std::lock_guard lock(impl_->mutex);
    auto& subject = impl_->keySubjects[key];
    if (!subject) subject = std::make_shared<KeySubject>();
    return subject->eraseToAnyPublisher();
}

AnyPublisher<std::string> UserDefaults::changes() {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->keysSubject) impl_->keysSubject = std::make_shared<KeysSubject>();
    return impl_->keysSubject->eraseToAnyPublisher();
}

void UserDefaults::setWriterSeamForTesting(std::function<void()> seam) { impl_->writerSeam = std::move(seam); }

void UserDefaults::drainQueueForTesting() {
    impl_->queue->sync([] {});
}

}  // namespace platform
