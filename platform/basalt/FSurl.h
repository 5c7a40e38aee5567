#pragma once

// A file-URL wrapper of the application-core framework: the existence test and the file
// information of the URL's path (see FSstr), and the file manager's and the desktop's services for
// it: show it in the file manager, open it with its default application, open its properties.
//
//   basalt::FSurl(url).showInFinder();
//   basalt::FSurl(url).openWithAssociatedApp();
//   basalt::FS::openGetInfoWnd(url);
//
// The services go through platform::Workspace (D-Bus and GIO, argument vectors, never a shell);
// a failure is logged, never thrown. Threads: any; the services block for their D-Bus call.

#include "platform_basalt_export.h"

#include "platform/basalt/FSstr.h"
#include "platform/core/URL.h"

namespace basalt {

class PLATFORM_BASALT_EXPORT FSurl {
public:
    explicit FSurl(const platform::URL& url) : url_(url), path_(url.path()) {}

    bool exist() const { return FSstr(path_).exist(); }
    FSUrlFileInfo info() const { return FSUrlFileInfo(path_); }

    // Shows the item selected in the file manager (its folder when no file manager answers).
    void showInFinder() const;
    // Opens the item with the desktop's default application for it.
    void openWithAssociatedApp() const;

private:
    platform::URL url_;
    std::string path_;
};

namespace FS {
// Opens the file manager's properties window of the item; shows the item when the file manager
// has no such window.
PLATFORM_BASALT_EXPORT void openGetInfoWnd(const platform::URL& url);
}  // namespace FS

}  // namespace basalt
