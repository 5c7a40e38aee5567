#pragma once

// Content types in the manner of uniform type identifiers, on the shared-mime-info database.
//
// A UTType is one of:
// - a MIME type of the database (identifier = its canonical MIME name, "image/jpeg"; aliases such
//   as "application/x-pdf" resolve to the canonical name);
// - a family the system tests (identifier "public.image", "public.folder", ...; the static members
//   below), which has no MIME name of its own;
// - a type the MIME database does not know but the system tests for: "com.apple.rtfd" (a folder
//   with the extension "rtfd") and "com.apple.webarchive" (extension "webarchive");
// - a dynamic type for an extension nothing declares ("dyn.ext.<extension>"), which conforms to the
//   type it was asked to conform to (data by default), so unknown extensions still count as files.
//
// Conformance (`conforms`): a type conforms to itself, to its MIME ancestors (the database's
// sub-class-of links, transitively) and to its families. Families come from one table over MIME
// names (see UTType.cpp), closed over the family hierarchy:
//   folder -> directory, package -> directory, bundle -> directory, rtfd -> package,
//   image -> data, audiovisualContent -> data, movie -> audiovisualContent, video -> movie,
//   audio -> audiovisualContent, pdf, plainText, rtf, epub, webArchive, archive -> data,
//   zip -> archive, diskImage -> archive.
// Every MIME type outside "inode/" conforms to data; "inode/directory" is a folder. Linux has no
// package or bundle MIME types: packages are recognised by the noise subsystem's extension tables,
// so only the declared rtfd type conforms to package here. Applications are desktop entries and
// AppImages.
//
// Values are cheap to copy (one pointer to an interned record) and thread-safe to use.

#include "platform_files_export.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class PLATFORM_FILES_EXPORT UTType {
public:
    struct Info;

    // The families.
    static const UTType& folder();
    static const UTType& directory();
    static const UTType& package();
    static const UTType& bundle();
    static const UTType& application();
    static const UTType& data();
    static const UTType& image();
    static const UTType& movie();
    static const UTType& video();
    static const UTType& audio();
    static const UTType& audiovisualContent();
    static const UTType& pdf();
    static const UTType& presentation();
    static const UTType& spreadsheet();
    static const UTType& rtf();
    static const UTType& rtfd();
    static const UTType& plainText();
    static const UTType& epub();
    static const UTType& webArchive();
    static const UTType& zip();
    static const UTType& archive();
    static const UTType& diskImage();

    // The type with this identifier: a family identifier, a MIME name (or alias) the database
    // knows, a declared identifier or a "dyn.ext." identifier. None for anything else.
    static std::optional<UTType> fromIdentifier(std::string_view identifier);
    static std::optional<UTType> fromMIMEType(std::string_view mimeType) { return fromIdentifier(mimeType); }

    // The type for a file-name extension (without the dot; case as the file has it) that conforms
    // to `conformingTo`: the declared types first, then the database's glob matches in its order,
    // the first that conforms. An extension nothing declares, or whose declared types do not
    // conform, gives a dynamic type conforming to `conformingTo`. None only for an empty extension.
    static std::optional<UTType> fromFilenameExtension(std::string_view extension,
                                                       const UTType& conformingTo = data());

    // The type of the item at `path`, without following a symbolic link: a folder is
    // "inode/directory" (or the declared rtfd type for a folder named *.rtfd), a symbolic link
    // "inode/symlink", a file the type of its name ("application/octet-stream" when the name says
    // nothing); with `byContent` the type the file's first bytes show (the name's where they show
    // nothing). None when nothing is at the path.
    static std::optional<UTType> forFile(const std::string& path, bool byContent = false);
    // The type of a file name alone (no disk access): as forFile for an item of that name and kind.
    static UTType forFileName(std::string_view fileName, bool isDirectory = false, bool isSymlink = false);

    // Loads the MIME database unless the exit (platform/dispatch/ExitQuiesce.h) is asked for before
    // its first load ends; whether it is loaded. The first load runs on a thread of its own that the
    // exit does not wait for; a type asked for during the exit without the database is made from
    // its name alone (no aliases, no ancestors; a file name's type is "application/octet-stream").
    // Code that asks Qt's MIME database itself calls this first, and does not ask when it is false.
    static bool loadDatabase();

    const std::string& identifier() const;
    // The MIME name for MIME-backed types, none for families, declared and dynamic types.
    std::optional<std::string> preferredMIMEType() const;
    bool isDynamic() const;
    // Whether this type is one of the families above.
    bool isFamily() const;

    // Whether this type is `other`, descends from it or belongs to its family.
    bool conforms(const UTType& other) const;
    // Conforms and is not the same type.
    bool isSubtype(const UTType& other) const { return *this != other && conforms(other); }
    bool isSupertype(const UTType& other) const { return other.isSubtype(*this); }

    bool operator==(const UTType& other) const { return info_ == other.info_; }

    explicit UTType(const Info* info) : info_(info) {}
    const Info* info() const { return info_; }

private:
    const Info* info_;
};

}  // namespace platform

template <>
struct std::hash<platform::UTType> {
    std::size_t operator()(const platform::UTType& t) const noexcept {
        return std::hash<const void*>()(t.info());
    }
};
