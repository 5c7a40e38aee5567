#pragma once

// The "check for updates" commands: fetch the appcast at the feed address over HTTPS, compare its
// newest release with the running build and show the result with the release notes and a
// download link that opens in the browser. Nothing is downloaded, run or installed by the
// application; the user installs a new version the way they installed this one.
//
// The feed address is the bundle's "SUFeedURL" entry when it is text, else the default address.
// An address that is not https is never contacted: the check then reports why.

#include "platform/core/Result.h"
#include "platform/ui/UpdateCheck.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class Bundle;
}

namespace lumbra {

class AppUpdaterDelegate {
public:
    static constexpr const char* defaultFeedURL = "https://qendro.com/updates/lumbra-appcast.xml";

    // The main bundle's feed, or another bundle's (tests).
    AppUpdaterDelegate();
    explicit AppUpdaterDelegate(const platform::Bundle& bundle);

    // "SUFeedURL" when it is text, else the default address.
    std::optional<std::string> feedURLString() const;

private:
    const platform::Bundle* bundle_;
};

// What the result window shows.
struct UpdatePresentation {
    std::string title;
    std::string body;
    std::string releaseNotes;  // plain text, may be empty
    std::string downloadURL;   // https, empty when there is nothing to download
};

class AppUpdater {
public:
    // Made by the first check-for-updates command, never freed.
    static AppUpdater& shared();

    AppUpdater();
    ~AppUpdater();

    AppUpdaterDelegate delegate;
    platform::UpdateChecker& controller() { return *controller_; }

    // A user-initiated check; the result is shown when it arrives. A check while one runs
    // replaces it.
    void checkForUpdates();

    // The texts of a check's result, for the running short version.
    static UpdatePresentation presentation(const platform::Result<platform::UpdateCheckResult>& result,
                                           const std::string& currentShortVersion);

    // How results are shown; by default an alert with a Download button that opens the link.
    void setPresenter(std::function<void(const UpdatePresentation&)> presenter);

private:
    std::unique_ptr<platform::UpdateChecker> controller_;
    std::function<void(const UpdatePresentation&)> presenter_;
};

}  // namespace lumbra
