/*
 * Turns JSON trees into text and text into trees, and holds the shared parts of typed encoding and
 * decoding. Writing walks the tree recursively, appending to one string, and ends at the first
 * error. Parsing scans the nesting depth, then runs nlohmann's parser and turns its exceptions
 * into failed results. The typed encoder and decoder instead keep their first error together with
 * its coding path: codings report through fail or the expect checks and return nothing that
 * signals failure, so that error must be looked at before a result is used.
 */
#include "platform/core/JSONCoding.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace platform {

namespace {

// The path joins the message only when there is one, but the user info carries both entries in
// either case. The writer passes an empty path because it does not track where in the tree it is.
Error encodingError(std::string_view debugDescription, const std::string& path) {
    std::string message(debugDescription);
    if (!path.empty()) message += " Coding path: " + path;
    Error::UserInfo info;
    info.emplace(std::string(ErrorKey::debugDescription), std::string(debugDescription));
    info.emplace(std::string(ErrorKey::codingPath), path);
    return Error(std::string(ErrorDomain::cocoa), CocoaError::coderInvalidValue, std::move(message), std::move(info));
}

// ---------------------------------------------------------------------------------------------
// Writer

// A double as Swift prints it (shortest digits that read back the same; exponent form below 1e-4
// and above 2^54), less the ".0" that JSONEncoder drops from whole numbers.
void appendDouble(std::string& out, double value) {
    char buf[40];
    // Without a precision, to_chars gives the shortest digits that read back as the same double.
    // The parts are then taken from that text: 12.5 arrives as "1.25e+01" and becomes the digits
    // "125" with exponent 1.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(end - buf));  // "-d.ddde+XX"
    bool negative = false;
    if (!sci.empty() && sci[0] == '-') {
        negative = true;
        sci.remove_prefix(1);
    }
    const auto ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos))
        if (c != '.') digits += c;
    int exponent = 0;
    // from_chars does not accept a leading plus sign, so it is stepped over; a minus sign is left
    // for it to read.
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    if (negative) out += '-';
    // Negative zero equals 0.0 too, and as its sign is already written it comes out as "-0".
    if (value == 0.0) {
        out += '0';
        return;
    }
    const bool exponential = exponent < -4 || std::fabs(value) > 18014398509481984.0;  // 2^54
    // The exponent gets at least two digits: the digits "15" with exponent -7 print as "1.5e-07",
    // and a lone digit gets no point, as in "1e+20".
    if (exponential) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) out += '0';
        out += std::to_string(magnitude);
        return;
    }
    // The zeros after the point number one less than the exponent's size: 0.00123 has the digits
    // "123" and exponent -3, so two zeros come first.
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
        return;
    }
    // The exponent tells how many digits stand before the point. 1500 has the digits "15" and
    // exponent 3, so it needs four and is padded with two zeros; 12.5 needs two of its three, and
    // the rest follow the point.
    const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= integerDigits) {
        out += digits;
        out.append(integerDigits - digits.size(), '0');
    } else {
        out.append(digits, 0, integerDigits);
        out += '.';
        out.append(digits, integerDigits);
    }
}

// Works byte by byte, so the bytes of longer UTF-8 characters pass through unchanged. It does not
// check the text; the writer does that before each call.
void appendString(std::string& out, const std::string& text, bool escapeSlashes) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/':
            if (escapeSlashes)
                out += "\\/";
            else
                out += '/';
            break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

// Foundation's sorted-keys order: digit runs compare as numbers, letters ignoring case; texts that
// still tie are ordered by their bytes so the order is total.
bool keyLess(const std::string& a, const std::string& b) {
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // Folds ASCII letters only; other bytes compare by their value.
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei])) ++ei;
            while (ej < b.size() && isDigit(b[ej])) ++ej;
            // Leading zeros are skipped but the last digit stays, so "000" compares as "0" and not
            // as an empty run.
            std::size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            std::string_view na(a.data() + si, ei - si), nb(b.data() + sj, ej - sj);
            // Without leading zeros the longer run is the larger number, so "file9" comes before
            // "file10". Runs of equal length compare correctly as text, and since nothing is
            // converted, long runs cannot overflow.
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            // The numbers are equal, but their runs may differ in length, as in "a1" and "a01", so
            // each side moves on by its own run.
            i = ei;
            j = ej;
            continue;
        }
        const unsigned char ca = fold(static_cast<unsigned char>(a[i])), cb = fold(static_cast<unsigned char>(b[j]));
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    // When one text is used up first, it goes first: "ab" comes before "abc".
    if ((i < a.size()) != (j < b.size())) return j < b.size();
    return a < b;
}

// Appends the text of a tree to out_ as it descends. After an error out_ holds a partial text, so
// take is for use after a successful write. The options are held by reference and must outlive the
// writer.
class Writer {
public:
    explicit Writer(const JSONEncodingOptions& options) : options_(options) {}

    // An empty optional means success. The depth serves the indentation alone; the limit on
    // nesting is checked when parsing, not here.
    std::optional<Error> write(const JSON& value, int depth) {
        switch (value.type()) {
        case JSON::value_t::null: out_ += "null"; return std::nullopt;
        case JSON::value_t::boolean: out_ += value.get<bool>() ? "true" : "false"; return std::nullopt;
        case JSON::value_t::number_integer: out_ += std::to_string(value.get<std::int64_t>()); return std::nullopt;
        case JSON::value_t::number_unsigned: out_ += std::to_string(value.get<std::uint64_t>()); return std::nullopt;
        case JSON::value_t::number_float: {
            const double d = value.get<double>();
            // JSON has no way to write NaN or infinity, so the whole document is refused rather
            // than given a substitute.
            if (!std::isfinite(d)) return encodingError("Unable to encode a non-finite number directly in JSON.", {});
            appendDouble(out_, d);
            return std::nullopt;
        }
        case JSON::value_t::string: {
            const auto& text = value.get_ref<const std::string&>();
            if (!isValidUTF8(text)) return encodingError("Unable to encode a string that is not valid UTF-8.", {});
            appendString(out_, text, !options_.withoutEscapingSlashes);
            return std::nullopt;
        }
        case JSON::value_t::array: return writeArray(value, depth);
        case JSON::value_t::object: return writeObject(value, depth);
        case JSON::value_t::binary:
        case JSON::value_t::discarded: return encodingError("Unable to encode a value that is not JSON.", {});
        }
        return std::nullopt;
    }

    std::string take() { return std::move(out_); }

private:
    void newline(int depth) {
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    std::optional<Error> writeArray(const JSON& array, int depth) {
        out_ += '[';
        bool first = true;
        for (const auto& element : array) {
            // Asked before each array element, not for object members, so a long array can be
            // broken off between elements. The error ends the writing at every level above.
            if (options_.stopWhen && options_.stopWhen()) return encodingError("The encoding was stopped.", {});
            if (!first) out_ += ',';
            first = false;
            if (options_.prettyPrinted) newline(depth + 1);
            if (auto error = write(element, depth + 1)) return error;
        }
        if (options_.prettyPrinted) {
            // An empty array gets an extra line break when pretty-printed, so at the top level it
            // reads as a bracket, an empty line and a bracket. Objects do the same.
            if (first) out_ += '\n';
            newline(depth);
        }
        out_ += ']';
        return std::nullopt;
    }

    std::optional<Error> writeObject(const JSON& object, int depth) {
        // Pointers are collected and sorted instead of the members, so nothing is copied and the
        // caller's tree keeps its order. They stay valid because the object does not change during
        // the walk.
        std::vector<const std::pair<const std::string, JSON>*> members;
        members.reserve(object.size());
        for (const auto& member : object.get_ref<const JSON::object_t&>()) members.push_back(&member);
        // keyLess ties only on identical keys, and the stable sort leaves those in their stored
        // order. Without this option the members are written as stored.
        if (options_.sortedKeys)
            std::stable_sort(members.begin(), members.end(), [](auto* a, auto* b) { return keyLess(a->first, b->first); });
        out_ += '{';
        bool first = true;
        for (const auto* member : members) {
            if (!first) out_ += ',';
            first = false;
            if (options_.prettyPrinted) newline(depth + 1);
            if (!isValidUTF8(member->first)) return encodingError("Unable to encode a key that is not valid UTF-8.", {});
            appendString(out_, member->first, !options_.withoutEscapingSlashes);
            out_ += options_.prettyPrinted ? " : " : ":";
            if (auto error = write(member->second, depth + 1)) return error;
        }
        if (options_.prettyPrinted) {
            if (first) out_ += '\n';
            newline(depth);
        }
        out_ += '}';
        return std::nullopt;
    }

    const JSONEncodingOptions& options_;
    std::string out_;
};

}  // namespace

Result<std::string> writeJSON(const JSON& value, const JSONEncodingOptions& options) {
    Writer writer(options);
    // On an error the text written so far is dropped with the writer, so a caller gets a complete
    // document or none.
    if (auto error = writer.write(value, 0)) return *error;
    return writer.take();
}

namespace {

// The outer error says in general terms that the data is not JSON and adds the reason to its
// message; the underlying error holds the reason alone.
Error notValidJSON(const std::string& reason) {
    Error underlying(std::string(ErrorDomain::cocoa), CocoaError::propertyListReadCorrupt, reason);
    Error::UserInfo info;
    info.emplace(std::string(ErrorKey::debugDescription), "The given data was not valid JSON.");
    return Error(std::string(ErrorDomain::cocoa), CocoaError::coderReadCorrupt, "The given data was not valid JSON. " + reason,
                 std::move(info), std::make_shared<const Error>(std::move(underlying)));
}

}  // namespace

// Foundation refuses documents nested deeper than 512 arrays or objects. Keeping that limit also
// keeps the recursive steps (copying a tree, writing it) far from the end of the stack whatever
// a damaged file holds.
bool jsonNestingWithinLimit(std::string_view text) {
    constexpr int kMaxNesting = maxJSONNesting;
    // Brackets inside strings must not count, so the scan follows quotes, and an escaped quote
    // does not end a string. It does not match bracket kinds or check the syntax; malformed text
    // that passes here is left for the parser to refuse.
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The count goes up before the comparison, so nesting of exactly the limit is accepted
            // and one level more is not.
            if (++depth > kMaxNesting) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

std::string jsonTextFromBytes(std::string_view bytes) {
    // Valid text that happens to begin with the marker is encoded as well. Otherwise
    // bytesFromJSONText would take it for encoded bytes and give back something else.
    if (isValidUTF8(bytes) && !bytes.starts_with(jsonBytesMarker)) return std::string(bytes);
    return std::string(jsonBytesMarker) + Data(bytes.data(), bytes.size()).base64EncodedString();
}

std::string bytesFromJSONText(std::string_view text) {
    if (!text.starts_with(jsonBytesMarker)) return std::string(text);
    auto data = Data::fromBase64(text.substr(jsonBytesMarker.size()));
    // A marker followed by invalid Base64 is not something jsonTextFromBytes produces, so the text
    // is taken as it stands instead of failing.
    if (!data) return std::string(text);
    return std::string(reinterpret_cast<const char*>(data->data()), data->size());
}

Result<JSON> parseJSON(std::string_view text) { return parseJSON(text, nullptr); }

namespace {

// Thrown from the parser callback to leave the parser. It does not derive from JSON::exception, so
// the first handler in parseJSON cannot mistake a stop for bad JSON.
struct ParseStopped {};

// The userCancelled code is what isJSONStopped looks for, so callers can tell a stop from a
// damaged document.
Error stoppedError(std::string_view what) {
    Error::UserInfo info;
    info.emplace(std::string(ErrorKey::debugDescription), std::string(what));
    return Error(std::string(ErrorDomain::cocoa), CocoaError::userCancelled, std::string(what), std::move(info));
}

}  // namespace

Result<JSON> parseJSON(std::string_view text, const std::function<bool()>& stopWhen) {
    if (!jsonNestingWithinLimit(text)) return notValidJSON("Too many nested arrays or dictionaries.");
    // nlohmann reports where parsing stopped only through its exception; it is caught here and
    // becomes the failure of the result. A stop leaves its parser the same way: the parser's own
    // frames free what it built on the way out.
    try {
        // Without a stop function the parser runs with no callback and saves a call for each
        // event.
        if (!stopWhen) return JSON::parse(text.begin(), text.end());
        // The question is put at each plain value and at the start of each array or object; keys
        // and ends pass without it. Returning true tells the parser to keep the item, since false
        // would drop it from the tree.
        const JSON::parser_callback_t ask = [&stopWhen](int, JSON::parse_event_t event, JSON&) {
            if ((event == JSON::parse_event_t::value || event == JSON::parse_event_t::object_start ||
                 event == JSON::parse_event_t::array_start) &&
                stopWhen())
                throw ParseStopped{};
            return true;
        };
        return JSON::parse(text.begin(), text.end(), ask);
    } catch (const JSON::exception& e) {
        return notValidJSON(e.what());
    } catch (const ParseStopped&) {
        return stoppedError("The parsing was stopped.");
    }
}

bool isJSONStopped(const Error& error) { return error.is(ErrorDomain::cocoa, CocoaError::userCancelled); }

namespace detail {

// The key "items", index 2 and the key "name" become "items[2].name". The dot is left out at the
// start, so a path beginning with a key has none in front.
std::string formatCodingPath(const std::vector<CodingPathElement>& path) {
    std::string text;
    for (const auto& element : path) {
        if (element.isIndex) {
            text += "[" + std::to_string(element.index) + "]";
        } else {
            if (!text.empty()) text += '.';
            text.append(element.key);
        }
    }
    return text;
}

void appendMember(JSON& object, std::string_view key, JSON value) {
    // A node that is not an object is replaced by an empty one, and whatever it held is lost.
    if (!object.is_object()) object = JSON::object();
    auto& members = object.get_ref<JSON::object_t&>();
    // Going to the underlying container skips the object's own search for an existing key, so
    // adding a member does not scan those before it. A key given twice would therefore be stored
    // twice.
    static_cast<JSON::object_t::Container&>(members).emplace_back(std::string(key), std::move(value));
}

// The wording fits into the "Expected ... but found ..." message of expect.
const char* describeJSONType(const JSON& node) {
    switch (node.type()) {
    case JSON::value_t::null: return "null";
    case JSON::value_t::boolean: return "a boolean";
    case JSON::value_t::number_integer:
    case JSON::value_t::number_unsigned:
    case JSON::value_t::number_float: return "a number";
    case JSON::value_t::string: return "a string";
    case JSON::value_t::array: return "an array";
    case JSON::value_t::object: return "an object";
    default: return "an unknown value";
    }
}

// Handles the ways the tree can store a number: unsigned, signed or floating. The range given by
// min and max is that of the target type, so one function serves narrower integers too. out is set
// only on success.
bool decodeSignedInteger(JSONDecoder& decoder, const JSON& node, long long min, long long max, long long& out) {
    if (!decoder.expectNumber(node)) return false;
    auto outOfRange = [&] {
        decoder.fail(JSONDecoder::ErrorKind::dataCorrupted, "Parsed JSON number <" + node.dump() + "> does not fit in the integer type.");
        return false;
    };
    if (node.is_number_unsigned()) {
        const auto v = node.get<std::uint64_t>();
        // Compared as unsigned, because converting first would turn 2^63 into a negative number
        // that looks small enough.
        if (v > static_cast<unsigned long long>(max)) return outOfRange();
        out = static_cast<long long>(v);
        return true;
    }
    if (node.is_number_integer()) {
        const auto v = node.get<std::int64_t>();
        if (v < min || v > max) return outOfRange();
        out = v;
        return true;
    }
    // Whole numbers written with a point or exponent count as integers: 5.0 and 1e3 are accepted,
    // 5.5 is not. The test below is phrased as a negated range so that NaN would fail it too.
    const double d = node.get<double>();
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (!(d >= static_cast<double>(min) && d < 9223372036854775808.0) || std::trunc(d) != d) return outOfRange();
    // The cast is defined only because the range was checked first. The exact limits are compared
    // afterwards as integers: for a maximum of 127, 300.0 passes the test above and is refused
    // here.
    const auto v = static_cast<long long>(d);
    if (v < min || v > max) return outOfRange();
    out = v;
    return true;
}

bool decodeUnsignedInteger(JSONDecoder& decoder, const JSON& node, unsigned long long max, unsigned long long& out) {
    if (!decoder.expectNumber(node)) return false;
    auto outOfRange = [&] {
        decoder.fail(JSONDecoder::ErrorKind::dataCorrupted, "Parsed JSON number <" + node.dump() + "> does not fit in the integer type.");
        return false;
    };
    if (node.is_number_unsigned()) {
        const auto v = node.get<std::uint64_t>();
        if (v > max) return outOfRange();
        out = v;
        return true;
    }
    if (node.is_number_integer()) return outOfRange();  // negative
    const double d = node.get<double>();
    // The bound is 2^64, just past the largest 64-bit value. That largest value has no exact
    // double and would round up to 2^64, so the exact comparison with max waits until after the
    // cast.
    if (!(d >= 0.0 && d < 18446744073709551616.0) || std::trunc(d) != d) return outOfRange();
    const auto v = static_cast<unsigned long long>(d);
    if (v > max) return outOfRange();
    out = v;
    return true;
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Encoder and decoder

void JSONEncoder::fail(std::string_view debugDescription) {
    // The first error is kept, as later ones may merely follow from it. The coding path is read at
    // once, while it still points at the value that failed.
    if (error_) return;
    error_ = encodingError(debugDescription, codingPath());
}

void JSONDecoder::fail(ErrorKind kind, std::string_view debugDescription) {
    if (error_) return;
    const std::string path = codingPath();
    std::string message(debugDescription);
    if (!path.empty()) message += " Coding path: " + path;
    Error::UserInfo info;
    info.emplace(std::string(ErrorKey::debugDescription), std::string(debugDescription));
    info.emplace(std::string(ErrorKey::codingPath), path);
    // A missing key and a null where a value was needed share one code; a wrong type and corrupted
    // data share the other. errorKind_ keeps all of them apart.
    const int code = kind == ErrorKind::keyNotFound || kind == ErrorKind::valueNotFound ? CocoaError::coderValueNotFound
                                                                                        : CocoaError::coderReadCorrupt;
    error_ = Error(std::string(ErrorDomain::cocoa), code, std::move(message), std::move(info));
    errorKind_ = kind;
}

bool JSONDecoder::stopAsked() {
    // Once stopped, the answer stays true without asking again. After an ordinary error the answer
    // is false, and that error is not overwritten by a stop.
    if (stopped_) return true;
    if (error_ || !options_.stopWhen || !options_.stopWhen()) return false;
    error_ = stoppedError("The decoding was stopped.");
    stopped_ = true;
    return true;
}

bool JSONDecoder::expect(bool ok, std::string_view expected, const JSON& found) {
    // After an earlier error even a fitting value is refused, so the decodings that follow leave
    // their outputs alone.
    if (error_) return false;
    if (ok) return true;
    // A null counts as a value that is not there, whereas any other unexpected type is a mismatch.
    const ErrorKind kind = found.is_null() ? ErrorKind::valueNotFound : ErrorKind::typeMismatch;
    fail(kind, "Expected " + std::string(expected) + " but found " + detail::describeJSONType(found) + " instead.");
    return false;
}

void JSONDecoder::failMissingKey(std::string_view key) {
    fail(ErrorKind::keyNotFound, "No value associated with key \"" + std::string(key) + "\".");
}

// ---------------------------------------------------------------------------------------------
// Built-in codings

void JSONCoding<bool>::decode(JSONDecoder& decoder, const JSON& node, bool& out) {
    // On failure out keeps what it held before, and the decoder's error is the sign that it was
    // not set.
    if (decoder.expectBoolean(node)) out = node.get<bool>();
}

JSON JSONCoding<std::string>::encode(JSONEncoder& encoder, const std::string& value) {
    if (!isValidUTF8(value)) {
        encoder.fail("Unable to encode a string that is not valid UTF-8.");
        // The null only fills the place of the return value; the recorded error is what marks the
        // encoding as failed.
        return JSON();
    }
    return JSON(value);
}

void JSONCoding<std::string>::decode(JSONDecoder& decoder, const JSON& node, std::string& out) {
    if (decoder.expectString(node)) out = node.get_ref<const std::string&>();
}

JSON JSONCoding<double>::encode(JSONEncoder& encoder, const double& value) {
    if (!std::isfinite(value)) {
        encoder.fail(std::isnan(value) ? "Unable to encode Double.nan directly in JSON."
                                       : "Unable to encode Double.infinity directly in JSON.");
        return JSON();
    }
    return JSON(value);
}

void JSONCoding<double>::decode(JSONDecoder& decoder, const JSON& node, double& out) {
    if (decoder.expectNumber(node)) out = node.get<double>();
}

JSON JSONCoding<float>::encode(JSONEncoder& encoder, const float& value) {
    if (!std::isfinite(value)) {
        encoder.fail(std::isnan(value) ? "Unable to encode Float.nan directly in JSON."
                                       : "Unable to encode Float.infinity directly in JSON.");
        return JSON();
    }
    // The float's own shortest digits, read back as a double, print the same digits.
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    // Plain widening would turn 0.1f into 0.10000000149011612. Reading the float's own text "0.1"
    // back as a double gives a value that prints as 0.1 again.
    double widened = value;
    std::from_chars(buf, end, widened);
    return JSON(widened);
}

void JSONCoding<float>::decode(JSONDecoder& decoder, const JSON& node, float& out) {
    if (!decoder.expectNumber(node)) return;
    const double d = node.get<double>();
    // Checked before the cast: 1e39 is a fine double but larger than any float. Digits finer than
    // a float can hold are no failure and are rounded by the cast.
    if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) {
        decoder.fail(JSONDecoder::ErrorKind::dataCorrupted, "Parsed JSON number <" + node.dump() + "> does not fit in Float.");
        return;
    }
    out = static_cast<float>(d);
}

JSON JSONCoding<Date>::encode(JSONEncoder& encoder, const Date& value) {
    switch (encoder.options().dates) {
    case JSONDateStrategy::iso8601: return JSON(value.ISO8601Format(false));
    case JSONDateStrategy::iso8601WithMilliseconds: return JSON(value.ISO8601Format(true));
    case JSONDateStrategy::secondsSinceReferenceDate: break;
    }
    return encoder.encodeValue(value.timeIntervalSinceReferenceDate());
}

namespace {

// A value written as a string: out is what parse makes of the node's text, and a text parse makes
// nothing of is corrupted data described by failure.
template <class T, class Parse>
void decodeParsedString(JSONDecoder& decoder, const JSON& node, T& out, Parse parse, std::string_view failure) {
    // A value that is not a string fails here with a type error, or as a missing value when null.
    // Only a string that parse rejects counts as corrupted data.
    if (!decoder.expectString(node)) return;
    auto parsed = parse(node.get_ref<const std::string&>());
    if (!parsed) {
        decoder.fail(JSONDecoder::ErrorKind::dataCorrupted, failure);
        return;
    }
    out = std::move(*parsed);
}

}  // namespace

void JSONCoding<Date>::decode(JSONDecoder& decoder, const JSON& node, Date& out) {
    // The strategy must suit the one used for encoding, since a number is not accepted where a
    // date string is expected, nor the reverse. Both ISO 8601 forms go through the same parser.
    if (decoder.options().dates == JSONDateStrategy::secondsSinceReferenceDate) {
        if (decoder.expectNumber(node)) out = Date(node.get<double>());
        return;
    }
    decodeParsedString(decoder, node, out, [](std::string_view text) { return Date::fromISO8601(text); },
                       "Expected date string to be ISO8601-formatted.");
}

void JSONCoding<Data>::decode(JSONDecoder& decoder, const JSON& node, Data& out) {
    decodeParsedString(decoder, node, out, [](std::string_view text) { return Data::fromBase64(text); },
                       "Encountered Data is not valid Base64.");
}

JSON JSONCoding<URL>::encode(JSONEncoder& encoder, const URL& value) {
    // An empty URL is refused when writing, so it surfaces as an error here and not as an empty
    // string in the document.
    if (value.isEmpty()) {
        encoder.fail("Unable to encode an empty URL.");
        return JSON();
    }
    return JSON(value.absoluteString());
}

void JSONCoding<URL>::decode(JSONDecoder& decoder, const JSON& node, URL& out) {
    decodeParsedString(decoder, node, out, [](std::string_view text) { return URL::fromString(text); },
                       "Invalid URL string.");
}

void JSONCoding<UUID>::decode(JSONDecoder& decoder, const JSON& node, UUID& out) {
    decodeParsedString(decoder, node, out, [](std::string_view text) { return UUID::fromString(text); },
                       "Attempted to decode UUID from invalid UUID string.");
}

}  // namespace platform
