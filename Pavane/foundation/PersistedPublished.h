#pragma once

// A published property kept in the user defaults under a key:
//
//   pavane::Published<int> count{this, 3, "launchCount"};
//
// The constructor reads the value stored under the key, falls back to the given default when
// there is none (or it has the wrong kind, or does not convert), and then writes every value the
// property publishes back to the key, starting with the initial one at once. Writes happen when
// the property announces a value, before it holds it, whether or not the value changed.
//
// Stored forms, by value type:
//   platform::URL              its path as text; read back as a file URL
//   Color                      "#RRGGBB" (hexString); read back opaque, so opacity is lost
//   std::vector<T>, T with a   the raw values joined with "|"; read back split on "|", empty
//   text raw value             pieces and pieces T rejects dropped (an empty text: an empty list)
//   T raw-representable        its raw value (integer or text)
//   anything else              the value as a defaults value (bool, integers, double, text, data,
//                              date, arrays and dictionaries of defaults values)
//
// One process-wide table holds the subscription that writes each key: a later property with the
// same key replaces (and ends) the earlier one's, so only the later one keeps writing. Entries
// are never removed. The store must outlive every property that writes to it (standard() lives
// for the whole process). Main thread, like the views and view models that use it.

#include "pavane_export.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/reactive/Cancellable.h"
#include "platform/reactive/Published.h"

#include "Pavane/foundation/Color.h"
#include "platform/basalt/RawRepresentable.h"
#include "platform/core/URL.h"

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace pavane {

// URL's raw value is its path; any text makes a file URL (a relative path resolves against the
// current folder, as file URLs do).
PAVANE_EXPORT std::string rawValue(const platform::URL& url);
PAVANE_EXPORT platform::URL urlFromRawValue(std::string_view path);

namespace persisted_detail {

// Replaces (and so ends) the subscription writing `key`.
PAVANE_EXPORT void replaceSubscription(const std::string& key, platform::AnyCancellable subscription);

PAVANE_EXPORT std::optional<Color> colorFromStored(const platform::DefaultsValue& stored);
PAVANE_EXPORT std::string colorToStored(const Color& color);
// "a||b|" -> {"a", "b"}
PAVANE_EXPORT std::vector<std::string> splitPieces(const std::string& text);
PAVANE_EXPORT std::string joinPieces(const std::vector<std::string>& pieces);

template <class T>
struct IsVector : std::false_type {};
template <class E, class A>
struct IsVector<std::vector<E, A>> : std::true_type {
    using Element = E;
};

template <class E>
concept TextRawRepresentable =
    basalt::RawRepresentableType<E> && std::same_as<typename basalt::RawRepresentable<E>::RawValue, std::string>;

template <class T>
concept RawList = IsVector<T>::value && TextRawRepresentable<typename IsVector<T>::Element>;

template <class T>
std::optional<T> plainFromStored(const platform::DefaultsValue& v) {
    if constexpr (std::same_as<T, bool>) {
        if (auto p = v.getIf<bool>()) return *p;
        return std::nullopt;
    } else if constexpr (std::integral<T>) {
        if (auto p = v.getIf<int64_t>()) return static_cast<T>(*p);
        return std::nullopt;
    } else if constexpr (std::floating_point<T>) {
        if (auto p = v.getIf<double>()) return static_cast<T>(*p);
        if (auto p = v.getIf<int64_t>()) return static_cast<T>(*p);
        return std::nullopt;
    } else {
        if (auto p = v.getIf<T>()) return *p;
        return std::nullopt;
    }
}

template <class T>
std::optional<T> fromStored(const platform::DefaultsValue& v) {
    if constexpr (std::same_as<T, platform::URL>) {
        if (auto p = v.getIf<std::string>()) return urlFromRawValue(*p);
        return std::nullopt;
    } else if constexpr (std::same_as<T, Color>) {
        return colorFromStored(v);
    } else if constexpr (RawList<T>) {
        using E = typename IsVector<T>::Element;
        auto text = v.getIf<std::string>();
        if (!text) return std::nullopt;
        T list;
        for (const std::string& piece : splitPieces(*text))
            if (auto element = basalt::RawRepresentable<E>::fromRawValue(piece)) list.push_back(std::move(*element));
        return list;
    } else if constexpr (basalt::RawRepresentableType<T>) {
        using Raw = typename basalt::RawRepresentable<T>::RawValue;
        if (auto raw = v.getIf<Raw>()) return basalt::RawRepresentable<T>::fromRawValue(*raw);
        return std::nullopt;
    } else {
        return plainFromStored<T>(v);
    }
}

template <class T>
platform::DefaultsValue toStored(const T& value) {
    if constexpr (std::same_as<T, platform::URL>) {
        return platform::DefaultsValue(rawValue(value));
    } else if constexpr (std::same_as<T, Color>) {
        return platform::DefaultsValue(colorToStored(value));
    } else if constexpr (RawList<T>) {
        using E = typename IsVector<T>::Element;
        std::vector<std::string> pieces;
        for (const auto& element : value) pieces.push_back(basalt::RawRepresentable<E>::rawValue(element));
        return platform::DefaultsValue(joinPieces(pieces));
    } else if constexpr (basalt::RawRepresentableType<T>) {
        return platform::DefaultsValue(basalt::RawRepresentable<T>::rawValue(value));
    } else {
        return platform::DefaultsValue(value);
    }
}

template <class T>
T initialValue(T wrappedValue, const std::string& key, platform::UserDefaults& defaults) {
    if (auto stored = defaults.objectForKey(key))
        if (auto value = fromStored<T>(*stored)) return std::move(*value);
    return wrappedValue;
}

}  // namespace persisted_detail

template <class T>
class Published : public platform::Published<T> {
public:
    Published(T wrappedValue, const std::string& key,
              platform::UserDefaults& defaults = platform::UserDefaults::standard())
        : platform::Published<T>(persisted_detail::initialValue(std::move(wrappedValue), key, defaults)) {
        persist(key, defaults);
    }
    Published(platform::ObservableObject* owner, T wrappedValue, const std::string& key,
              platform::UserDefaults& defaults = platform::UserDefaults::standard())
        : platform::Published<T>(owner, persisted_detail::initialValue(std::move(wrappedValue), key, defaults)) {
        persist(key, defaults);
    }

    using platform::Published<T>::operator=;

private:
    void persist(const std::string& key, platform::UserDefaults& defaults) {
        platform::UserDefaults* store = &defaults;
        persisted_detail::replaceSubscription(
            key, this->publisher().sink([store, key](const T& value) { store->set(persisted_detail::toStored(value), key); }));
    }
};

}  // namespace pavane
