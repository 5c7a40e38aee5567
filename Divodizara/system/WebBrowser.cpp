/*
 * Finds the programs registered for https through the desktop workspace and opens addresses with
 * them. A browser holds just its application URL and the shared pool; its name and icon are looked
 * up on each call. Both main() and filteredList() start from list(), and opening a text ends in
 * the URL overload once it parses.
 */
#include "Divodizara/system/WebBrowser.h"

#include "Divodizara/core/Errors.h"
#include "Divodizara/flow/Pool.h"
#include "platform/files/Workspace.h"

#include <algorithm>

namespace divodizara {

WebBrowser::WebBrowser(platform::URL appURL)
    : pool_(Vodu::PoolID("WebBrowser").pool()), appURL_(std::move(appURL)) {}

// The entry's own name ("Document Viewer"), not its file's ("org.gnome.Evince").
std::string WebBrowser::displayName() const { return platform::Workspace::shared().displayName(appURL_); }

QIcon WebBrowser::icon() const {
    const std::string name = platform::Workspace::shared().iconName(appURL_);
    if (name.empty()) return QIcon();
    // An absolute path is an image file; any other name goes to the icon theme.
    if (name.front() == '/') return QIcon(QString::fromStdString(name));
    return QIcon::fromTheme(QString::fromStdString(name));
}

std::vector<WebBrowser> WebBrowser::list() {
    // A scheme without a host is enough to ask for the https programs.
    auto web = platform::URL::fromString("https://");
    if (!web) return {};
    std::vector<WebBrowser> out;
    for (const auto& app : platform::Workspace::shared().urlsForApplications(*web)) out.push_back(WebBrowser(app));
    return out;
}

WebBrowser WebBrowser::main() {
    auto all = list();
    if (!all.empty()) return all.front();
    return WebBrowser(platform::URL::fileURLWithPath("/Applications/Safari.app", true));
}

std::set<std::string> WebBrowser::appsToFilter() { return {"Pulltube", "Movist Pro", "Folx", "Downie"}; }

std::vector<WebBrowser> WebBrowser::filteredList() {
    const auto filter = appsToFilter();
    auto all = list();
    // Compares the whole displayed name, case included, so "folx" would stay in the list.
    std::erase_if(all, [&](const WebBrowser& browser) { return filter.count(browser.displayName()) > 0; });
    return all;
}

std::shared_ptr<Vodu::Future<void>> WebBrowser::open(const platform::URL& url) const {
    const platform::URL app = appURL_;
    // The block holds copies, so it can run after this browser and the caller's URL are gone.
    auto future = Vodu::Future<void>::make(pool_->queue(), Vodu::Future<void>::Block([app, url](const auto& self) {
                                               self->complete(platform::Workspace::shared().open({url}, app));
                                           }));
    return pool_->retain(future);
}

std::shared_ptr<Vodu::Future<void>> WebBrowser::open(const std::string& url) const {
    auto parsed = platform::URL::fromString(url);
    if (!parsed) return Vodu::Future<void>::failed(WTF("can't convert to URL: " + url, 0));
    return open(*parsed);
}

}  // namespace divodizara
