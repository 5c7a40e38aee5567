/*
 * Keeps the pointer to the installed host and supplies the answers used when there is none. The
 * same bodies serve as defaults for a derived host that leaves a method alone. Since current()
 * chooses anew at each call, a reference kept from earlier does not follow a later install().
 */
#include "app/viewmodel/ViewModelHost.h"

#include "app/base/Log.h"

#include <unistd.h>

#include <atomic>

namespace lumbra {

namespace {
// Atomic: the bookmarks load at start asks for the host from a background queue while the main
// thread may be installing one.
std::atomic<ViewModelHost*> g_installed{nullptr};
}

ViewModelHost::~ViewModelHost() = default;

// The fallback is made once and never freed, so references to it stay valid until the process
// ends. The acquire load pairs with the release store in install(): a thread that sees the pointer
// also sees the host fully built.
ViewModelHost& ViewModelHost::current() {
    static auto* headless = new ViewModelHost();
    ViewModelHost* installed = g_installed.load(std::memory_order_acquire);
    return installed ? *installed : *headless;
}

void ViewModelHost::install(ViewModelHost* host) { g_installed.store(host, std::memory_order_release); }

std::string ViewModelHost::localized(std::string_view key, const std::vector<std::string>& params) {
    std::string text(key);
    for (const auto& param : params) text += " " + param;
    return text;
}

// The completion is dropped uncalled, because nothing was moved.
void ViewModelHost::moveToBin(const std::vector<platform::URL>&, std::function<void()>) {}

void ViewModelHost::showAlert(const std::string& title, const std::string& message, AlertStyle) {
    Log::ui().notice("alert without a user interface: %{public}s: %{public}s", title, message);
}

// Three buttons give 1000 + 3 - 1 = 1002; one button, or none, gives 1000.
int ViewModelHost::runModal(const AlertRequest& request) {
    Log::ui().notice("alert without a user interface: %{public}s", request.messageText);
    return firstButton + (request.buttons.empty() ? 0 : static_cast<int>(request.buttons.size()) - 1);
}

// runModal() is virtual, so a host that overrides only that one also decides the answer here. An
// empty completion is skipped, as calling it would throw.
void ViewModelHost::beginSheet(const AlertRequest& request, std::function<void(int)> completion) {
    const int response = runModal(request);
    if (completion) completion(response);
}

std::optional<platform::URL> ViewModelHost::runFolderPanel(const platform::URL&, const std::string&, const std::string&) {
    return std::nullopt;
}

void ViewModelHost::focusCollectionView() {}
void ViewModelHost::copyFilesToPasteboard(const std::vector<platform::URL>&) {}
void ViewModelHost::revealInFileManager(const platform::URL&) {}
void ViewModelHost::openWithAssociatedApp(const platform::URL&) {}
void ViewModelHost::openInfoWindow(const platform::URL&) {}

bool ViewModelHost::isReadable(const platform::URL& url) { return ::access(url.path().c_str(), R_OK) == 0; }
bool ViewModelHost::isWritable(const platform::URL& url) { return ::access(url.path().c_str(), W_OK) == 0; }
std::vector<platform::URL> ViewModelHost::allBookmarks() { return {}; }
// This is an empty function, so the caller must test it before running it.
std::function<void()> ViewModelHost::bookmarksLoader() { return nullptr; }
bool ViewModelHost::appendBookmark(const platform::URL&) { return false; }
void ViewModelHost::removeBookmark(const platform::URL&) {}

}  // namespace lumbra
