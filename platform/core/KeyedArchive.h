#pragma once

// The keyed archive: a small binary archive of property-list-like values (the stand-in for
// NSKeyedArchiver / NSKeyedUnarchiver with secure coding). It keeps things such as the store of
// granted folders: a dictionary from each folder's URL string to its bookmark data.
//
// Values and their class names (the names the allow-list of the unarchiver speaks of):
//   NSNull        null
//   NSNumber      a flag, a 64-bit signed integer or a double
//   NSString      UTF-8 text
//   NSData        bytes
//   NSURL         a URL, kept as its absolute string
//   NSDate        a Date (seconds since 2001-01-01 UTC)
//   NSArray       a list of values
//   NSDictionary  a map from text keys to values (keys unique, written in byte order)
//
// Format (all integers little-endian):
//   header   8 bytes: "LKAR" (4C 4B 41 52), version 01, flags (bit 0: archived requiring secure
//            coding; other bits must be 0), two bytes 00 00
//   root     exactly one value, followed by nothing
//   value    one tag byte, then
//            00 null | 01 false | 02 true
//            03 integer: 8 bytes two's complement
//            04 double: 8 bytes IEEE 754
//            05 string: u32 byte count, UTF-8 bytes (must be valid UTF-8)
//            06 data: u32 byte count, bytes
//            07 URL: u32 byte count, the absolute string (UTF-8; must parse as a URL)
//            08 date: 8 bytes IEEE 754 (seconds since the reference date)
//            09 array: u32 element count, the elements
//            0A dictionary: u32 entry count, then per entry a key (u32 byte count, UTF-8 bytes)
//               and its value; keys strictly increasing in byte order (so no duplicates)
//
// Reading is safe on any input: the size of the whole archive, the nesting depth and the number of
// values are bounded before anything is allocated or recursed into, every count is checked against
// the bytes that remain, and every value's class must be in the caller's allow-list. A crafted,
// truncated or foreign file gives a failure (Cocoa code 4864), never a crash. Writing fails (Cocoa
// code 4866) for values that reading would refuse (text that is not UTF-8, nesting beyond the
// depth bound), so whatever is written can be read back.

#include "platform_core_export.h"
#include "platform/core/Data.h"
#include "platform/core/Date.h"
#include "platform/core/Result.h"
#include "platform/core/URL.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class ArchiveClass { null, number, string, data, url, date, array, dictionary };

// "NSNull", "NSNumber", "NSString", "NSData", "NSURL", "NSDate", "NSArray", "NSDictionary".
PLATFORM_CORE_EXPORT std::string_view archiveClassName(ArchiveClass archiveClass);

// One immutable archive value. Containers share their contents between copies.
class PLATFORM_CORE_EXPORT ArchiveValue {
public:
    using Array = std::vector<ArchiveValue>;
    using Dictionary = std::map<std::string, ArchiveValue>;
    enum class Kind { null, boolean, integer, floating, string, data, url, date, array, dictionary };

    ArchiveValue() = default;  // null
    ArchiveValue(bool value);
    ArchiveValue(int value) : ArchiveValue(static_cast<std::int64_t>(value)) {}
    ArchiveValue(std::int64_t value);
    ArchiveValue(double value);
    ArchiveValue(std::string value);
    ArchiveValue(const char* value) : ArchiveValue(std::string(value)) {}
    ArchiveValue(Data value);
    ArchiveValue(URL value);
    ArchiveValue(Date value);
    ArchiveValue(Array value);
    ArchiveValue(Dictionary value);

    Kind kind() const { return kind_; }
    ArchiveClass archiveClass() const;

    // Typed reads: the value when it is of that kind, nothing (null) otherwise.
    const bool* boolValue() const;
    const std::int64_t* integerValue() const;
    const double* doubleValue() const;
    const std::string* stringValue() const;
    const Data* dataValue() const;
    const URL* urlValue() const;
    const Date* dateValue() const;
    const Array* arrayValue() const;
    const Dictionary* dictionaryValue() const;

    // Deep equality; doubles compare as IEEE values.
    friend PLATFORM_CORE_EXPORT bool operator==(const ArchiveValue& a, const ArchiveValue& b);

private:
    Kind kind_ = Kind::null;
    std::shared_ptr<const void> box_;  // the payload of every kind but null
};

// Bounds that reading enforces.
struct ArchiveLimits {
    std::size_t maxBytes = 16u << 20;   // the whole archive
    std::size_t maxDepth = 64;          // nesting of arrays and dictionaries (the root is depth 1)
    std::size_t maxValues = 1'000'000;  // values of every kind, keys not counted
};

class PLATFORM_CORE_EXPORT KeyedArchiver {
public:
    KeyedArchiver() = delete;
    // The archive of the root value. Every value class of this format supports secure coding, so
    // requiringSecureCoding is recorded in the header and never refuses a value.
    static Result<Data> archivedData(const ArchiveValue& rootObject, bool requiringSecureCoding);
};

class PLATFORM_CORE_EXPORT KeyedUnarchiver {
public:
    KeyedUnarchiver() = delete;
    // The root value of an archive whose every value (containers and their contents alike) is of
    // one of the allowed classes. Any other input fails with Cocoa code 4864.
    static Result<ArchiveValue> unarchivedObject(const std::set<ArchiveClass>& ofClasses, const Data& from,
                                                 const ArchiveLimits& limits = {});
};

}  // namespace platform
