#pragma once

// Storage back ends of Vodu documents: a pair of closures, one that reads the stored value and
// one that writes it, each answering with a result instead of throwing.
//
// The factories build the library's back ends: a plain-text file, a JSON file, a JSON text under
// a user-defaults key, and a JSON text under a key of the key-value store (the local stand-in for
// the iCloud store, see UbiquitousKeyValueStore.h). A back end holds no state of its own: all it
// needs is captured when the factory runs, and making one touches no storage.
//
// JSON is written pretty-printed with sorted keys, as UTF-8 text; files are written atomically.
// Back ends never create folders, never delete stored values and never fall back to a default:
// choosing a default on failure is the caller's business. Every call runs on the caller's thread.

#include "divodizara_export.h"
#include "Divodizara/core/JSON.h"
#include "Divodizara/core/ResultHelpers.h"
#include "Divodizara/flow/UbiquitousKeyValueStore.h"
#include "platform/core/Result.h"
#include "platform/core/URL.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class UserDefaults;
}

namespace divodizara::Vodu {

template <class T>
struct IO {
    using ReadBlock = std::function<platform::Result<T>()>;
    using WriteBlock = std::function<platform::Result<void>(const T&)>;

    IO(ReadBlock read, WriteBlock write) : read(std::move(read)), write(std::move(write)) {}

    // Loads the stored value.
    const ReadBlock read;
    // Stores the value: io.write(content).
    const WriteBlock write;

    platform::Result<T> readContent() const { return read(); }
};

// The same pair for Vodu::MemData.
template <class T>
struct MemDataIO {
    using ReadBlock = std::function<platform::Result<T>()>;
    using WriteBlock = std::function<platform::Result<void>(const T&)>;

    MemDataIO(ReadBlock read, WriteBlock write) : read(std::move(read)), write(std::move(write)) {}

    const ReadBlock read;
    const WriteBlock write;

    platform::Result<T> readContent() const { return read(); }
};

namespace io_detail {
// The whole file as UTF-8 text: the reader's error for a missing or unreadable file, Cocoa 261
// (inapplicable string encoding) for bytes that are not UTF-8.
DIVODIZARA_EXPORT platform::Result<std::string> readText(const platform::URL& url);
// The text as the whole file, atomically; a missing folder fails and is not created.
DIVODIZARA_EXPORT platform::Result<void> writeText(const platform::URL& url, const std::string& text);
DIVODIZARA_EXPORT const JSONOutputFormatting& storedJSONFormatting();
DIVODIZARA_EXPORT std::optional<std::string> userDefaultsString(platform::UserDefaults& defaults, const std::string& key);
DIVODIZARA_EXPORT void setUserDefaultsString(platform::UserDefaults& defaults, const std::string& key,
                                             const std::string& text);
// The error's multi-line description and a line feed, to standard output.
DIVODIZARA_EXPORT void printDetailed(const platform::Error& error);
}  // namespace io_detail

// The application's user defaults, as a shared pointer that does not own them.
DIVODIZARA_EXPORT std::shared_ptr<platform::UserDefaults> standardUserDefaults();

// The text file at url.
DIVODIZARA_EXPORT IO<std::string> plainText(const platform::URL& url);

// A value as JSON in the file at url. An encoding failure leaves the file untouched.
template <class T>
IO<T> jsonFileIO(const platform::URL& url) {
    return IO<T>(
        [url]() -> platform::Result<T> {
            auto text = io_detail::readText(url);
            if (text.isFailure()) return text.error();
            return decodeFromJson<T>(text.value());
        },
        [url](const T& value) -> platform::Result<void> {
            auto text = asJson(value, io_detail::storedJSONFormatting());
            if (text.isFailure()) return text.error();
            return io_detail::writeText(url, text.value());
        });
}

// A value as a JSON text under key in the user defaults.
template <class T>
IO<T> jsonUserDefaultsIO(const std::string& key,
                         std::shared_ptr<platform::UserDefaults> userDefaults = standardUserDefaults()) {
    return IO<T>(
        [key, userDefaults]() -> platform::Result<T> {
            auto text = asNonOptional(io_detail::userDefaultsString(*userDefaults, key),
                                      "userDefaults.string(forKey: " + key);
            if (text.isFailure()) return text.error();
            return decodeFromJson<T>(text.value());
        },
        [key, userDefaults](const T& value) -> platform::Result<void> {
            auto text = asJson(value, io_detail::storedJSONFormatting());
            if (text.isFailure()) return text.error();
            io_detail::setUserDefaultsString(*userDefaults, key, text.value());
            return {};
        });
}

// A value as a JSON text under key in the key-value store; with syncEnabled every write asks the
// store to synchronise (reads never do). Failures are also printed to standard output.
template <class T>
IO<T> jsonICloudIO(const std::string& key, std::shared_ptr<UbiquitousKeyValueStore> store = UbiquitousKeyValueStore::shared(),
                   bool syncEnabled = true) {
    return IO<T>(
        [key, store]() -> platform::Result<T> {
            auto text = asNonOptional(store->stringForKey(key), "NSUbiquitousKeyValueStore.string(forKey: " + key);
            platform::Result<T> outcome = text.isFailure() ? platform::Result<T>(text.error())
                                                           : decodeFromJson<T>(text.value());
            if (outcome.isFailure()) io_detail::printDetailed(outcome.error());
            return outcome;
        },
        [key, store, syncEnabled](const T& value) -> platform::Result<void> {
            auto text = asJson(value, io_detail::storedJSONFormatting());
            if (text.isFailure()) {
                io_detail::printDetailed(text.error());
                return text.error();
            }
            store->set(text.value(), key);
            if (syncEnabled) (void)store->synchronize();
            return {};
        });
}

}  // namespace divodizara::Vodu
