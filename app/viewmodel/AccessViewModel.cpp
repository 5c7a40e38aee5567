#include "app/viewmodel/AccessViewModel.h"

#include "app/base/Config.h"
#include "app/base/Log.h"
#include "app/sources/SpotlightLiveWatcher.h"
#include "app/viewmodel/MainViewModel.h"

#include "platform/dispatch/Dispatch.h"

#include <sys/stat.h>
#include <unistd.h>

namespace lumbra {

namespace {
bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool isReadable(const std::string& path) { return ::access(path.c_str(), R_OK | X_OK) == 0; }
}  // namespace

AccessViewModel& AccessViewModel::shared() {
    static auto* model = new AccessViewModel(GrantActions{
        [] { SpotlightLiveWatcher::shared().start(); },
        [] { MainViewModel::shared().beginActionRefresh(); },
        nullptr,
    });
    return *model;
}

AccessViewModel::AccessViewModel(GrantActions actions) : actions_(std::move(actions)) {
    recomputeFoldersWithoutAccess();
    diskAccess.set(foldersWithoutAccess.empty());
    lastAccess_ = diskAccess.get();
    subscription_ = diskAccess.publisher().sink([this](const bool& access) { accessChanged(access); });
}

AccessViewModel::~AccessViewModel() { subscription_.cancel(); }

void AccessViewModel::setRecentsRefresher(std::function<void()> refresh) { actions_.refreshRecents = std::move(refresh); }

void AccessViewModel::accessChanged(bool access) {
    const bool granted = access && !lastAccess_;
    lastAccess_ = access;
    if (!granted) return;
    Log::recents().notice("Access granted - triggering file list refresh");
    std::weak_ptr<bool> alive = alive_;
    platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + platform::seconds(grantDelaySeconds),
                                                [this, alive] {
                                                    if (!alive.lock()) return;
                                                    if (actions_.startLiveWatcher) actions_.startLiveWatcher();
                                                    if (actions_.beginActionRefresh) actions_.beginActionRefresh();
                                                    if (actions_.refreshRecents) actions_.refreshRecents();
                                                });
}

bool AccessViewModel::currentAccess() const {
    for (const auto& url : Config::shared().watchList())
        if (isDirectory(url.path()) && !isReadable(url.path())) return false;
    return true;
}

void AccessViewModel::recomputeFoldersWithoutAccess() {
    foldersWithoutAccess.clear();
    for (const auto& url : Config::shared().watchList())
        if (isDirectory(url.path()) && !isReadable(url.path())) foldersWithoutAccess.push_back(url);
}

void AccessViewModel::recheckOnActivate() {
    const bool access = currentAccess();
    if (access == diskAccess.get())
        recomputeFoldersWithoutAccess();
    else
        diskAccess.set(access);
}

}  // namespace lumbra
