/*
 * Hands the desktop actions for a file URL to the shared platform::Workspace and passes each
 * result to report, which logs a failure and stays silent on success. The callers return void, so
 * they learn nothing of a failure themselves.
 */
#include "platform/basalt/FSurl.h"

#include "platform/core/Logger.h"
#include "platform/files/Workspace.h"

namespace basalt {

namespace {
const platform::Logger& log() {
    // Built on first use; the language runs this initialisation once even when threads race.
    static const platform::Logger logger("com.qendro.Lumbra", "basalt");
    return logger;
}
void report(const char* what, const platform::URL& url, const platform::Result<void>& result) {
    if (!result)
        log().log(platform::LogLevel::error, "%{public}s failed for %s: %{public}s", {what, url.path(), result.error().localizedDescription()});
}
}  // namespace

void FSurl::showInFinder() const { report("showInFinder", url_, platform::Workspace::shared().activateFileViewerSelecting({url_})); }

void FSurl::openWithAssociatedApp() const { report("openWithAssociatedApp", url_, platform::Workspace::shared().open(url_)); }

void FS::openGetInfoWnd(const platform::URL& url) {
    report("openGetInfoWnd", url, platform::Workspace::shared().showItemProperties({url}));
}

}  // namespace basalt
