#pragma once

// What the view models ask of the user interface and the desktop: alerts and sheets, the folder
// grant panel, the keyboard focus of the grid, the pasteboard, the file manager, and the access
// tests and stored grants of folders. The view models decide; the host only shows and answers.
//
//   ViewModelHost::current().showAlert(title, message, ViewModelHost::AlertStyle::warning);
//   int response = ViewModelHost::current().runModal(request);   // 1000, 1001, 1002 by button
//
// The view models live below the widgets, so the user interface installs its host at start-up
// (install()); until then, and in tests that install none, the headless host answers: access(2)
// tests, no stored grants, alerts logged and answered with their last button (a cancel), no panel
// choice, no focus, no pasteboard, no file manager. Tests install a scripted host.
//
// Threads: main thread only, except current(), and the loader bookmarksLoader() hands out, which
// runs on a background queue. Lifetime: an installed host is not owned and must outlive its use on
// the main thread; nothing that runs on a background queue refers to it (a test's host may be
// gone by the time a worker runs).

#include "platform/core/URL.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumbra {

class ViewModelHost {
public:
    enum class AlertStyle { warning, informational, critical };

    // An alert of the application: its texts are shown as given (already localised).
    struct AlertRequest {
        AlertStyle style = AlertStyle::warning;
        std::string messageText;
        std::string informativeText;
        std::vector<std::string> buttons;  // in order; none gives the one default button
        // The button that answers Escape, when one should.
        std::optional<int> escapeButton;
    };
    static constexpr int firstButton = 1000;

    virtual ~ViewModelHost();

    // The installed host, else the headless one.
    static ViewModelHost& current();
    // Installs a host (nullptr: the headless one again).
    static void install(ViewModelHost* host);

    // ---- Texts.
    // The text of a localisation key in the chosen language, its "%@" placeholders filled in order.
    // Headless: the key, then each parameter after a space.
    virtual std::string localized(std::string_view key, const std::vector<std::string>& params = {});

    // ---- Alerts and panels.
    // The alert of a direct user action: a sheet on the main window when it is visible (returns at
    // once), else modal.
    virtual void showAlert(const std::string& title, const std::string& message, AlertStyle style);
    // Runs the alert application-modally; the response of the chosen button (1000 + index).
    virtual int runModal(const AlertRequest& request);
    // Shows the alert as a sheet on the main window; the completion gets the response when it
    // closes. Without a main window it runs modally and completes before returning.
    virtual void beginSheet(const AlertRequest& request, std::function<void(int)> completion);
    // The folder grant panel for `folder` (folders only, opened in it, titled with `text`, the
    // default button titled `prompt`): the chosen folder, or none on cancel.
    virtual std::optional<platform::URL> runFolderPanel(const platform::URL& folder, const std::string& text,
                                                        const std::string& prompt);

    // ---- The main window.
    // Makes the grid the first responder of the main window, when both exist.
    virtual void focusCollectionView();

    // ---- File actions.
    // Moves the items to the bin (asking first unless the user switched that off); the completion
    // runs on the main queue only after a successful move. Headless: nothing happens.
    virtual void moveToBin(const std::vector<platform::URL>& urls, std::function<void()> completion);

    // ---- Desktop services.
    virtual void copyFilesToPasteboard(const std::vector<platform::URL>& urls);
    virtual void revealInFileManager(const platform::URL& url);
    virtual void openWithAssociatedApp(const platform::URL& url);
    virtual void openInfoWindow(const platform::URL& url);

    // ---- Folder access.
    virtual bool isReadable(const platform::URL& url);
    virtual bool isWritable(const platform::URL& url);
    virtual std::vector<platform::URL> allBookmarks();
    // The work that loads and resolves the stored grants, asked on the main thread and run once on
    // a background queue at start. It must not refer to the host. Headless: none (nothing to load).
    virtual std::function<void()> bookmarksLoader();
    // Stores a grant of the URL; false when it could not be made.
    virtual bool appendBookmark(const platform::URL& url);
    virtual void removeBookmark(const platform::URL& url);
};

}  // namespace lumbra
