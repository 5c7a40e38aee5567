#pragma once

// Whether a path lies inside a folder: it equals the folder or starts with the folder followed by
// "/". A plain prefix test would put ".../Docs/a.txt" inside ".../Doc". A trailing "/" of the
// folder is ignored; an empty folder contains nothing. Pure string tests, any thread.

#include <string>
#include <string_view>
#include <vector>

namespace lumbra {

bool isInside(std::string_view path, std::string_view folder);
bool isInsideAny(std::string_view path, const std::vector<std::string>& folders);

}  // namespace lumbra
