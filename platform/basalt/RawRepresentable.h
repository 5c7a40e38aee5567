#pragma once

// Types with a raw value (an integer or a text), as enumerations with raw values have. Specialise
// for a type to store it in a ConfigPropertyRaw:
//
//   template <> struct basalt::RawRepresentable<Appearance> {
//       using RawValue = int64_t;
//       static RawValue rawValue(Appearance a) { return static_cast<int64_t>(a); }
//       static std::optional<Appearance> fromRawValue(const RawValue& raw);  // nothing: not a value
//   };

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>

namespace basalt {

template <class T>
struct RawRepresentable;

template <class T>
concept RawRepresentableType = requires(const T& value, const typename RawRepresentable<T>::RawValue& raw) {
    requires std::same_as<typename RawRepresentable<T>::RawValue, int64_t> ||
                 std::same_as<typename RawRepresentable<T>::RawValue, std::string>;
    { RawRepresentable<T>::rawValue(value) } -> std::convertible_to<typename RawRepresentable<T>::RawValue>;
    { RawRepresentable<T>::fromRawValue(raw) } -> std::same_as<std::optional<T>>;
};

}  // namespace basalt
