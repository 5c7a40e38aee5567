/*
 * Pairs applications with a file through the shared platform workspace, which supplies names,
 * icons, the application list and the opening itself. open queues the work on the "MacApp" pool,
 * where openNow either reveals the file or launches the application, and its result completes the
 * future.
 */
#include "Divodizara/system/MacApp.h"

#include "Divodizara/flow/Pool.h"
#include "platform/files/Workspace.h"

namespace divodizara {

namespace {
QIcon iconOfApplication(const platform::URL& appURL) {
    const std::string name = platform::Workspace::shared().iconName(appURL);
    if (name.empty()) return QIcon();
    // The workspace gives either an absolute file path or a theme icon name; the leading slash
    // tells them apart.
    if (name.front() == '/') return QIcon(QString::fromStdString(name));
    return QIcon::fromTheme(QString::fromStdString(name));
}
}  // namespace

// The entry's own name ("Document Viewer"), not its file's ("org.gnome.Evince").
std::string MacApp::displayName() const { return platform::Workspace::shared().displayName(appURL_); }

QIcon MacApp::icon() const { return iconOfApplication(appURL_); }

const platform::URL& MacApp::finderURL() {
    static const platform::URL url = platform::URL::fileURLWithPath("/System/Library/CoreServices/Finder.app", true);
    return url;
}

std::vector<MacApp> MacApp::list(const platform::URL& fileURL, bool withFinder) {
    std::vector<MacApp> out;
    if (withFinder) out.push_back(MacApp(finderURL(), fileURL));
    for (const auto& app : platform::Workspace::shared().urlsForApplications(fileURL)) out.push_back(MacApp(app, fileURL));
    return out;
}

platform::Result<void> MacApp::openNow() const {
    auto& workspace = platform::Workspace::shared();
    // The sentinel must be caught before the general open, since it stands for no desktop entry.
    if (appURL_ == finderURL()) {
        // Revealing only asks the file manager to show the file; the future reports success.
        (void)workspace.activateFileViewerSelecting({fileURL_});
        return {};
    }
    return workspace.open({fileURL_}, appURL_);
}

std::shared_ptr<Vodu::Future<void>> MacApp::open() const {
    auto pool = Vodu::PoolID("MacApp").pool();
    // The block may run after this object is gone, so it works on its own copy.
    const MacApp copy = *this;
    auto future = Vodu::Future<void>::make(pool->queue(), Vodu::Future<void>::Block([copy](const auto& self) {
                                               self->complete(copy.openNow());
                                           }));
    pool->retain(future);
    // The callback holds the pool weakly so that it does not prolong the pool's life; once the
    // pool is gone, the error is not recorded there.
    std::weak_ptr<Vodu::Pool> weak = pool;
    future->onFailure(nullptr, [weak](const platform::Error& error) {
        if (auto pool = weak.lock()) pool->append(error);
    });
    return future;
}

}  // namespace divodizara
