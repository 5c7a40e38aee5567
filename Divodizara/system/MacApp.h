#pragma once

// An application paired with a file it can open: the applications for one file (optionally headed
// by the file manager's reveal), and opening the file with the chosen one as a Vodu future in the
// shared pool "MacApp".
//
// Applications are desktop entries, named by the file URL of their ".desktop" file, in the
// desktop's order (its default first). finderURL stays the fixed sentinel of the file manager:
// opening a value with it shows the file selected in the desktop's file manager.

#include "divodizara_export.h"
#include "Divodizara/flow/Future.h"
#include "platform/core/URL.h"

#include <QIcon>

#include <memory>
#include <string>
#include <vector>

namespace divodizara {

class DIVODIZARA_EXPORT MacApp {
public:
    const platform::URL& id() const { return appURL_; }
    const platform::URL& appURL() const { return appURL_; }
    const platform::URL& fileURL() const { return fileURL_; }
    // The name the application's desktop entry gives in the desktop's language ("Text Editor");
    // its file name without the extension when it gives none ("org.gnome.TextEditor").
    std::string displayName() const;
    // The application's icon from the icon theme (or its file); a null icon when it has none.
    QIcon icon() const;

    static const platform::URL& finderURL();
    // The applications that can open the file, in the desktop's order; with the flag, the
    // file manager's entry in front. Never fails: no application gives an empty list.
    static std::vector<MacApp> list(const platform::URL& fileURL, bool withFinder);

    // Opens the file with the application (or reveals it, for finderURL) on the pool's queue; the
    // work starts at once. A failure also goes to the "MacApp" pool's errors.
    std::shared_ptr<Vodu::Future<void>> open() const;

    friend bool operator==(const MacApp&, const MacApp&) = default;

private:
    MacApp(platform::URL appURL, platform::URL fileURL) : appURL_(std::move(appURL)), fileURL_(std::move(fileURL)) {}
    platform::Result<void> openNow() const;

    platform::URL appURL_;
    platform::URL fileURL_;
};

}  // namespace divodizara

template <>
struct std::hash<divodizara::MacApp> {
    std::size_t operator()(const divodizara::MacApp& value) const {
        return value.appURL().hash() * 31 + value.fileURL().hash();
    }
};
