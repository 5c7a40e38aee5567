#pragma once

// The application's login item: whether the desktop starts Lumbra when the user logs in. It is the
// XDG autostart entry "$XDG_CONFIG_HOME/autostart/com.qendro.Lumbra.desktop".
//
//   auto& item = platform::LoginItem::mainApp();
//   if (item.status() != LoginItem::Status::enabled) (void)item.registerItem();
//
// - registerItem() writes the entry atomically (temporary file, fsync, rename; 0600, folders made
//   0700): Type=Application, Name, Exec = the running program's absolute path quoted as the
//   desktop entry readers expect, Hidden=false, X-GNOME-Autostart-enabled=true. Keys and groups
//   that others added (a desktop's own flags, translations) are kept. A file that does not parse
//   as a desktop entry is first kept aside as "<name>.corrupt-<time>".
// - status() is enabled when the entry parses, is not hidden, not switched off for the autostart
//   ("X-GNOME-Autostart-enabled=false") and its Exec starts this program; notRegistered otherwise
//   (also when it starts another program: the switch then shows off and turning it on points the
//   entry at this program again).
// - unregister() removes only that file; a file that is not there is no failure.
// The three are virtual so that a test can hand a view an item that fails.
// Main thread (nothing is shared, but the callers are views).

#include "platform_ui_export.h"

#include "platform/core/Result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class PLATFORM_UI_EXPORT LoginItem {
public:
    enum class Status { notRegistered, enabled };

    // The application's entry for the running program; made on first use, never freed.
    static LoginItem& mainApp();
    // The autostart entry path of the application ("$XDG_CONFIG_HOME/autostart/...desktop").
    static std::string mainAppEntryPath();

    // An entry at `entryPath` that starts `program` (an absolute path) under the name `name`.
    LoginItem(std::string entryPath, std::string program, std::string name);
    virtual ~LoginItem() = default;

    virtual Status status() const;
    virtual Result<void> registerItem();
    virtual Result<void> unregister();

    const std::string& entryPath() const { return entryPath_; }
    const std::string& program() const { return program_; }

    // ---- Desktop Entry helpers (exposed for tests)
    // The Exec value that runs `program` with no arguments: quoted when it holds a reserved
    // character, "%" doubled, then escaped as a desktop-entry string.
    static std::string execValue(std::string_view program);
    // The program an Exec value runs (its first argument, unquoted); none when malformed.
    static std::optional<std::string> programOfExec(std::string_view exec);

private:
    std::string entryPath_;
    std::string program_;
    std::string name_;
};

}  // namespace platform
