#pragma once

// The installed web browsers (the applications for "https" addresses, the desktop's default
// first), the default one with a fixed fallback, a list without some named applications, and
// opening an address with a chosen browser as a Vodu future of the shared pool "WebBrowser".
// Browsers are desktop entries, named by the file URL of their ".desktop" file.

#include "divodizara_export.h"
#include "Divodizara/flow/Future.h"
#include "platform/core/URL.h"

#include <QIcon>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace divodizara {

namespace Vodu {
class Pool;
}

class DIVODIZARA_EXPORT WebBrowser {
public:
    const std::shared_ptr<Vodu::Pool>& pool() const { return pool_; }
    const platform::URL& id() const { return appURL_; }
    const platform::URL& appURL() const { return appURL_; }
    // The name the browser's desktop entry gives, as MacApp's.
    std::string displayName() const;
    QIcon icon() const;

    // Read afresh on every call.
    static std::vector<WebBrowser> list();
    // The first of list(), else the browser at "/Applications/Safari.app" whether it exists or not.
    static WebBrowser main();
    // "Pulltube", "Movist Pro", "Folx", "Downie".
    static std::set<std::string> appsToFilter();
    static std::vector<WebBrowser> filteredList();

    // A future, kept by the pool, that opens the address once somebody adds a handler or waits.
    std::shared_ptr<Vodu::Future<void>> open(const platform::URL& url) const;
    // The same for a text; a text that is no URL gives a failed future that no pool keeps.
    std::shared_ptr<Vodu::Future<void>> open(const std::string& url) const;

private:
    explicit WebBrowser(platform::URL appURL);

    std::shared_ptr<Vodu::Pool> pool_;
    platform::URL appURL_;
};

}  // namespace divodizara
