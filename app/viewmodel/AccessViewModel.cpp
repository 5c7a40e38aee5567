#include "app/viewmodel/AccessViewModel.h"

#include "app/shell/Config.h"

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
    static auto* model = new AccessViewModel();
    return *model;
}

AccessViewModel::AccessViewModel() {
    recomputeFoldersWithoutAccess();
    diskAccess.set(foldersWithoutAccess.empty());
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
