#pragma once

// File-system operations and naming helpers on URLs: existence and kind tests, whole-file reading
// and writing, folder creation, move, copy and removal, listings, temporary folders, the display
// name of a path, the scheme-and-authority prefix of a URL and mail links.
//
// Operations work on the file URL's path; nothing is cached and nothing is logged. Fallible ones
// return a Result: failures of the file system are platform errors in the manner of Foundation's
// file manager (Error::file: a Cocoa-domain code, the path, and the POSIX error underneath);
// failures found here are WTF errors with code 0. The tests never fail: every error is false.
// A URL that is not a file URL fails with Cocoa error 262 (reading) or 518 (writing).

#include "divodizara_export.h"
#include "platform/core/Data.h"
#include "platform/core/FileHandle.h"
#include "platform/core/Result.h"
#include "platform/core/URL.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace divodizara {

// ----- Tests (symbolic links are followed)

// Something exists at the path (file or folder).
DIVODIZARA_EXPORT bool exists(const platform::URL& url);
// Something exists at the path and it is a folder.
DIVODIZARA_EXPORT bool isDirectory(const platform::URL& url);
DIVODIZARA_EXPORT bool isDirExist(const platform::URL& url);
// False for a folder; otherwise whether the item is reachable (exists).
DIVODIZARA_EXPORT bool isFileExists(const platform::URL& url);
// The folder can be listed and holds at least one entry, hidden entries included.
DIVODIZARA_EXPORT bool isDirContainsFiles(const platform::URL& url);
// !isDirContainsFiles: also true for a missing path or a file.
DIVODIZARA_EXPORT bool isEmptyDirectory(const platform::URL& url);

// ----- Reading

DIVODIZARA_EXPORT platform::Result<platform::Data> readToData(const platform::URL& url);
// The whole file as UTF-8 text. The encoding is detected: a UTF-8 or UTF-16 byte-order mark is
// honoured (and dropped); without one the bytes must be UTF-8, else Cocoa error 264.
DIVODIZARA_EXPORT platform::Result<std::string> readToString(const platform::URL& url);
// A handle open for reading and writing; the file must exist.
DIVODIZARA_EXPORT platform::Result<platform::FileHandlePtr> fileHande(const platform::URL& url);

// ----- Writing

// Writes the text (which must be UTF-8) atomically, replacing any file there; a replaced file
// keeps its permissions, a new one gets 0666 less the umask. The folder must exist.
DIVODIZARA_EXPORT platform::Result<platform::URL> write(const platform::URL& url, std::string_view content);
// Writes the data in one plain write (not atomic), creating or truncating the file.
DIVODIZARA_EXPORT platform::Result<platform::URL> write(const platform::URL& url, const platform::Data& data);
// Adds the text's UTF-8 bytes at the end of an existing file; never creates one.
DIVODIZARA_EXPORT platform::Result<void> append(const platform::URL& url, std::string_view content);

// ----- File operations

// Creates the folder and its missing parents (0777 less the umask); an existing folder is fine.
DIVODIZARA_EXPORT platform::Result<platform::URL> mkdir(const platform::URL& url);
// Nothing to do when the path is a folder; otherwise mkdir (a file there makes it fail).
DIVODIZARA_EXPORT platform::Result<platform::URL> makeSureDirExist(const platform::URL& url);
// Moves the item to the destination, which must not exist. Across file systems the item is copied
// (as copy() does) and the original removed.
DIVODIZARA_EXPORT platform::Result<void> moveFile(const platform::URL& from, const platform::URL& to);
// Copies the item (a folder with everything in it; symbolic links as links; permissions and
// modification dates kept). The copy is made under a hidden temporary name beside the destination
// and then renamed into place, so a copy that fails half-way never costs the destination anything:
// - replace false: fails (Cocoa 516) when something is at the destination;
// - replace true: the finished copy takes the destination's place in one step (for folders, by
//   exchanging the two and then removing the old one).
// A missing source fails with WTF("copy URL source doesn't exists").
DIVODIZARA_EXPORT platform::Result<void> copy(const platform::URL& from, const platform::URL& to, bool replace);
// Removes the item (a folder with everything in it; links are not followed). Only "nothing is
// there" counts as success besides a removal; permission, busy, read-only and every other failure
// is reported.
DIVODIZARA_EXPORT platform::Result<void> rm(const platform::URL& url);

// ----- Listings (entries sorted by name within each folder, so the order is stable)

// The names of the folder's entries, hidden ones included.
DIVODIZARA_EXPORT platform::Result<std::vector<std::string>> files(const platform::URL& url);
// Every item below the folder, recursively (folders before their contents; links to folders are
// not entered), hidden items included, ".DS_Store" items left out. Empty for a path that is not a
// folder.
DIVODIZARA_EXPORT std::vector<platform::URL> getFiles(const platform::URL& url);
// The regular files below the folder whose extension (without the dot, compared exactly) is in the
// set; hidden items and the contents of packages (folders named *.app, *.bundle, *.framework,
// *.plugin, *.rtfd) are skipped. Fails when an item's kind cannot be read.
DIVODIZARA_EXPORT platform::Result<std::vector<platform::URL>> files(const platform::URL& url,
                                                                      const std::set<std::string>& ofType);
// The folder's direct, visible subfolders (links to folders included).
DIVODIZARA_EXPORT std::vector<platform::URL> getSubDirectories(const platform::URL& url);

// ----- Temporary folders

enum class TmpDir { userRoot, userUnique, systemRoot, systemUnique };

// The temporary folder ($TMPDIR when absolute, else /tmp) as a folder URL.
DIVODIZARA_EXPORT platform::URL tempDir();
// A private folder of this user for temporary files, created when missing (mode 0700):
// - userRoot: <tempDir>/<prefix>-<uid>/          - userUnique: that folder + a new UUID folder
// - systemRoot: /tmp/<prefix>-<uid>/              - systemUnique: that folder + a new UUID folder
// The temporary folder is shared by every user, so a fixed name there could be made beforehand by
// someone else: an existing root folder is used only when it is a real folder (no symbolic link)
// owned by this user with no access for group or others; otherwise the call fails. The prefix
// must be one path component (no "/").
DIVODIZARA_EXPORT platform::Result<platform::URL> tmp(TmpDir kind, std::string_view prefix);
// A new folder with a random (UUID) name inside tempDir(), mode 0700.
DIVODIZARA_EXPORT platform::Result<platform::URL> randomTempDirectory();

// ----- Names and links

// The name a file manager shows for the path: its last component ("/" for the root).
DIVODIZARA_EXPORT std::string lastPathComponentOSLocalized(const platform::URL& url);
DIVODIZARA_EXPORT std::string lastPathComponentOSLocalized(std::string_view path);
// The scheme with its colon and, where present, "//" and the authority (user, host and port) of
// the absolute string: "https://example.com:8080" for "https://example.com:8080/a?b",
// "file://" for a file URL, "mailto:" for a mail link, "" without a scheme.
DIVODIZARA_EXPORT std::string urlHost(const platform::URL& url);
// "mailto:<address>", then "?subject=…" and "&body=…" for the texts that are not empty. Subject
// and body are percent-encoded completely (everything outside A-Z a-z 0-9 - . _ ~, so "&", "=",
// "+", "#", CR and LF too) and the address everywhere but its "@" and the delimiters an address
// may hold, so no text can end its part early or add header fields to the mail.
DIVODIZARA_EXPORT platform::URL generageEmailUrl(std::string_view email, std::string_view subject,
                                                 std::string_view body);

}  // namespace divodizara
