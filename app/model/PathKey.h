#pragma once

// The one key under which the model files an item: the standardised path ("." and ".." resolved,
// no trailing "/"), compared exactly. Linux file systems tell letter case apart, so two paths that
// differ only in case are two items; sort keys, file activity, folder-seen dates, badges and the
// list's de-duplication all use this key. Pure; any thread; no file-system access.

#include "platform/core/URL.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace lumbra {

std::string pathKey(const platform::URL& url);
// Whether the path has a "." or ".." component that its key resolves; a file URL whose path has
// none is keyed by its path as is.
bool hasDotSegment(std::string_view path);
// The key of a path given as text (absolute; a relative path is taken against "/").
std::string pathKey(std::string_view path);
// The URL's path as text: a file URL's read in place, any other's decoded into `own` (the view
// lives as long as both). It ends where a string does, so its data() is a C string.
std::string_view pathText(const platform::URL& url, std::string& own);

// The URL's key as text: a file URL's path read in place when it is its own key (no dot
// segment), else the key made into `own` (the view lives as long as both). A search by it makes
// no string for most items.
std::string_view pathKeyText(const platform::URL& url, std::string& own);

// The path without its last component, as text: "/a/b" gives "/a", "/a" gives "/", "/" and ""
// give "". Used to walk from an item key up to its folders.
std::string parentKey(std::string_view key);

// Whether `path` or a folder above it (a "/"-separated prefix, "/" itself never) is in `paths`: a
// look-up per folder above it, so a folder removed with its thousands of files costs a pass over a
// list, not one per removed path.
bool atOrBelowAny(std::string_view path, const std::unordered_set<std::string_view>& paths);

// The same question asked of many paths against one set of removed paths: the set is kept as its
// outermost paths, sorted, so that each question is one binary search however many paths were
// removed and however deep the asked path lies (a folder removed with its thousands of files is
// one entry). No allocation per question.
class RemovedPaths {
public:
    explicit RemovedPaths(const std::vector<std::string>& paths);
    // atOrBelowAny(path, the paths given).
    bool covers(std::string_view path) const;

private:
    std::vector<std::string> roots_;  // each with a "/" appended, none inside another
    bool root_ = false;               // "/" was given
};

}  // namespace lumbra
