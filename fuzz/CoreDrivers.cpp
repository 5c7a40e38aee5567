// Drivers for the keyed archive and the JSON reader and coding.

#include "fuzz/FuzzDriver.h"

#include "platform/core/JSONCoding.h"
#include "platform/core/KeyedArchive.h"

#include <map>
#include <optional>

namespace lumbra_fuzz {
namespace {

using platform::ArchiveClass;
using platform::ArchiveValue;

// Both drivers here read the input, write out what was read, read that again and compare. Input
// that the reader refuses counts as a pass, so a case fails only when a step after a successful
// read goes wrong. Each driver is a Registrar built at static initialisation from a name, a list
// of seeds and a function that returns an empty string for a pass or a message naming the broken
// promise. The archive driver compares archived bytes, while the JSON driver compares whole trees
// first and then the fields of Entry, a small type that exists to exercise the typed coding.
std::string archiveOf(const ArchiveValue& value) {
    auto data = platform::KeyedArchiver::archivedData(value, true);
    return data.isSuccess() ? std::string(reinterpret_cast<const char*>(data.value().data()), data.value().size()) : std::string();
}

// The wide allow-list used for the round trip, so that a root of any of these kinds gets past the
// class check and reaches the comparison.
const std::set<ArchiveClass> kEveryClass = {ArchiveClass::null, ArchiveClass::number, ArchiveClass::string, ArchiveClass::data,
                                            ArchiveClass::url,  ArchiveClass::date,   ArchiveClass::array,  ArchiveClass::dictionary};

// The seeds come from the archiver itself, so mutation starts from well-formed archives: a
// dictionary of data values, an array mixing scalar kinds with a null, and containers nested down
// to an empty dictionary.
std::vector<std::string> archiveSeeds() {
    ArchiveValue::Dictionary bookmarks;
    // The explicit length 3 leaves out the literal's terminating zero.
    bookmarks["file:///home/ann/Documents/"] = ArchiveValue(platform::Data("\x01\x02\x03", 3));
    bookmarks["file:///home/ann/Downloads/"] = ArchiveValue(platform::Data("bookmark", 8));
    return {
        archiveOf(ArchiveValue(bookmarks)),
        archiveOf(ArchiveValue(ArchiveValue::Array{ArchiveValue(true), ArchiveValue(std::int64_t{-5}), ArchiveValue(2.5),
                                                   ArchiveValue("text"), ArchiveValue(platform::Date(12.0)), ArchiveValue()})),
        archiveOf(ArchiveValue(ArchiveValue::Dictionary{{"a", ArchiveValue(ArchiveValue::Array{ArchiveValue(ArchiveValue::Dictionary{})})}})),
    };
}

// A valid archive round-trips: what it decodes to archives to bytes that decode to the same.
const Registrar keyedArchive({"keyed-archive", archiveSeeds(), [](std::string_view input) -> std::string {
    // Built from pointer and length because the input may hold zero bytes.
    const platform::Data data(input.data(), input.size());
    auto first = platform::KeyedUnarchiver::unarchivedObject(kEveryClass, data);
    if (first.isFailure()) return {};
    const std::string again = archiveOf(first.value());
    // archiveOf turns a failed archiving into an empty string, so empty here means the archiver
    // refused a value that its own reader had produced.
    if (again.empty()) return "a decoded archive could not be archived again";
    auto second = platform::KeyedUnarchiver::unarchivedObject(kEveryClass, platform::Data(again.data(), again.size()));
    if (second.isFailure()) return "an archive written from a decoded one does not read: " + second.error().localizedDescription();
    // The second value is archived once more and compared with the first rewrite, not with the
    // input, so an input laid out differently from the archiver's own output still passes. This
    // needs the archiver to give the same bytes for the same value.
    if (archiveOf(second.value()) != again) return "an archive does not round-trip";
    // The narrow allow-list of the granted-folders store refuses what it does not allow, and never crashes.
    (void)platform::KeyedUnarchiver::unarchivedObject({ArchiveClass::dictionary, ArchiveClass::url, ArchiveClass::data}, data);
    return {};
}});

// One field for each shape the coding has to handle: a plain value, an optional, a sequence and a
// string-keyed map.
struct Entry {
    std::string name;
    std::optional<double> size;
    std::vector<std::int64_t> tags;
    std::map<std::string, bool> flags;
};

}  // namespace
}  // namespace lumbra_fuzz

// A specialisation has to be declared in a namespace that encloses platform, which is why
// lumbra_fuzz is closed above and reopened below. It must also stand before the first decode of an
// Entry, which would otherwise instantiate the primary template.
template <>
struct platform::JSONCoding<lumbra_fuzz::Entry> {
    // The keys written here must match those read in decode, or a value would not survive its
    // round trip.
    static JSON encode(JSONEncoder& encoder, const lumbra_fuzz::Entry& e) {
        JSON out = JSON::object();
        encoder.encodeField(out, "name", e.name);
        encoder.encodeField(out, "size", e.size);
        encoder.encodeField(out, "tags", e.tags);
        encoder.encodeField(out, "flags", e.flags);
        return out;
    }
    static void decode(JSONDecoder& decoder, const JSON& node, lumbra_fuzz::Entry& e) {
        // A node that is not an object leaves e as it was, and no field is looked up in it.
        if (!decoder.expectObject(node)) return;
        decoder.decodeField(node, "name", e.name);
        decoder.decodeField(node, "size", e.size);
        decoder.decodeField(node, "tags", e.tags);
        decoder.decodeField(node, "flags", e.flags);
    }
};

namespace lumbra_fuzz {
namespace {

// parseJSON: any text parses or fails (never deeper than the limit); what parses writes and
// parses back to the same tree. The typed decoder reads or fails with an error, and what it reads
// encodes and decodes to the same.
const Registrar json({"json",
                      {R"({"name": "a.txt", "size": 12.5, "tags": [1, -2, 3], "flags": {"seen": true}})",
                       R"([{"name": "b", "size": null, "tags": [], "flags": {}}, 1e308, -0, "\u00e9\ud83d\ude00"])",
                       R"({"deep": [[[[{"x": [true, false, null]}]]]], "text": "tab\tquote\"slash\/"})"},
                      [](std::string_view input) -> std::string {
                          auto tree = platform::parseJSON(input);
                          if (tree.isSuccess()) {
                              auto written = platform::writeJSON(tree.value());
                              // A tree the writer refuses is let pass; only text that was actually
                              // written has to parse back.
                              if (written.isSuccess()) {
                                  auto again = platform::parseJSON(written.value());
                                  if (again.isFailure()) return "written JSON does not parse: " + written.value().substr(0, 200);
                                  // Trees are compared rather than texts, so the writer may choose
                                  // its own spacing and escapes: the seed's "slash\/" and a
                                  // written "slash/" are the same JSON string.
                                  if (again.value() != tree.value()) return "JSON does not round-trip";
                              }
                          }
                          platform::JSONDecoder decoder;
                          // The typed check reads the raw input on its own, whether or not the
                          // tree check above found it parseable.
                          auto entry = decoder.decode<Entry>(input);
                          if (entry.isSuccess()) {
                              platform::JSONEncoder encoder;
                              auto text = encoder.encode(entry.value());
                              if (text.isSuccess()) {
                                  // A new decoder, so nothing the first one recorded can affect
                                  // the second reading.
                                  auto back = platform::JSONDecoder().decode<Entry>(text.value());
                                  if (back.isFailure()) return "an encoded value does not decode";
                                  const Entry& a = entry.value();
                                  const Entry& b = back.value();
                                  if (a.name != b.name || a.tags != b.tags || a.flags != b.flags || a.size.has_value() != b.size.has_value())
                                      return "a decoded value does not round-trip";
                              }
                          }
                          return {};
                      }});

}  // namespace
}  // namespace lumbra_fuzz
