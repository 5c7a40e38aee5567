/*
 * Builds the mails a user sends to support: a subject that starts with the build, a body that ends
 * in a diagnostics footer and, on request, a report. showSupportAlert asks which kind of mail is
 * wanted; sendSupportMail then gathers the facts through the given provider, formats them, masks
 * home folders and hands the finished mail URL to the opener. Facts travel as plain values, and
 * processDiagnosticFacts is where they are read from the live models. Masking runs over whole
 * finished reports, since a path can turn up anywhere in them.
 */
#include "app/uicommon/SupportMail.h"

#include "app/base/Config.h"
#include "app/base/DiagLog.h"
#include "app/pipeline/RecentsWatcher2.h"
#include "app/uicommon/DesktopRefusal.h"
#include "app/viewmodel/AccessViewModel.h"
#include "app/viewmodel/RecentsModel.h"

#include "Divodizara/core/DateFormatter.h"
#include "Divodizara/core/ExecutionContext.h"
#include "Divodizara/core/URLHelpers.h"
#include "Pavane/foundation/Localization.h"
#include "platform/core/Bundle.h"
#include "platform/core/ProcessInfo.h"
#include "platform/ui/Alert.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>

namespace lumbra {

namespace {

// What the bundle gives for a missing version or build.
constexpr const char* missingInfo = "⚠️";

// An unreadable or empty file gives an empty string, which hardwareModel takes as the cue to try
// its next source.
std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    // Device-tree strings end in NUL; DMI strings in a line break.
    while (!line.empty() && (line.back() == '\0' || line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
}

// "2025-01-31 09:05:00 +0000": the standard description of a date, in UTC. ICU's calendar keeps
// the Julian years before 1582, so the distant past reads 0001-01-01 as it does everywhere else.
std::string dateDescription(platform::Date date) {
    divodizara::DateFormatter formatter;
    // The POSIX locale and GMT keep the text independent of the user's own settings, so reports
    // from different machines can be compared.
    formatter.setLocale(divodizara::Locale::posix());
    formatter.setTimeZone(divodizara::TimeZone::gmt());
    // Lower-case xx writes a zero offset as +0000, where upper-case XX would write Z.
    formatter.setDateFormat("yyyy-MM-dd HH:mm:ss xx");
    return formatter.string(date);
}

// The number of entries of a folder, nothing when it cannot be listed.
std::optional<std::size_t> folderEntryCount(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return std::nullopt;
    std::size_t count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        // readdir also lists the folder itself and its parent; without this test an empty folder
        // would count 2 instead of 0.
        if (name != "." && name != "..") ++count;
    }
    ::closedir(dir);
    return count;
}

// Dots, dashes and non-ASCII bytes count as part of a name too, so with the home "/home/al" the
// text "/home/al.bak" is not taken for that home.
bool isHomeNameByte(char c) {
    // Anything that can continue a folder name: a home of "/home/al" must not match "/home/alice".
    return c != '/' && c != '\0' && c != '\n' && c != '\r' && c != '\t' && c != ' ' && c != '"' && c != '\'';
}

// Replaces each whole occurrence of the home with "~", copying the text between matches into a new
// string. Trailing slashes of the home are cut first, so "/home/al/" works like "/home/al". With
// that home, "/home/al/a /home/alice" becomes "~/a /home/alice": the first match is followed by a
// slash, the second by "i", which continues the name.
void replaceHome(std::string& text, const std::string& home) {
    std::string prefix = home;
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    if (prefix.size() <= 1) return;  // "/" or nothing: masking it would mangle every path
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        // The search advances by one byte, so it can find a match inside a part already replaced.
        // With the home "/a/a", the text "/a/a/a" matches at 0 and at 2; the second lies before
        // from, now 4, and is skipped, which gives "~/a".
        if (at < from) continue;
        const std::size_t end = at + prefix.size();
        if (end < text.size() && isHomeNameByte(text[end])) continue;
        out.append(text, from, at - from);
        out += "~";
        from = end;
    }
    // Copies what follows the last match; without any match from is still 0 and the text stays
    // whole.
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

}  // namespace

std::string supportBuildLine() {
    const auto& bundle = platform::Bundle::main();
    // Version and build fall back separately, so one of them can be missing while the other is
    // still shown.
    return "Lumbra " + bundle.shortVersion().value_or(missingInfo) + " (build " +
           bundle.buildVersion().value_or(missingInfo) + ")";
}

std::string hardwareModel() {
    // The firmware's product name on PCs, the device tree's model on boards.
    std::string model = firstLine("/sys/devices/virtual/dmi/id/product_name");
    if (model.empty()) model = firstLine("/proc/device-tree/model");
    return model.empty() ? "?" : model;
}

std::string diagnosticsFooter() {
    std::string footer = "———  diagnostics (please keep)  ———\nBuild: " + supportBuildLine();
    footer += "\nOS: " + platform::ProcessInfo::operatingSystemVersionString() + " (" +
#if defined(__x86_64__)
              "x86_64"
#elif defined(__aarch64__)
              "arm64"
#else
              platform::ProcessInfo::machine()
#endif
              ;
    // Shifting by 30 divides the bytes by 1073741824 and drops the remainder, so 16500000000 bytes
    // read as 15 GB.
    footer += ")\nHardware: " + hardwareModel() + " · " + std::to_string(platform::ProcessInfo::physicalMemory() >> 30) +
              " GB";
    return footer;
}

platform::URL openSupportMail(std::string_view subject, std::string_view body) {
    std::string fullSubject = supportBuildLine();
    // Without a subject from the caller the dash is left out as well, and the build line stands
    // alone.
    if (!subject.empty()) {
        fullSubject += " — ";
        fullSubject += subject;
    }
    std::string fullBody(body);
    fullBody += "\n\n";
    fullBody += diagnosticsFooter();
    return divodizara::generageEmailUrl(supportEmailAddress, fullSubject, fullBody);
}

// Works in two passes: the given homes become "~" wherever they lie, then any name still found
// directly under the usual parent folders becomes "user". With the home "/home/al", "/home/al/x
// /home/bo/y" ends as "~/x /home/user/y".
std::string maskHomeFolders(std::string text, const std::vector<std::string>& homes) {
    // The longest home first, so a home inside another is not half-masked.
    std::vector<std::string> sorted = homes;
    // With the homes "/srv/al" and "/srv/al/work", taking the shorter first would turn
    // "/srv/al/work/x" into "~/work/x"; this order gives "~/x".
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    for (const auto& home : sorted) replaceHome(text, home);
    // The patterns are compiled once, on the first call. Each name ends at a slash or white space,
    // so the rest of the path is kept.
    static const std::regex users(R"(/Users/[^/\s]+)");
    static const std::regex runMedia(R"(/run/media/[^/\s]+)");
    static const std::regex media(R"(/media/[^/\s]+)");
    static const std::regex home(R"(/home/[^/\s]+)");
    text = std::regex_replace(text, users, "/Users/user");
    text = std::regex_replace(text, runMedia, "/run/media/user");
    // This pattern also matches inside "/run/media/user" from the step above, but puts the same
    // word back.
    text = std::regex_replace(text, media, "/media/user");
    text = std::regex_replace(text, home, "/home/user");
    return text;
}

std::string maskHomeFolders(std::string text) {
    std::vector<std::string> homes{divodizara::userHomePath()};
    // HOME can differ from the path above, so both are masked; when they are equal the second
    // round finds nothing more.
    if (auto env = platform::ProcessInfo::environment("HOME")) homes.push_back(*env);
    return maskHomeFolders(std::move(text), homes);
}

std::string composeErrorReport(const LBErrorBanner& banner) {
    std::vector<std::string> lines{"Please describe what you were doing when this happened:", "", ""};
    lines.push_back("Error: " + banner.domain + " " + std::to_string(banner.code));
    lines.push_back("Message: " + banner.message);
    if (banner.operation) lines.push_back("Operation: " + *banner.operation);
    if (banner.context) lines.push_back("Context: " + *banner.context);
    // The heading is added only together with some log text, so an empty log leaves no empty
    // section.
    if (std::string recent = DiagLog::shared().lastEntriesText(30); !recent.empty()) {
        lines.push_back("");
        lines.push_back("———  recent activity  ———");
        lines.push_back(std::move(recent));
    }
    lines.push_back("");
    lines.push_back("(Anonymous: operations and error codes only — no file names, paths, or contents.)");
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Breaks go between entries only: the two empty strings at the start become blank lines,
        // and the text ends without a break.
        if (i) text += '\n';
        text += lines[i];
    }
    // Masked last and as a whole, because the message, the context and the log text are taken over
    // as they come and may hold paths.
    return maskHomeFolders(std::move(text));
}

DiagnosticFacts processDiagnosticFacts() {
    DiagnosticFacts facts;
    facts.diskAccess = AccessViewModel::shared().diskAccess.get();
    // Without a recents model the fields below keep the defaults of DiagnosticFacts; shared() is
    // called only once exists() has said yes.
    if (RecentsModel::exists()) {
        auto& recents = RecentsModel::shared();
        const auto counts = recents.diagnosticsCounts();
        facts.recentsDisplayed = counts.displayed;
        facts.recentsAll = counts.all;
        facts.recentsReady = counts.ready;
        facts.images = counts.images;
        facts.documents = counts.documents;
        facts.video = counts.video;
        facts.audio = counts.audio;
        facts.timeScope = std::string(rawValue(recents.recentsTimeScope.get()));
    }
    const auto query = RecentsWatcher2::lastCanonicalQuery();
    facts.rawSpotlight = query.rawSpotlight;
    facts.afterFilterGroup = query.afterFilterGroup;
    facts.lastQueryDate = query.queriedAt;
    return facts;
}

// Combines the given facts and settings with live reads of the bundle, the system and each watched
// folder. The result holds folder paths as they are; sendSupportMail masks them before the text
// goes into a mail.
std::string composeDiagnosticReport(const DiagnosticFacts& facts, const Config& config) {
    const auto& bundle = platform::Bundle::main();
    const auto yesNo = [](bool value) { return value ? "true" : "false"; };
    std::string r = "=== Lumbra Diagnostic Report ===\nGenerated: " + dateDescription(platform::Date::now());
    r += "\nApp: Lumbra " + bundle.shortVersion().value_or("?") + " (build " + bundle.buildVersion().value_or("?") + ")";
    r += "\nBundle: " + bundle.bundleIdentifier().value_or("?");
    r += "\nOS: " + platform::ProcessInfo::operatingSystemVersionString() + "   Model: " + hardwareModel();

    r += "\n\n--- Access (disk grant) ---\ndiskAccess: ";
    r += yesNo(facts.diskAccess);
    const auto watchList = config.watchList();
    r += "\nWatch folders (" + std::to_string(watchList.size()) + "):\n";
    if (watchList.empty()) r += "  (watch list is EMPTY)\n";
    for (const auto& folder : watchList) {
        const std::string path = folder.path();
        struct stat st {};
        // stat follows symbolic links, so a link whose target is gone is reported as not existing.
        const bool exists = ::stat(path.c_str(), &st) == 0;
        const auto count = exists ? folderEntryCount(path) : std::nullopt;
        // The three results are separate because they can differ: a plain file that may be read
        // shows exists:yes and access:OK, yet read:FAILED, as it cannot be listed. The count is
        // tested for presence, not for value, so an empty folder shows "read:0 items".
        r += "  " + path + "  exists:" + (exists ? "yes" : "NO") + "  access:" +
             (::access(path.c_str(), R_OK) == 0 ? "OK" : "NO ACCESS") + "  " +
             (count ? "read:" + std::to_string(*count) + " items" : std::string("read:FAILED")) + "\n";
    }

    r += "\n--- Recents pipeline ---\nrecentsReady: ";
    r += yesNo(facts.recentsReady);
    r += "\nrecentsDisplayed (grid): " + std::to_string(facts.recentsDisplayed);
    r += "\nrecentsAll (corpus): " + std::to_string(facts.recentsAll);
    r += "\ncategories: imgs=" + std::to_string(facts.images) + "  docs=" + std::to_string(facts.documents) +
         "  video=" + std::to_string(facts.video) + "  audio=" + std::to_string(facts.audio);
    r += "\nlast canonical query: rawSpotlight=" + std::to_string(facts.rawSpotlight) +
         "  afterFilter/group=" + std::to_string(facts.afterFilterGroup) + "  at " + dateDescription(facts.lastQueryDate);
    r += "\ntime scope: " + facts.timeScope;
    // Of the ignore settings only the number of entries goes into the report, not the entries
    // themselves.
    r += "\nspotlightDaysAnal: " + std::to_string(static_cast<std::int64_t>(config.spotlightDaysAnal.value())) +
         " days\nignore config: ignoredDirs=" + std::to_string(Config::decodeURLs(config.ignoredDirsJSON.value()).size()) +
         "  ignoredFiles=" + std::to_string(Config::decodeURLs(config.ignoredFilesJSON.value()).size()) +
         "  ignoredExts=" + std::to_string(Config::decodeStrings(config.ignoredExtensionsJSON.value()).size());
    r += "\n=== end ===";
    return r;
}

// The order in which the buttons are added decides their return codes: the first sends the report,
// the second a plain mail, and anything else sends nothing. When runAlert is given it replaces the
// modal run, so the choice can be made without showing the dialog.
void showSupportAlert(const MailOpener& open, const std::function<int(platform::Alert&)>& runAlert,
                      const DiagnosticFactsProvider& facts) {
    platform::Alert alert;
    alert.setMessageText(pavane::localizedQString("alert_diagnostic_title"));
    alert.setInformativeText(pavane::localizedQString("alert_diagnostic_body"));
    alert.addButton(pavane::localizedQString("alert_diagnostic_add_report"));
    alert.addButton(pavane::localizedQString("alert_diagnostic_plain_email"));
    alert.setCancelButton(alert.addButton(pavane::localizedQString("common_cancel")));
    switch (runAlert ? runAlert(alert) : alert.runModal()) {
        case platform::Alert::firstButtonReturn: sendSupportMail(true, open, facts); break;
        case platform::Alert::secondButtonReturn: sendSupportMail(false, open, facts); break;
        default: break;
    }
}

void sendSupportMail(bool includeReport, const MailOpener& open, const DiagnosticFactsProvider& facts) {
    std::string body = pavane::localized("mail_support_greeting") + "\n\n" + pavane::localized("mail_support_placeholder") + "\n";
    // An empty provider gives a report of default facts; calling an empty std::function would
    // throw instead.
    if (includeReport)
        body += "\n\n" + maskHomeFolders(composeDiagnosticReport(facts ? facts() : DiagnosticFacts{}, Config::shared()));
    open(openSupportMail("support", body));
}

void sendFeatureRequest(const MailOpener& open) {
    // The diagnostics footer ends up in this mail as well, since openSupportMail adds it to every
    // body.
    open(openSupportMail(pavane::localized("mail_feature_subject"), pavane::localized("mail_feature_body")));
}

bool openURL(const platform::URL& url) { return openLink(url); }

}  // namespace lumbra
