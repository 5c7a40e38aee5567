#pragma once

// Support mails and the diagnostic report. Every mail is a mailto link handed to the desktop's mail
// handler; nothing is sent by the application itself. Each body ends with a diagnostics footer
// (build, system, hardware).
//
// Reports promise to name no user: every home folder in their text is masked before the link is
// built (maskHomeFolders). Subject and body are percent-encoded completely by generageEmailUrl, so
// no text can add header fields to the mail.

#include "app/base/LBErrorBanner.h"

#include "platform/core/Date.h"
#include "platform/core/URL.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Alert;
}

namespace lumbra {

class Config;

// The address of every support mail and of the About window's mail button.
inline constexpr std::string_view supportEmailAddress = "support@qendro.com";

// "Lumbra <version> (build <build>)".
std::string supportBuildLine();
// The machine's model ("ThinkPad X1 Carbon Gen 9"), "?" when the system does not say.
std::string hardwareModel();
// "———  diagnostics (please keep)  ———", then the build, system and hardware lines.
std::string diagnosticsFooter();

// The mailto link: subject "<build line> — <subject>" (the build line alone for an empty subject),
// body "<body>\n\n<footer>". Nothing is opened.
platform::URL openSupportMail(std::string_view subject, std::string_view body);

// Every home folder in the text masked: the given homes (the real one from the user database and
// $HOME) become "~", and "/Users/<name>", "/home/<name>", "/media/<name>", "/run/media/<name>" keep
// their parent with "user" for the name.
std::string maskHomeFolders(std::string text, const std::vector<std::string>& homes);
// With the real home folder and $HOME.
std::string maskHomeFolders(std::string text);

// The error banner's report body: the error, the last 30 activity lines and the promise of
// anonymity, with home folders masked.
std::string composeErrorReport(const LBErrorBanner& banner);

// The state the diagnostic report describes beyond the settings. Whoever builds the report is
// given a provider for it; without one the report shows these initial values.
struct DiagnosticFacts {
    bool diskAccess = false;
    bool recentsReady = false;
    std::int64_t recentsDisplayed = 0;
    std::int64_t recentsAll = 0;
    std::int64_t images = 0;
    std::int64_t documents = 0;
    std::int64_t video = 0;
    std::int64_t audio = 0;
    // The last canonical query: -1, -1 and the distant past before the first one.
    std::int64_t rawSpotlight = -1;
    std::int64_t afterFilterGroup = -1;
    platform::Date lastQueryDate = platform::Date::distantPast();
    std::string timeScope = "all";
};
// Gathers the facts when a report is built (on the main thread); empty: the initial values.
using DiagnosticFactsProvider = std::function<DiagnosticFacts()>;
// This process's facts: the access model's disk access, the recents model's counts and time scope
// when it exists (it is never made for a report), and the watcher's last canonical query.
DiagnosticFacts processDiagnosticFacts();

// The full report of the application's state (not yet masked: the support mail masks it).
std::string composeDiagnosticReport(const DiagnosticFacts& facts, const Config& config);

// Opens a link with the desktop's handler for its scheme (openLink: a link no program takes is told
// to the person, with the address to copy); gives whether it was handed over.
bool openURL(const platform::URL& url);
// How the mails below are opened: openURL unless the caller gives another (tests do).
using MailOpener = std::function<bool(const platform::URL&)>;

// Asks whether to add the diagnostic report, then sends the support question (or nothing). The
// question is run by `runAlert` (none: the alert's own modal run); the report reads `facts`.
void showSupportAlert(const MailOpener& open = openURL, const std::function<int(platform::Alert&)>& runAlert = {},
                      const DiagnosticFactsProvider& facts = {});
// Builds the support question, with the masked report of `facts` and the settings when asked, and
// opens it.
void sendSupportMail(bool includeReport, const MailOpener& open = openURL, const DiagnosticFactsProvider& facts = {});
// Builds the feature-request mail and opens it.
void sendFeatureRequest(const MailOpener& open = openURL);

}  // namespace lumbra
