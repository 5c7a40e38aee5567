#pragma once

// One value of the user defaults: a property-list value. It is exactly one of bool, 64-bit integer,
// double, text, data, date, array or dictionary; arrays and dictionaries nest other values.
// Booleans, integers and doubles are kept apart (no silent conversion on store); the reading
// conversions between them live in UserDefaults.

#include "platform_foundation_export.h"

#include "platform/core/Data.h"
#include "platform/core/Date.h"

#include <concepts>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace platform {

class PLATFORM_FOUNDATION_EXPORT DefaultsValue {
public:
    using Array = std::vector<DefaultsValue>;
    using Dictionary = std::map<std::string, DefaultsValue>;
    using Storage = std::variant<bool, int64_t, double, std::string, Data, Date, Array, Dictionary>;
    // In the order of Storage's alternatives.
    enum class Type { boolean, integer, real, string, data, date, array, dictionary };

    DefaultsValue() = default;  // false
    DefaultsValue(bool v) : value_(v) {}
    // Unsigned values above INT64_MAX are kept as doubles (as reading them from JSON does).
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    DefaultsValue(T v) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t)) {
            if (v > static_cast<T>(INT64_MAX)) {
                value_ = static_cast<double>(v);
                return;
            }
        }
        value_ = static_cast<int64_t>(v);
    }
    DefaultsValue(double v) : value_(v) {}
    DefaultsValue(float v) : value_(static_cast<double>(v)) {}
    DefaultsValue(std::string v) : value_(std::move(v)) {}
    DefaultsValue(std::string_view v) : value_(std::string(v)) {}
    DefaultsValue(const char* v) : value_(std::string(v)) {}
    DefaultsValue(Data v) : value_(std::move(v)) {}
    DefaultsValue(Date v) : value_(v) {}
    DefaultsValue(Array v) : value_(std::move(v)) {}
    DefaultsValue(Dictionary v) : value_(std::move(v)) {}

    Type type() const { return static_cast<Type>(value_.index()); }
    const Storage& storage() const { return value_; }

    // The value when it holds a T (one of Storage's alternatives), else nullptr.
    template <class T>
    const T* getIf() const { return std::get_if<T>(&value_); }
    template <class T>
    T* getIf() { return std::get_if<T>(&value_); }

    // Equal when of the same type and equal value (an integer 1 differs from the double 1.0).
    bool operator==(const DefaultsValue& other) const;

private:
    Storage value_;
};

}  // namespace platform
