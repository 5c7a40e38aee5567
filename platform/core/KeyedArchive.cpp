/*
 * Turns a tree of ArchiveValue objects into a compact tagged byte stream and back. Writing starts
 * at KeyedArchiver::archivedData, which puts down an eight-byte header and lets ArchiveWriter walk
 * the tree recursively; reading starts at KeyedUnarchiver::unarchivedObject, which checks the
 * header and lets Reader rebuild the tree from what follows. Both walkers count values and depth
 * against an ArchiveLimits and keep the first error they meet, so a failure deep in the recursion
 * reaches the entry point as one result. The two value() switches mirror each other, and a change
 * to one encoding has to be made in both. ArchiveValue itself is a kind plus a shared, immutable
 * box holding the payload.
 */
#include "platform/core/KeyedArchive.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

namespace platform {

namespace {

// Header layout: bytes 0-3 hold the magic, byte 4 the version, byte 5 the flags, and bytes 6-7 are
// zero. That adds up to headerSize, where the root value begins.
constexpr std::uint8_t magic[4] = {'L', 'K', 'A', 'R'};
constexpr std::uint8_t formatVersion = 1;
constexpr std::uint8_t flagSecureCoding = 0x01;
constexpr std::size_t headerSize = 8;

// These numbers are part of the stored format. Renumbering one would make existing archives decode
// as something else, so new kinds need unused numbers. False and true have a tag each and
// therefore carry no payload.
enum Tag : std::uint8_t {
    tagNull = 0x00,
    tagFalse = 0x01,
    tagTrue = 0x02,
    tagInteger = 0x03,
    tagDouble = 0x04,
    tagString = 0x05,
    tagData = 0x06,
    tagURL = 0x07,
    tagDate = 0x08,
    tagArray = 0x09,
    tagDictionary = 0x0A,
};

// Used for failures while reading; invalid() is its counterpart for writing. The detail goes under
// the debug description key, apart from the general message.
Error corrupt(const std::string& detail) {
    return Error(std::string(ErrorDomain::cocoa), CocoaError::coderReadCorrupt,
                 "The data couldn\u2019t be read because it isn\u2019t in the correct format.",
                 {{std::string(ErrorKey::debugDescription), detail}});
}

Error invalid(const std::string& detail) {
    return Error(std::string(ErrorDomain::cocoa), CocoaError::coderInvalidValue,
                 "The data couldn\u2019t be written because it isn\u2019t in the correct format.",
                 {{std::string(ErrorKey::debugDescription), detail}});
}

// The cast is unchecked: T must be exactly the type the box was made with, and the box must not be
// empty. The getters meet both conditions by comparing kind_ before they call this.
template <class T>
const T& unbox(const std::shared_ptr<const void>& box) {
    return *static_cast<const T*>(box.get());
}

// ------------------------------------------------------------------------------------------------
// Writing

class ArchiveWriter {
public:
    // Keeps a reference to the limits, so they must outlive the writer.
    explicit ArchiveWriter(const ArchiveLimits& limits) : limits_(limits) {}

    std::vector<std::uint8_t> bytes;
    // Once set, bytes holds a partial archive that must be discarded. Callers have to test this
    // after value(), which returns nothing.
    std::optional<Error> error;

    // Appends one value and, for containers, everything below it. The depth argument is the level
    // of v itself, with the root at 1.
    void value(const ArchiveValue& v, std::size_t depth) {
        // After a failure the enclosing loops still run on, but each nested call stops here, so
        // the first error is the one reported.
        if (error) return;
        // Containers count as values too, while dictionary keys do not: a dictionary with two
        // strings uses up 3 values.
        if (++values_ > limits_.maxValues) return fail("more values than an archive may hold");
        switch (v.kind()) {
        case ArchiveValue::Kind::null: put(tagNull); break;
        case ArchiveValue::Kind::boolean: put(*v.boolValue() ? tagTrue : tagFalse); break;
        case ArchiveValue::Kind::integer:
            put(tagInteger);
            // The cast to unsigned keeps the two's complement bits, so -1 is stored as eight 0xFF
            // bytes and the reader's cast back restores it.
            put64(static_cast<std::uint64_t>(*v.integerValue()));
            break;
        case ArchiveValue::Kind::floating:
            put(tagDouble);
            // Stores the bit pattern rather than a decimal form, so negative zero, infinities and
            // fractions come back exactly.
            put64(std::bit_cast<std::uint64_t>(*v.doubleValue()));
            break;
        case ArchiveValue::Kind::string:
            // Checked before the tag is written because the reader rejects strings that are not
            // valid UTF-8; without this an archive could be written that cannot be read back.
            if (!isValidUTF8(*v.stringValue())) return fail("a string is not valid UTF-8");
            put(tagString);
            text(*v.stringValue());
            break;
        case ArchiveValue::Kind::data:
            put(tagData);
            blob(v.dataValue()->data(), v.dataValue()->size());
            break;
        case ArchiveValue::Kind::url: {
            const std::string absolute = v.urlValue()->absoluteString();
            if (absolute.empty()) return fail("an empty URL cannot be archived");
            put(tagURL);
            text(absolute);
            break;
        }
        case ArchiveValue::Kind::date:
            put(tagDate);
            put64(std::bit_cast<std::uint64_t>(v.dateValue()->timeIntervalSinceReferenceDate()));
            break;
        case ArchiveValue::Kind::array: {
            // Tests the level the children would have, even when the container is empty. With
            // maxDepth 2, a root array of numbers passes (1 + 1), but an array inside it fails (2
            // + 1). The reader applies the same rule.
            if (depth + 1 > limits_.maxDepth) return fail("values nest deeper than an archive may");
            const auto& array = *v.arrayValue();
            put(tagArray);
            count(array.size());
            for (const auto& element : array) value(element, depth + 1);
            break;
        }
        case ArchiveValue::Kind::dictionary: {
            if (depth + 1 > limits_.maxDepth) return fail("values nest deeper than an archive may");
            const auto& dictionary = *v.dictionaryValue();
            put(tagDictionary);
            count(dictionary.size());
            // Entries go out in the container's own iteration order. The reader insists on
            // strictly ascending keys, so Dictionary must stay a container sorted by key.
            for (const auto& [key, element] : dictionary) {
                if (!isValidUTF8(key)) return fail("a dictionary key is not valid UTF-8");
                text(key);
                value(element, depth + 1);
            }
            break;
        }
        }
        // Runs after each nested value as well as at the end, so an oversized tree is stopped
        // during the walk. The count includes the header, because the caller puts it in the same
        // buffer.
        if (bytes.size() > limits_.maxBytes) fail("the archive would be larger than an archive may be");
    }

    void put(std::uint8_t byte) { bytes.push_back(byte); }
    void put32(std::uint32_t v) {
        // Least significant byte first, whatever the host's byte order: 0x01020304 becomes 04 03
        // 02 01.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void put64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }

private:
    void fail(const std::string& detail) {
        if (!error) error = invalid(detail);
    }
    void count(std::size_t n) {
        // The count is stored in 32 bits; without this test the cast would silently drop the high
        // bits.
        if (n > UINT32_MAX) return fail("a container holds more entries than an archive may");
        put32(static_cast<std::uint32_t>(n));
    }
    // Writes a 32-bit length followed by the raw bytes. The size is tested before the copy, so a
    // huge payload is refused without growing the buffer. An empty payload is just four zero
    // bytes.
    void blob(const void* data, std::size_t size) {
        if (size > UINT32_MAX || size > limits_.maxBytes) return fail("a value is larger than an archive may be");
        put32(static_cast<std::uint32_t>(size));
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    void text(const std::string& s) { blob(s.data(), s.size()); }

    const ArchiveLimits& limits_;
    std::size_t values_ = 0;
};

// ------------------------------------------------------------------------------------------------
// Reading. Every read checks the bytes that remain first; the depth is checked before recursing.

class Reader {
public:
    // Borrows the bytes, the class set and the limits without copying them, so all three must
    // outlive the reader.
    Reader(const std::uint8_t* data, std::size_t size, const std::set<ArchiveClass>& allowed,
           const ArchiveLimits& limits)
        : p_(data), end_(data + size), allowed_(allowed), limits_(limits) {}

    // Set whenever a read method returns false, which is what lets the caller dereference it
    // without a further test.
    std::optional<Error> error;

    std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }

    bool take(void* out, std::size_t n, const char* what) {
        // Compares counts instead of computing p_ + n, which could point beyond the buffer. On
        // failure neither p_ nor out changes.
        if (remaining() < n) return fail(std::string("the archive ends inside ") + what);
        std::memcpy(out, p_, n);
        p_ += n;
        return true;
    }
    bool u8(std::uint8_t& out, const char* what) { return take(&out, 1, what); }
    bool u32(std::uint32_t& out, const char* what) {
        std::uint8_t b[4];
        if (!take(b, 4, what)) return false;
        // Each byte is widened to 32 bits before shifting, so a top byte of 0x80 or more does not
        // shift into the sign bit of an int. Bytes 01 02 00 00 give 1 + 512 = 513.
        out = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
        return true;
    }
    bool u64(std::uint64_t& out, const char* what) {
        std::uint8_t b[8];
        if (!take(b, 8, what)) return false;
        out = 0;
        // Starts with the last byte, the most significant one, and pushes it up by eight bits per
        // step, undoing put64.
        for (int i = 7; i >= 0; --i) out = out << 8 | b[i];
        return true;
    }
    bool bytes(std::string& out, const char* what) {
        std::uint32_t size = 0;
        if (!u32(size, what)) return false;
        // The claimed length is checked before the string is filled, so a false length cannot
        // cause a large allocation.
        if (remaining() < size) return fail(std::string("the archive ends inside ") + what);
        out.assign(reinterpret_cast<const char*>(p_), size);
        p_ += size;
        return true;
    }
    bool text(std::string& out, const char* what) {
        if (!bytes(out, what)) return false;
        if (!isValidUTF8(out)) return fail(std::string(what) + " is not valid UTF-8");
        return true;
    }

    // Decodes one value at p_ and moves p_ past it. The class check comes before the payload is
    // read, and out is assigned only once the value is complete.
    bool value(ArchiveValue& out, std::size_t depth) {
        // Passing this test guarantees values_ <= maxValues, which the subtractions in the
        // container cases rely on to avoid wrapping around.
        if (++values_ > limits_.maxValues) return fail("the archive holds more values than allowed");
        std::uint8_t tag = 0;
        if (!u8(tag, "a value")) return false;
        switch (tag) {
        case tagNull:
            if (!allow(ArchiveClass::null)) return false;
            out = ArchiveValue();
            return true;
        case tagFalse:
        case tagTrue:
            if (!allow(ArchiveClass::number)) return false;
            // The comparison yields a bool, which selects the boolean constructor rather than an
            // integer one.
            out = ArchiveValue(tag == tagTrue);
            return true;
        case tagInteger: {
            if (!allow(ArchiveClass::number)) return false;
            std::uint64_t raw = 0;
            if (!u64(raw, "an integer")) return false;
            out = ArchiveValue(static_cast<std::int64_t>(raw));
            return true;
        }
        case tagDouble: {
            if (!allow(ArchiveClass::number)) return false;
            std::uint64_t raw = 0;
            if (!u64(raw, "a number")) return false;
            out = ArchiveValue(std::bit_cast<double>(raw));
            return true;
        }
        case tagString: {
            if (!allow(ArchiveClass::string)) return false;
            std::string s;
            if (!text(s, "a string")) return false;
            out = ArchiveValue(std::move(s));
            return true;
        }
        case tagData: {
            if (!allow(ArchiveClass::data)) return false;
            std::string s;
            if (!bytes(s, "a data value")) return false;
            out = ArchiveValue(Data(s.data(), s.size()));
            return true;
        }
        case tagURL: {
            if (!allow(ArchiveClass::url)) return false;
            std::string s;
            if (!text(s, "a URL")) return false;
            auto url = URL::fromString(s);
            if (!url) return fail("a URL value is not a URL");
            out = ArchiveValue(std::move(*url));
            return true;
        }
        case tagDate: {
            if (!allow(ArchiveClass::date)) return false;
            std::uint64_t raw = 0;
            if (!u64(raw, "a date")) return false;
            out = ArchiveValue(Date(std::bit_cast<double>(raw)));
            return true;
        }
        case tagArray: {
            if (!allow(ArchiveClass::array)) return false;
            if (depth + 1 > limits_.maxDepth) return fail("values nest deeper than allowed");
            std::uint32_t count = 0;
            if (!u32(count, "an array")) return false;
            // Each element takes at least one byte: a larger count cannot be genuine.
            if (count > remaining()) return fail("an array claims more elements than the archive holds");
            // Refuses early what the counter above would catch later: with maxValues 10 and 3
            // values already read, a count of 8 fails at once.
            if (count > limits_.maxValues - values_) return fail("the archive holds more values than allowed");
            ArchiveValue::Array array;
            // The count is still only a claim, so the reservation is capped. A longer array simply
            // grows as its elements really arrive.
            array.reserve(std::min<std::size_t>(count, 4096));
            for (std::uint32_t i = 0; i < count; ++i) {
                ArchiveValue element;
                if (!value(element, depth + 1)) return false;
                array.push_back(std::move(element));
            }
            out = ArchiveValue(std::move(array));
            return true;
        }
        case tagDictionary: {
            if (!allow(ArchiveClass::dictionary)) return false;
            if (depth + 1 > limits_.maxDepth) return fail("values nest deeper than allowed");
            std::uint32_t count = 0;
            if (!u32(count, "a dictionary")) return false;
            // Each entry takes at least five bytes (key length and a value tag).
            if (count > remaining() / 5) return fail("a dictionary claims more entries than the archive holds");
            if (count > limits_.maxValues - values_) return fail("the archive holds more values than allowed");
            ArchiveValue::Dictionary dictionary;
            for (std::uint32_t i = 0; i < count; ++i) {
                std::string key;
                if (!text(key, "a dictionary key")) return false;
                // Each key must be strictly greater than the last one stored. This also rules out
                // duplicates, which emplace_hint would otherwise drop without notice. Keys a, b
                // pass; b, a and a, a fail.
                if (!dictionary.empty() && !(dictionary.rbegin()->first < key))
                    return fail("dictionary keys are out of order or repeated");
                ArchiveValue element;
                if (!value(element, depth + 1)) return false;
                // The new key is known to be the greatest, so the end is the right hint and no
                // search is needed.
                dictionary.emplace_hint(dictionary.end(), std::move(key), std::move(element));
            }
            out = ArchiveValue(std::move(dictionary));
            return true;
        }
        default:
            return fail("unknown value tag " + std::to_string(tag));
        }
    }

private:
    bool fail(const std::string& detail) {
        // Keeps the first error, since it lies closest to the cause. Always returning false lets
        // callers fail and return in one statement.
        if (!error) error = corrupt(detail);
        return false;
    }
    bool allow(ArchiveClass c) {
        // Applies at each level, not just to the root: reading an array of strings needs both
        // array and string in the set. Dictionary keys are not checked against it.
        if (allowed_.count(c)) return true;
        return fail("value of unexpected class '" + std::string(archiveClassName(c)) + "'");
    }

    const std::uint8_t* p_;
    const std::uint8_t* end_;
    const std::set<ArchiveClass>& allowed_;
    const ArchiveLimits& limits_;
    std::size_t values_ = 0;
};

}  // namespace

// Supplies the class names shown in the reader's unexpected class error.
std::string_view archiveClassName(ArchiveClass archiveClass) {
    switch (archiveClass) {
    case ArchiveClass::null: return "NSNull";
    case ArchiveClass::number: return "NSNumber";
    case ArchiveClass::string: return "NSString";
    case ArchiveClass::data: return "NSData";
    case ArchiveClass::url: return "NSURL";
    case ArchiveClass::date: return "NSDate";
    case ArchiveClass::array: return "NSArray";
    case ArchiveClass::dictionary: return "NSDictionary";
    }
    // Reached only if the argument holds a number outside the enumerators.
    return "NSObject";
}

// Each constructor sets kind_ and the boxed type together, and the getters depend on that pairing.
// The box is a shared_ptr to const void, which still destroys the payload as its real type because
// make_shared fixed the deleter.
ArchiveValue::ArchiveValue(bool value) : kind_(Kind::boolean), box_(std::make_shared<const bool>(value)) {}
ArchiveValue::ArchiveValue(std::int64_t value) : kind_(Kind::integer), box_(std::make_shared<const std::int64_t>(value)) {}
ArchiveValue::ArchiveValue(double value) : kind_(Kind::floating), box_(std::make_shared<const double>(value)) {}
ArchiveValue::ArchiveValue(std::string value)
    : kind_(Kind::string), box_(std::make_shared<const std::string>(std::move(value))) {}
ArchiveValue::ArchiveValue(Data value) : kind_(Kind::data), box_(std::make_shared<const Data>(std::move(value))) {}
ArchiveValue::ArchiveValue(URL value) : kind_(Kind::url), box_(std::make_shared<const URL>(std::move(value))) {}
ArchiveValue::ArchiveValue(Date value) : kind_(Kind::date), box_(std::make_shared<const Date>(value)) {}
ArchiveValue::ArchiveValue(Array value) : kind_(Kind::array), box_(std::make_shared<const Array>(std::move(value))) {}
ArchiveValue::ArchiveValue(Dictionary value)
    : kind_(Kind::dictionary), box_(std::make_shared<const Dictionary>(std::move(value))) {}

// Coarser than kind_: booleans, integers and doubles all count as number, matching the classes the
// reader checks for those tags.
ArchiveClass ArchiveValue::archiveClass() const {
    switch (kind_) {
    case Kind::null: return ArchiveClass::null;
    case Kind::boolean:
    case Kind::integer:
    case Kind::floating: return ArchiveClass::number;
    case Kind::string: return ArchiveClass::string;
    case Kind::data: return ArchiveClass::data;
    case Kind::url: return ArchiveClass::url;
    case Kind::date: return ArchiveClass::date;
    case Kind::array: return ArchiveClass::array;
    case Kind::dictionary: return ArchiveClass::dictionary;
    }
    return ArchiveClass::null;
}

// Generates getters that return null when the kind differs. Otherwise the pointer leads into the
// box, so it is valid only while some ArchiveValue still shares that box.
#define ARCHIVE_VALUE_GETTER(Name, Type, K) \
    const Type* ArchiveValue::Name() const { return kind_ == Kind::K ? &unbox<Type>(box_) : nullptr; }
ARCHIVE_VALUE_GETTER(boolValue, bool, boolean)
ARCHIVE_VALUE_GETTER(integerValue, std::int64_t, integer)
ARCHIVE_VALUE_GETTER(doubleValue, double, floating)
ARCHIVE_VALUE_GETTER(stringValue, std::string, string)
ARCHIVE_VALUE_GETTER(dataValue, Data, data)
ARCHIVE_VALUE_GETTER(urlValue, URL, url)
ARCHIVE_VALUE_GETTER(dateValue, Date, date)
ARCHIVE_VALUE_GETTER(arrayValue, ArchiveValue::Array, array)
ARCHIVE_VALUE_GETTER(dictionaryValue, ArchiveValue::Dictionary, dictionary)
#undef ARCHIVE_VALUE_GETTER

bool operator==(const ArchiveValue& a, const ArchiveValue& b) {
    // Different kinds are never equal, even within the number class: integer 1 does not equal
    // double 1.0. This test also makes the dereferences below valid, since both sides then have
    // the same non-null getter.
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
    case ArchiveValue::Kind::null: return true;
    case ArchiveValue::Kind::boolean: return *a.boolValue() == *b.boolValue();
    case ArchiveValue::Kind::integer: return *a.integerValue() == *b.integerValue();
    // Ordinary floating-point comparison: a NaN is unequal even to itself, while 0.0 equals -0.0.
    case ArchiveValue::Kind::floating: return *a.doubleValue() == *b.doubleValue();
    case ArchiveValue::Kind::string: return *a.stringValue() == *b.stringValue();
    case ArchiveValue::Kind::data: return *a.dataValue() == *b.dataValue();
    case ArchiveValue::Kind::url: return *a.urlValue() == *b.urlValue();
    case ArchiveValue::Kind::date: return *a.dateValue() == *b.dateValue();
    // Compares element by element, which comes back to this operator for nested values.
    case ArchiveValue::Kind::array: return *a.arrayValue() == *b.arrayValue();
    case ArchiveValue::Kind::dictionary: return *a.dictionaryValue() == *b.dictionaryValue();
    }
    return false;
}

Result<Data> KeyedArchiver::archivedData(const ArchiveValue& rootObject, bool requiringSecureCoding) {
    // Writing uses the default limits. A reader given tighter ones may refuse an archive produced
    // here.
    const ArchiveLimits limits;
    ArchiveWriter writer(limits);
    writer.bytes.insert(writer.bytes.end(), std::begin(magic), std::end(magic));
    writer.put(formatVersion);
    writer.put(requiringSecureCoding ? flagSecureCoding : 0);
    writer.put(0);
    writer.put(0);
    // The root has depth 1 here and in unarchivedObject; the two must agree, or nesting accepted
    // on one side could be refused on the other.
    writer.value(rootObject, 1);
    if (writer.error) return *writer.error;
    return Data(std::move(writer.bytes));
}

Result<ArchiveValue> KeyedUnarchiver::unarchivedObject(const std::set<ArchiveClass>& ofClasses, const Data& from,
                                                       const ArchiveLimits& limits) {
    if (from.size() > limits.maxBytes) return corrupt("the archive is larger than allowed");
    // The length test has to come first: it makes the magic comparison and the reads of bytes 4 to
    // 7 stay within the buffer.
    if (from.size() < headerSize || std::memcmp(from.data(), magic, sizeof magic) != 0)
        return corrupt("not a keyed archive");
    const std::uint8_t* bytes = from.data();
    if (bytes[4] != formatVersion) return corrupt("unknown archive version " + std::to_string(bytes[4]));
    // The secure coding bit may be set or clear and does not alter decoding. Any other bit, or a
    // nonzero reserved byte, is refused.
    if ((bytes[5] & ~flagSecureCoding) != 0 || bytes[6] != 0 || bytes[7] != 0) return corrupt("unknown header flags");

    // An archive of exactly eight bytes gets this far with nothing left to read, and then fails on
    // the missing root tag.
    Reader reader(bytes + headerSize, from.size() - headerSize, ofClasses, limits);
    ArchiveValue root;
    if (!reader.value(root, 1)) return *reader.error;
    // The root must use up the input exactly, so data appended to a valid archive makes the whole
    // archive fail.
    if (reader.remaining() != 0) return corrupt("bytes follow the root value");
    return root;
}

}  // namespace platform
