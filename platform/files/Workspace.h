#pragma once

// The desktop's workspace services: which applications open a file or an address, opening with a
// chosen application, and showing files in the file manager.
//
// Applications are desktop entries (GIO's GAppInfo); an application is named by the file URL of
// its ".desktop" file. A file's applications come from its content type (GIO's guess from name and
// contents), an address's from its scheme handler ("x-scheme-handler/https"), following the
// desktop's mimeapps.list files: the default application first, then the others in GIO's order,
// each once.
//
// Launching hands the URLs to the application's Exec line as separate arguments (GIO expands the
// field codes into an argument vector and spawns it); no shell ever reads them.
//
// Every operation is safe to call from any thread and blocks only for its own work. Desktop entries
// and association lists are other programs' files: they are read only as regular files of their
// kind's size, never by an open that waits. GIO, which opens them itself with a plain open and
// reads them whole, is asked about applications only while every such file in the folders it reads
// is one; while a FIFO, a device or an oversized file stands there, the applications of a URL are
// those read here whose types hold its type, by name, with the default the association lists set
// first.

#include "platform_files_export.h"
#include "platform/core/Result.h"
#include "platform/core/URL.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

class PLATFORM_FILES_EXPORT Workspace {
public:
    static Workspace& shared();

    // An application installed for the person, as a chooser lists it.
    struct InstalledApplication {
        URL url;           // its desktop entry
        std::string id;    // its desktop ID ("org.gnome.Maps.desktop", "kde-okular.desktop" for kde/okular.desktop)
        std::string name;  // as displayName gives it
        std::string icon;  // as iconName gives it
        bool operator==(const InstalledApplication&) const = default;
    };
    // The applications of every "applications" folder of the XDG data paths ($XDG_DATA_HOME's
    // first, then $XDG_DATA_DIRS' in order; subfolders too), in the order of their names (the locale's collation). An
    // entry whose desktop ID was seen in an earlier folder is passed over, so the person's own entry
    // stands in for the system's, and a Hidden one there removes it. Left out: entries that are
    // hidden or NoDisplay, no application, without Exec, not a regular file of a desktop entry's size
    // (a FIFO is never opened), malformed, or that GIO would not start (a TryExec not found).
    std::vector<InstalledApplication> installedApplications() const;
    // Whether the desktop entry at the path is an application a person is offered: a regular file
    // of a desktop entry's size (read without ever waiting on it; a FIFO, a device or a file of
    // gigabytes is no entry) that parses, with Type=Application, neither Hidden nor NoDisplay, and
    // an Exec line. The one rule for the installed applications above and the application tiles;
    // whether its program is there now is GIO's question when it is started. Reads the file: call
    // it off the main thread.
    static bool isApplicationEntry(const std::string& path);

    // The content type (MIME name) of a file as GIO sees it; "inode/directory" for a folder;
    // absent for a missing file or a URL that is not a file URL.
    std::optional<std::string> contentType(const URL& file) const;
    // The applications that can open the URL (see above); empty when none can.
    std::vector<URL> urlsForApplications(const URL& toOpen) const;
    // The default application for the URL, if there is one.
    std::optional<URL> urlForApplication(const URL& toOpen) const;
    // The name an application's desktop entry shows ("Text Editor"): its Name in the desktop's
    // language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG: Name[de_DE], Name[de], ...), else its Name.
    // The file name without its extension ("org.gnome.Evince") when the entry gives none (no Name,
    // only names for other languages, an empty one) or is no entry at all (malformed, unreadable).
    std::string displayName(const URL& applicationURL) const;
    // The icon of an application or any other desktop entry (its Icon in the desktop's languages):
    // a theme icon name ("notes.png" read as "notes") or an absolute file path, as written; empty
    // when the entry gives none or is no entry at all. Read as displayName reads the entry, so an
    // entry whose program is missing still has its icon. The value is the entry's own text: a
    // caller looks a name up only in the icon theme and reads a path only as an image.
    std::string iconName(const URL& applicationURL) const;

    // Starts the application with the URLs. Fails when the application is no desktop entry the
    // desktop would offer, or when it cannot be started.
    Result<void> open(const std::vector<URL>& urls, const URL& withApplicationAt) const;
    // Opens the URL with its default application.
    Result<void> open(const URL& url) const;
    // Shows the items selected in the file manager (org.freedesktop.FileManager1.ShowItems on the
    // session bus); without such a file manager, opens the folder of the first item.
    Result<void> activateFileViewerSelecting(const std::vector<URL>& urls) const;
    // Opens the file manager's properties window of each item
    // (org.freedesktop.FileManager1.ShowItemProperties); without one, shows the items.
    Result<void> showItemProperties(const std::vector<URL>& urls) const;

private:
    Workspace() = default;
    // The installed applications; only those that open the type when one is given.
    std::vector<InstalledApplication> listApplications(const std::string* forType) const;
    // Those that open the type, by name, the default the desktop's association lists set first:
    // the applications of a type while GIO may not read.
    std::vector<InstalledApplication> ownApplicationsFor(const std::string& type) const;
};

}  // namespace platform
