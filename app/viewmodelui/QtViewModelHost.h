#pragma once

// The view models' host on the desktop (see app/viewmodel/ViewModelHost.h): alerts with the
// application's icon (a sheet on the visible main panel, else modal), the folder grant panel (centred
// over the window it is for: the onboarding window when it is shown, else the active window), the grid's keyboard focus, the pasteboard, the file
// manager, the move to the bin, texts in the chosen language, and folder access through
// Divodizara's access tests and stored grants.
//
//   QtViewModelHost::installShared();   // once at start-up, before the view models are made
//
// Threads: main thread only; the bookmarks loader it hands out runs anywhere. Lifetime: installShared() makes the one host and never frees it.

#include "app/base/Config.h"
#include "app/viewmodel/AccessViewModel.h"
#include "app/viewmodel/ViewModelHost.h"

#include <functional>

namespace lumbra {

class QtViewModelHost : public ViewModelHost {
public:
    // The access model that grants folders through its panel, asked for when a grant is needed (it
    // is made after the host is installed).
    using AccessModel = std::function<AccessViewModel&()>;

    // `config` holds the move to the bin's "don't ask again".
    explicit QtViewModelHost(Config& config = Config::shared(), AccessModel access = &AccessViewModel::shared);
    static void installShared();

    std::string localized(std::string_view key, const std::vector<std::string>& params) override;
    void showAlert(const std::string& title, const std::string& message, AlertStyle style) override;
    int runModal(const AlertRequest& request) override;
    void beginSheet(const AlertRequest& request, std::function<void(int)> completion) override;
    std::optional<platform::URL> runFolderPanel(const platform::URL& folder, const std::string& text,
                                                const std::string& prompt) override;
    void focusCollectionView() override;
    void moveToBin(const std::vector<platform::URL>& urls, std::function<void()> completion) override;
    void copyFilesToPasteboard(const std::vector<platform::URL>& urls) override;
    void revealInFileManager(const platform::URL& url) override;
    void openWithAssociatedApp(const platform::URL& url) override;
    void openInfoWindow(const platform::URL& url) override;
    bool isReadable(const platform::URL& url) override;
    bool isWritable(const platform::URL& url) override;
    std::vector<platform::URL> allBookmarks() override;
    std::function<void()> bookmarksLoader() override;
    bool appendBookmark(const platform::URL& url) override;
    void removeBookmark(const platform::URL& url) override;

private:
    Config& config_;
    AccessModel access_;
};

}  // namespace lumbra
