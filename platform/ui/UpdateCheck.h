#pragma once

// The update check: reads the appcast (an RSS feed with the update framework's elements) at the
// feed address, finds the newest release and compares it with the running version. The result
// carries the release notes and a download link for the user's browser. Nothing downloaded is ever
// run or installed.
//
// Safety:
// - Feeds are fetched over HTTPS only, with the system's certificate checks; an address of any
//   other scheme is refused before any connection is made, and a redirect to a less safe scheme is
//   not followed. A feed is read up to 4 MiB.
// - Links taken from the feed (download, release notes) are kept only when they are https links,
//   so a feed cannot make the desktop open a local file or run a program.
//
// Appcast elements read per <item>: <title>, <sparkle:version>, <sparkle:shortVersionString>,
// <description> (release notes, HTML or text), <sparkle:releaseNotesLink>, <pubDate>, and
// <enclosure url="…" sparkle:version="…" sparkle:shortVersionString="…"> (its attributes win).

#include "platform_ui_export.h"

#include "platform/core/Result.h"

#include <QList>
#include <QSslCertificate>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QNetworkAccessManager;

namespace platform {

namespace UpdateCheckError {
inline constexpr std::string_view domain = "LumbraUpdateCheckErrorDomain";
inline constexpr int insecureFeed = 1;  // not an https address: not contacted
inline constexpr int network = 2;       // no answer, a TLS failure or an HTTP error
inline constexpr int badFeed = 3;       // not an appcast, or one without a usable release
}  // namespace UpdateCheckError

struct PLATFORM_UI_EXPORT AppcastItem {
    std::string title;
    std::string version;           // compared with the running build
    std::string shortVersion;      // shown to the user (the version when the feed has none)
    std::string releaseNotes;      // plain text
    std::string releaseNotesLink;  // https, or empty
    std::string downloadURL;       // https, or empty
    std::string pubDate;

    friend bool operator==(const AppcastItem&, const AppcastItem&) = default;
};

struct PLATFORM_UI_EXPORT UpdateCheckResult {
    bool updateAvailable = false;
    AppcastItem newest;  // the newest release of the feed
};

// The items of an appcast, in feed order; a failure for text that is not an RSS feed. Items
// without a version are left out.
PLATFORM_UI_EXPORT Result<std::vector<AppcastItem>> parseAppcast(std::string_view xml);

// Compares version texts the way release numbers are meant: numbers numerically ("1.10" after
// "1.9"), missing parts as zero ("1.0" equals "1.0.0"), and a letter part before a release
// ("1.0b2" before "1.0"). Negative, zero or positive.
PLATFORM_UI_EXPORT int compareVersions(std::string_view a, std::string_view b);

// The newest item (by version) and whether it is newer than the running version.
PLATFORM_UI_EXPORT Result<UpdateCheckResult> evaluateAppcast(const std::vector<AppcastItem>& items,
                                                             std::string_view currentVersion);

// Whether an address may be opened from feed data: an absolute https URL with a host.
PLATFORM_UI_EXPORT bool isHTTPSURL(std::string_view url);

class PLATFORM_UI_EXPORT UpdateChecker {
public:
    using Completion = std::function<void(Result<UpdateCheckResult>)>;

    UpdateChecker();
    ~UpdateChecker();
    UpdateChecker(const UpdateChecker&) = delete;
    UpdateChecker& operator=(const UpdateChecker&) = delete;

    // Fetches and evaluates the feed; `done` runs once on the main thread (also for a refused
    // address, on the next turn of the main queue). A check replaces a running one, whose
    // completion is then not called.
    void check(const std::string& feedURL, const std::string& currentVersion, Completion done);

    // Certificates trusted in addition to the system's (tests serve a feed on 127.0.0.1 with their
    // own certificate). Verification itself is never turned off.
    void setAdditionalCACertificates(const QList<QSslCertificate>& certificates);

    // Whether a check is running.
    bool isChecking() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
