#pragma once

// Which edits of a file may move it up the recent list: the path, name and extension rules that
// tell a person's edit from a tool's (build output, caches, package insides, lock files, generated
// sources), and the lead an edit needs over the file's appearance.
//
//   if (isTrustedEditCandidate(url) && !EditBatchTracker::shared().isInBatch(url.path())) ...
//
// Matching ignores letter case (names and extensions; the tables are lower-case ASCII). Pure
// functions over constant tables built once; any thread; a few set lookups per call.

#include "platform/core/URL.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumbra {

// The first rule that marks the path as a place whose edits never count ("path(/.git/...)",
// "component(node_modules)", "insidePackage(.pages)"), or none. Callers test for presence. Only
// the part of the path from `from` on is judged (it starts at a "/", or is empty).
std::optional<std::string> noiseReasonForPath(std::string_view path, std::size_t from = 0);
// The same for the part of the path below the watched folder or home that holds it
// (PlacePaths::userPartStart): a home under "/srv/build" or a watched folder under "/data/tmp" is
// the machine's layout, and what lies inside them is judged on its own names. A path under no
// such folder is judged whole.
std::optional<std::string> editNoiseReason(std::string_view path);
// Lock and manifest files ("package-lock.json") and generated sources ("x.min.js").
bool isGeneratedFileName(std::string_view name);
// Whether edits of this file can count at all: no edit noise reason, no artefact extension, not a
// generated name, and an extension of a content kind (text, code, documents, media).
bool isTrustedEditCandidate(const platform::URL& url);

// Extension tests on a lower-cased extension.
bool isArtefactExtension(std::string_view lowerExtension);
bool isTrustedContentExtension(std::string_view lowerExtension);
bool isConfigExtension(std::string_view lowerExtension);
// The least time (seconds) an edit must follow the file's appearance to count: 5 s for
// configuration files, 2 s otherwise.
double editLead(std::string_view lowerExtension);
// The shortest of those leads: no shorter edit counts, whatever the extension.
inline constexpr double minimumEditLead = 2.0;
// The two tests above on a file URL's path, read in place (the sort-key pass asks for every item).
bool isTrustedEditCandidateFilePath(std::string_view path);
double editLeadForFilePath(std::string_view path);

// ASCII lower-case (the tables hold ASCII; other bytes stay as they are).
std::string asciiLower(std::string_view text);

}  // namespace lumbra
