#pragma once

// Two facts about the process's surroundings: the name of the execution context the caller runs
// on (for log lines), and the user's real home folder.

#include "divodizara_export.h"
#include "platform/core/URL.h"

#include <optional>
#include <string>
#include <string_view>

namespace divodizara {

// Names the context the caller runs on: the label of the current dispatch queue when there is one
// and it is UTF-8 text, else a description of the current thread
// ("<Thread: 0x…>{number = <thread id>, name = <name or (null)>}").
DIVODIZARA_EXPORT std::string dbgName();

// The user's real home folder, read afresh on every call: the user database's entry for the real
// user id (not $HOME). Where the database has no entry, or the entry names no home, $HOME is used;
// when that is unset or not absolute too, "/" — the process is never stopped over it.
DIVODIZARA_EXPORT platform::URL userHome();
// The same folder's path (no trailing "/").
DIVODIZARA_EXPORT std::string userHomePath();

namespace detail {
// The choice userHome makes, given the user database's home field (absent or empty when there is
// none) and the value of $HOME (null when unset).
DIVODIZARA_EXPORT std::string resolveUserHome(std::optional<std::string_view> databaseHome, const char* homeVariable);
}  // namespace detail

}  // namespace divodizara
