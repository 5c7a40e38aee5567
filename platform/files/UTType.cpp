/*
 * Turns identifiers, extensions, file names and paths into UTType values, each a pointer to an
 * Info record interned in one process-wide Registry. Requests go through Registry::lookup, which
 * returns a known record or has create build one from the MIME database or from the text of a
 * dynamic identifier. Family membership is worked out once, when the record is made, as a closed
 * set of bits, so conforms needs only a bit test or a search of ancestor names. Records are not
 * changed or freed after they are published, so they can be read without a lock. Code that touches
 * the database must first get true from databaseLoaded.
 */
#include "platform/files/UTType.h"

#include "platform/core/FileQt.h"
#include "platform/dispatch/ExitQuiesce.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

// One bit per family, so a set of families fits one uint32_t and membership is a single AND. A new
// family also needs a row in kFamilies, whose array size is written out.
enum Family : uint32_t {
    fFolder = 1u << 0,
    fDirectory = 1u << 1,
    fPackage = 1u << 2,
    fBundle = 1u << 3,
    fApplication = 1u << 4,
    fData = 1u << 5,
    fImage = 1u << 6,
    fMovie = 1u << 7,
    fVideo = 1u << 8,
    fAudio = 1u << 9,
    fAudiovisual = 1u << 10,
    fPdf = 1u << 11,
    fPresentation = 1u << 12,
    fSpreadsheet = 1u << 13,
    fRtf = 1u << 14,
    fRtfd = 1u << 15,
    fPlainText = 1u << 16,
    fEpub = 1u << 17,
    fWebArchive = 1u << 18,
    fZip = 1u << 19,
    fArchive = 1u << 20,
    fDiskImage = 1u << 21,
};

struct FamilyDef {
    Family bit;
    const char* identifier;
    // Zero for a root; several parents could be joined with |.
    uint32_t parents;  // direct parents
};

// The family hierarchy (direct parents only; closed transitively below).
constexpr std::array<FamilyDef, 22> kFamilies{{
    {fFolder, "public.folder", fDirectory},
    {fDirectory, "public.directory", 0},
    {fPackage, "com.apple.package", fDirectory},
    {fBundle, "com.apple.bundle", fDirectory},
    {fApplication, "com.apple.application", 0},
    {fData, "public.data", 0},
    {fImage, "public.image", fData},
    {fMovie, "public.movie", fAudiovisual},
    {fVideo, "public.video", fMovie},
    {fAudio, "public.audio", fAudiovisual},
    {fAudiovisual, "public.audiovisual-content", fData},
    {fPdf, "com.adobe.pdf", fData},
    {fPresentation, "public.presentation", 0},
    {fSpreadsheet, "public.spreadsheet", 0},
    {fRtf, "public.rtf", fData},
    {fRtfd, "com.apple.rtfd.family", fPackage},
    {fPlainText, "public.plain-text", fData},
    {fEpub, "org.idpf.epub-container", fData},
    {fWebArchive, "public.web-archive", fData},
    {fZip, "public.zip-archive", fArchive},
    {fArchive, "public.archive", fData},
    {fDiskImage, "public.disk-image", fArchive},
}};

// Repeats passes over the table until one adds nothing, because a parent's row may stand before
// its child's. For fVideo (256) the first pass adds fMovie (128), the second adds fAudiovisual
// (1024) and then fData (32), and the third changes nothing: 1440.
uint32_t closeFamilies(uint32_t bits) {
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& f : kFamilies) {
            // The second test lets only a real gain count as growth; without it any bit with a
            // parent would keep the loop running forever.
            if ((bits & f.bit) && (bits | f.parents) != bits) {
                bits |= f.parents;
                grew = true;
            }
        }
    }
    return bits;
}

// MIME names (with everything the database derives from them) that make up a family. The top-level
// media types image/, video/ and audio/ are tested by prefix.
struct MimeFamily {
    Family bit;
    // Compared whole with a type's canonical name and its ancestors, so an alias written here
    // would not match a type read from the database.
    std::vector<std::string_view> names;
};

const std::vector<MimeFamily>& mimeFamilies() {
    // Never destroyed, like the registry: thumbnail workers may still classify a file while the
    // process exits.
    static const std::vector<MimeFamily>& table = *new std::vector<MimeFamily>{
        {fFolder, {"inode/directory"}},
        {fPdf, {"application/pdf"}},
        {fPresentation,
         {"application/vnd.ms-powerpoint",
          "application/vnd.openxmlformats-officedocument.presentationml.presentation",
          "application/vnd.openxmlformats-officedocument.presentationml.slideshow",
          "application/vnd.openxmlformats-officedocument.presentationml.template",
          "application/vnd.ms-powerpoint.presentation.macroenabled.12",
          "application/vnd.ms-powerpoint.slideshow.macroenabled.12",
          "application/vnd.oasis.opendocument.presentation",
          "application/vnd.oasis.opendocument.presentation-template",
          "application/vnd.oasis.opendocument.presentation-flat-xml", "application/vnd.apple.keynote",
          "application/vnd.sun.xml.impress", "application/vnd.sun.xml.impress.template",
          "application/vnd.stardivision.impress"}},
        {fSpreadsheet,
         {"application/vnd.ms-excel", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
          "application/vnd.openxmlformats-officedocument.spreadsheetml.template",
          "application/vnd.ms-excel.sheet.macroenabled.12", "application/vnd.ms-excel.sheet.binary.macroenabled.12",
          "application/vnd.oasis.opendocument.spreadsheet",
          "application/vnd.oasis.opendocument.spreadsheet-template",
          "application/vnd.oasis.opendocument.spreadsheet-flat-xml", "application/vnd.apple.numbers",
          "application/vnd.sun.xml.calc", "application/vnd.sun.xml.calc.template",
          "application/vnd.stardivision.calc", "application/vnd.lotus-1-2-3", "application/x-gnumeric"}},
        {fRtf, {"application/rtf", "text/rtf"}},
        {fPlainText, {"text/plain"}},
        {fEpub, {"application/epub+zip"}},
        {fWebArchive, {"application/x-mimearchive", "multipart/related"}},
        {fZip, {"application/zip"}},
        {fArchive,
         {"application/x-tar", "application/x-ustar", "application/gzip", "application/x-bzip",
          "application/x-bzip2", "application/x-xz", "application/x-lzma", "application/x-lzip",
          "application/x-lrzip", "application/x-lz4", "application/zstd", "application/x-compress",
          "application/x-7z-compressed", "application/vnd.rar", "application/x-archive", "application/x-cpio",
          "application/x-arj", "application/x-lha", "application/x-ace", "application/vnd.ms-cab-compressed",
          "application/x-compressed-tar", "application/x-bzip-compressed-tar", "application/x-xz-compressed-tar",
          "application/x-zstd-compressed-tar", "application/x-lzma-compressed-tar", "application/x-tarz",
          "application/vnd.debian.binary-package", "application/x-rpm", "application/x-source-rpm"}},
        {fDiskImage,
         {"application/x-cd-image", "application/x-apple-diskimage", "application/x-raw-disk-image",
          "application/x-raw-floppy-disk-image", "application/x-raw-disk-image-xz-compressed",
          "application/x-compressed-iso", "application/x-qemu-disk", "application/x-qed-disk",
          "application/x-vhd-disk", "application/x-vhdx-disk", "application/x-vmdk-disk",
          "application/x-vdi-disk"}},
        {fApplication, {"application/x-desktop", "application/vnd.appimage", "application/x-iso9660-appimage"}},
    };
    return table;
}

// Types the MIME database lacks but the system tests: identifier, extension, is a folder, families.
struct Declared {
    const char* identifier;
    // Without the dot; compared through iequals, so "RTFD" matches too.
    const char* extension;
    // Picks the branch of forFileName that considers the row: folders see only rows with true,
    // regular files only rows with false.
    bool folder;
    // Direct families only; the Registry constructor closes them.
    uint32_t families;
};
constexpr std::array<Declared, 2> kDeclared{{
    {"com.apple.rtfd", "rtfd", true, fRtfd},
    {"com.apple.webarchive", "webarchive", false, fWebArchive | fData},
}};

// Folds only ASCII letters and ignores the locale, so the bytes of other UTF-8 characters must
// match exactly. The size test has to come first, since std::equal reads as many characters from b
// as a holds.
bool iequals(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

// The shared record behind every UTType of one type. Equality and hashing use its address, so a
// type must have just one record, even when it is reached through an alias.
struct UTType::Info {
    std::string identifier;
    // Set only for types made from a MIME name; families, declared and dynamic types leave it
    // empty.
    std::optional<std::string> mime;
    uint32_t families = 0;              // closed
    // Zero for other types; conforms reads it to choose between the bit test and the name search.
    uint32_t ownFamily = 0;             // for family types: their own bit
    std::vector<std::string> ancestors;  // MIME ancestors (canonical names), or the declared parent
    bool dynamic = false;
};

namespace {

// Interns the records and caches extension lookups. Records are never erased, so a pointer stays
// valid after the lock that found it is released. Database queries run without mutex_, so a slow
// one does not hold up lookups of known types.
class Registry {
public:
    static Registry& shared() {
        static Registry* r = new Registry();  // never destroyed: types may be used at exit
        return *r;
    }

    // Needs no lock, as familyInfos_ is not changed after construction. Null for a value that is
    // not exactly one listed bit.
    const UTType::Info* family(Family bit) {
        for (size_t i = 0; i < kFamilies.size(); ++i)
            if (kFamilies[i].bit == bit) return familyInfos_[i];
        return nullptr;
    }

    const UTType::Info* lookup(std::string_view identifier) {
        {
            // The shared lock ends with this block, before create runs: create takes the same
            // mutex exclusively, and a thread that still held it shared would deadlock. Unknown
            // identifiers are not remembered, so each request for one goes through create again.
            std::shared_lock lock(mutex_);
            if (auto it = byId_.find(std::string(identifier)); it != byId_.end()) return it->second;
        }
        return create(identifier);
    }

    // Glob matches for an extension, canonical MIME names in database order (cached).
    std::vector<std::string> mimeNamesForExtension(std::string_view ext) {
        // The key keeps the caller's case, so "JPG" and "jpg" are cached separately.
        std::string key(ext);
        {
            std::shared_lock lock(mutex_);
            if (auto it = byExt_.find(key); it != byExt_.end()) return it->second;
        }
        std::vector<std::string> names;
        if (!databaseLoaded()) return names;  // the exit came first: not kept
        // The database matches whole file names, so the extension is given a dummy stem: "png" is
        // asked as "x.png".
        const auto types = db_.mimeTypesForFileName(QStringLiteral("x.") + QString::fromUtf8(ext.data(), int(ext.size())));
        for (const auto& t : types) names.push_back(t.name().toStdString());
        // Another thread may have stored the same extension since the shared lock was released;
        // emplace then keeps that entry and this call returns its own list. An empty list is
        // cached as well.
        std::unique_lock lock(mutex_);
        byExt_.emplace(key, names);
        return names;
    }

    // The MIME database, loaded once. Its first load reads and parses shared-mime-info's files:
    // seconds on a slow machine, with no point where it could stop. It runs on a thread of its own
    // (runUntilExit), so an exit asked for meanwhile does not wait for it; false then, and the
    // database is not asked again (its load holds the database's own lock): the types asked for
    // during the exit are made from their names alone, their answers no longer used.
    bool databaseLoaded() {
        // Fast path once loaded. The acquire pairs with the release store below, so a thread that
        // reads true also sees the finished load.
        if (loaded_.load(std::memory_order_acquire)) return true;
        platform::runUntilExit([this] {  // the registry is never destroyed
            // Threads that arrive together may each get here, but one performs the load and the
            // others wait for it.
            std::call_once(loadOnce_, [this] {
                (void)db_.mimeTypeForName(QStringLiteral("application/octet-stream"));
                // Set only after a query has been answered, because Qt reads its files on the
                // first query and not when the QMimeDatabase is constructed.
                loaded_.store(true, std::memory_order_release);
            });
        });
        // Read again because runUntilExit can come back on account of the exit while the load is
        // still running.
        return loaded_.load(std::memory_order_acquire);
    }

    // Call only after databaseLoaded has returned true; otherwise the query itself would start the
    // load or wait for it.
    QMimeDatabase& db() { return db_; }

private:
    // Registers the families and declared types without touching the database, so they are found
    // even when it never loads. No lock is taken, since no other thread can reach the object until
    // the static in shared() is initialised.
    Registry() {
        for (const auto& f : kFamilies) {
            auto* info = new UTType::Info();
            info->identifier = f.identifier;
            info->ownFamily = f.bit;
            info->families = closeFamilies(f.bit);
            // Pushed in the order of kFamilies; family() relies on equal indexes.
            familyInfos_.push_back(info);
            byId_.emplace(info->identifier, info);
        }
        for (const auto& d : kDeclared) {
            auto* info = new UTType::Info();
            info->identifier = d.identifier;
            // com.apple.rtfd grows from fRtfd to package and then directory, so it conforms to
            // neither folder nor data.
            info->families = closeFamilies(d.families);
            byId_.emplace(info->identifier, info);
        }
    }

    // Builds the record for an identifier lookup did not find; call it without holding mutex_. An
    // identifier that neither starts with "dyn.ext." nor contains a slash gives null, as does a
    // MIME name the database does not know.
    const UTType::Info* create(std::string_view identifier) {
        std::unique_ptr<UTType::Info> info;
        std::string key(identifier);
        // Tested before the slash, because a dynamic identifier may carry a MIME parent, as in
        // "dyn.ext.foo~image/png".
        if (identifier.starts_with("dyn.ext.")) {
            info = makeDynamic(identifier);
        } else if (identifier.find('/') != std::string_view::npos && !databaseLoaded()) {
            info = std::make_unique<UTType::Info>();
            info->identifier = key;
            info->mime = key;
            // With no ancestors only the name itself counts: "image/png" still gets image and
            // data, but a family it would inherit from a parent type is lost.
            info->families = closeFamilies(familiesOfMime(key, {}));
        } else if (identifier.find('/') != std::string_view::npos) {
            const QMimeType t = db_.mimeTypeForName(QString::fromUtf8(identifier.data(), int(identifier.size())));
            if (!t.isValid()) return nullptr;
            const std::string canonical = t.name().toStdString();
            if (canonical != key) {
                // Finds or makes the canonical record first, with mutex_ free because lookup locks
                // it. Both names then lead to one pointer, so "application/x-pdf" and
                // "application/pdf" compare equal.
                const auto* c = lookup(canonical);
                std::unique_lock lock(mutex_);
                byId_.emplace(key, c);  // alias -> canonical record
                return c;
            }
            info = std::make_unique<UTType::Info>();
            info->identifier = canonical;
            info->mime = canonical;
            for (const auto& a : t.allAncestors()) info->ancestors.push_back(a.toStdString());
            // The ancestors must be filled in by now, as the families are derived from them.
            info->families = closeFamilies(familiesOfMime(canonical, info->ancestors));
        }
        if (!info) return nullptr;
        std::unique_lock lock(mutex_);
        // Two threads may build the same record at once. The first to insert wins; the other's
        // emplace changes nothing, its unique_ptr frees the spare, and both return the winner's
        // pointer. Ownership is released only after the insertion, so an exception from emplace
        // leaks nothing.
        auto [it, inserted] = byId_.emplace(key, info.get());
        if (inserted) info.release();
        return it->second;
    }

    std::unique_ptr<UTType::Info> makeDynamic(std::string_view identifier) {
        // "dyn.ext.<ext>" conforms to data; "dyn.ext.<ext>~<parent identifier>" to that parent.
        std::string_view rest = identifier.substr(8);
        std::string_view parentId = "public.data";
        // Splits at the first "~": "dyn.ext.foo~public.image" gives the extension "foo" and the
        // parent "public.image", while "dyn.ext.foo" keeps the default parent.
        if (auto tilde = rest.find('~'); tilde != std::string_view::npos) {
            parentId = rest.substr(tilde + 1);
            rest = rest.substr(0, tilde);
        }
        if (rest.empty()) return nullptr;
        // May recurse into create for a parent not seen yet, so mutex_ must be free here too. An
        // unknown parent makes the whole identifier unknown.
        const auto* parent = lookup(parentId);
        if (!parent) return nullptr;
        auto info = std::make_unique<UTType::Info>();
        // The full text is kept, parent included, so one extension asked for under two parents
        // gives two distinct types.
        info->identifier = std::string(identifier);
        info->dynamic = true;
        // Already closed in the parent, so it can be copied as it is.
        info->families = parent->families;
        // A family parent is matched by its bit alone. Any other parent is matched by name, so it
        // joins the ancestors after its own: "dyn.ext.foo~image/png" conforms to image/png as well
        // as to image.
        if (!parent->ownFamily) {
            info->ancestors = parent->ancestors;
            info->ancestors.push_back(parent->identifier);
        }
        return info;
    }

    // Returns the direct bits; callers pass them through closeFamilies.
    static uint32_t familiesOfMime(const std::string& name, const std::vector<std::string>& ancestors) {
        // File-system kinds leave early, without fData: a symlink or a fifo belongs to no family,
        // while a directory gets fFolder and, once closed, fDirectory.
        if (name.starts_with("inode/")) {
            const bool dir = name == "inode/directory" ||
                             std::find(ancestors.begin(), ancestors.end(), "inode/directory") != ancestors.end();
            return dir ? uint32_t(fFolder) : 0u;
        }
        uint32_t bits = fData;
        auto isOrDerives = [&](std::string_view base) {
            return name == base || std::find(ancestors.begin(), ancestors.end(), base) != ancestors.end();
        };
        // Looks at the ancestors too, so a type named outside image/ but derived from an image
        // type still counts as an image.
        auto topLevel = [&](std::string_view prefix) {
            if (name.starts_with(prefix)) return true;
            return std::any_of(ancestors.begin(), ancestors.end(), [&](const std::string& a) { return a.starts_with(prefix); });
        };
        if (topLevel("image/")) bits |= fImage;
        if (topLevel("video/")) bits |= fVideo;
        if (topLevel("audio/")) bits |= fAudio;
        // Every row is tried and the bits add up, so a type can belong to several families:
        // "application/epub+zip" with "application/zip" among its ancestors gets both fEpub and
        // fZip.
        for (const auto& fam : mimeFamilies())
            for (auto base : fam.names)
                if (isOrDerives(base)) bits |= fam.bit;
        return bits;
    }

    // Guards byId_ and byExt_: shared for finding, exclusive for inserting.
    std::shared_mutex mutex_;
    QMimeDatabase db_;
    std::once_flag loadOnce_;
    // Goes from false to true once and never back.
    std::atomic<bool> loaded_{false};
    std::vector<const UTType::Info*> familyInfos_;
    // Several keys may point to one record, because aliases are stored beside the canonical name.
    std::unordered_map<std::string, const UTType::Info*> byId_;
    std::unordered_map<std::string, std::vector<std::string>> byExt_;
};

// Looks up by position, so `all` must keep the order of kFamilies.
const UTType& familyType(Family bit) {
    // One static per family keeps the references stable. Never destroyed, like the registry:
    // thumbnail workers may still compare against these while the process exits.
    static const std::vector<UTType>& all = *new std::vector<UTType>([] {
        std::vector<UTType> v;
        for (const auto& f : kFamilies) v.emplace_back(Registry::shared().family(f.bit));
        return v;
    }());
    for (size_t i = 0; i < kFamilies.size(); ++i)
        if (kFamilies[i].bit == bit) return all[i];
    // Reached only for a value that is not a single listed bit; the accessors below each pass a
    // listed one.
    return all[0];
}

}  // namespace

// These accessors can also be used while other statics are being initialised, since the registry
// and the family list are built on first use.
const UTType& UTType::folder() { return familyType(fFolder); }
const UTType& UTType::directory() { return familyType(fDirectory); }
const UTType& UTType::package() { return familyType(fPackage); }
const UTType& UTType::bundle() { return familyType(fBundle); }
const UTType& UTType::application() { return familyType(fApplication); }
const UTType& UTType::data() { return familyType(fData); }
const UTType& UTType::image() { return familyType(fImage); }
const UTType& UTType::movie() { return familyType(fMovie); }
const UTType& UTType::video() { return familyType(fVideo); }
const UTType& UTType::audio() { return familyType(fAudio); }
const UTType& UTType::audiovisualContent() { return familyType(fAudiovisual); }
const UTType& UTType::pdf() { return familyType(fPdf); }
const UTType& UTType::presentation() { return familyType(fPresentation); }
const UTType& UTType::spreadsheet() { return familyType(fSpreadsheet); }
const UTType& UTType::rtf() { return familyType(fRtf); }
const UTType& UTType::rtfd() { return familyType(fRtfd); }
const UTType& UTType::plainText() { return familyType(fPlainText); }
const UTType& UTType::epub() { return familyType(fEpub); }
const UTType& UTType::webArchive() { return familyType(fWebArchive); }
const UTType& UTType::zip() { return familyType(fZip); }
const UTType& UTType::archive() { return familyType(fArchive); }
const UTType& UTType::diskImage() { return familyType(fDiskImage); }

// Family and declared identifiers are found without loading the database; a MIME name not seen
// before triggers the load. Identifiers are matched exactly, including case.
std::optional<UTType> UTType::fromIdentifier(std::string_view identifier) {
    if (identifier.empty()) return std::nullopt;
    if (const auto* info = Registry::shared().lookup(identifier)) return UTType(info);
    return std::nullopt;
}

std::optional<UTType> UTType::fromFilenameExtension(std::string_view extension, const UTType& conformingTo) {
    if (extension.empty()) return std::nullopt;
    for (const auto& d : kDeclared) {
        if (iequals(extension, d.extension)) {
            // Cannot be null, as the constructor registered every declared identifier. If the type
            // does not conform, the search goes on to the database.
            UTType t(Registry::shared().lookup(d.identifier));
            if (t.conforms(conformingTo)) return t;
        }
    }
    for (const auto& name : Registry::shared().mimeNamesForExtension(extension)) {
        if (const auto* info = Registry::shared().lookup(name)) {
            UTType t(info);
            if (t.conforms(conformingTo)) return t;
        }
    }
    std::string id = "dyn.ext." + std::string(extension);
    // The parent is left out for data because makeDynamic assumes it; writing it would create a
    // second, unequal type for the same meaning. "foo" asked for as an image becomes
    // "dyn.ext.foo~public.image".
    if (conformingTo != data()) id += "~" + conformingTo.identifier();
    return fromIdentifier(id);
}

namespace {

// "a.tar.gz" gives "gz"; "notes" and "notes." give an empty view, and so does ".profile", whose
// leading dot marks a hidden file. The result points into `name` and must not outlive it.
std::string_view extensionOf(std::string_view name) {
    const auto dot = name.find_last_of('.');
    return (dot == std::string_view::npos || dot == 0) ? std::string_view() : name.substr(dot + 1);
}

}  // namespace

UTType UTType::forFileName(std::string_view fileName, bool isDirectory, bool isSymlink) {
    const std::string_view ext = extensionOf(fileName);
    // A folder's name is compared only with the declared folder types, so a folder called
    // "photos.png" is still a folder. This test comes first and wins if both flags are set.
    if (isDirectory) {
        for (const auto& d : kDeclared)
            if (d.folder && iequals(ext, d.extension)) return *fromIdentifier(d.identifier);
        return *fromIdentifier("inode/directory");
    }
    if (isSymlink) return *fromIdentifier("inode/symlink");
    for (const auto& d : kDeclared)
        if (!d.folder && iequals(ext, d.extension)) return *fromIdentifier(d.identifier);
    if (Registry::shared().databaseLoaded()) {
        // Passes the whole name and not just the extension, so patterns for full names or for
        // endings such as ".tar.gz" can match.
        const auto types = Registry::shared().db().mimeTypesForFileName(QString::fromUtf8(fileName.data(), int(fileName.size())));
        if (!types.isEmpty()) {
            if (auto t = fromIdentifier(types.first().name().toStdString())) return *t;
        }
    }
    return *fromIdentifier("application/octet-stream");
}

std::optional<UTType> UTType::forFile(const std::string& path, bool byContent) {
    struct stat st {};
    // Any failure of lstat ends here, including a parent folder that may not be searched.
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    const auto slash = path.find_last_of('/');
    const std::string_view name = slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    if (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) return forFileName(name, S_ISDIR(st.st_mode), S_ISLNK(st.st_mode));
    // Special files are settled before the content check, because opening a fifo for reading could
    // block until a writer appears.
    if (!S_ISREG(st.st_mode)) {
        if (S_ISFIFO(st.st_mode)) return fromIdentifier("inode/fifo");
        if (S_ISSOCK(st.st_mode)) return fromIdentifier("inode/socket");
        if (S_ISCHR(st.st_mode)) return fromIdentifier("inode/chardevice");
        if (S_ISBLK(st.st_mode)) return fromIdentifier("inode/blockdevice");
    }
    if (byContent && Registry::shared().databaseLoaded()) {
        // The first bytes decide; where they say nothing, the name does.
        // Read through a file opened by the path's bytes: Qt cannot name a file whose name is no UTF-8.
        QFile file;
        if (openForReading(file, path)) {
            const QMimeType t = Registry::shared().db().mimeTypeForData(&file);
            // The default type means the content was not recognised, so control falls through to
            // the name, as it does when the file cannot be opened.
            if (t.isValid() && !t.isDefault()) return fromIdentifier(t.name().toStdString());
        }
    }
    return forFileName(name);
}

bool UTType::loadDatabase() { return Registry::shared().databaseLoaded(); }

// The reference stays valid until the process ends, because records are never freed.
const std::string& UTType::identifier() const { return info_->identifier; }
std::optional<std::string> UTType::preferredMIMEType() const { return info_->mime; }
bool UTType::isDynamic() const { return info_->dynamic; }
bool UTType::isFamily() const { return info_->ownFamily != 0; }

// Tries identity, then the family bit, then the ancestor names. A type with only image and data
// has families 64 + 32 = 96; against image, 96 & 64 is not zero, so it conforms.
bool UTType::conforms(const UTType& other) const {
    if (info_ == other.info_) return true;
    if (other.info_->ownFamily) return (info_->families & other.info_->ownFamily) != 0;
    const auto& a = info_->ancestors;
    // Families have no ancestors, so a family never conforms to a MIME type, though the reverse
    // can hold.
    return std::find(a.begin(), a.end(), other.info_->identifier) != a.end();
}

}  // namespace platform
