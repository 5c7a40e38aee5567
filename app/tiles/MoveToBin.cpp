/*
 * Confirms a deletion, sends the items to the trash in the background and reports the outcome,
 * with one possible second round. Control runs from moveToBin through recycle, which hops to a
 * worker queue for the trashing and back to the main queue, to finishRecycle. That last step
 * either ends the operation or, through askAccessAndRetry, calls recycle again with the items
 * still left. A single shared services object travels through all these steps, and moveToBin must
 * fill in its defaults first because later steps call several of them without a check. The sound
 * look-up and the permission test are free functions that this flow uses too.
 */
#include "app/tiles/MoveToBin.h"

#include "app/base/Config.h"
#include "app/base/DiagLog.h"
#include "app/base/LBSignal.h"

#include "Divodizara/core/Logger.h"
#include "Pavane/foundation/Localization.h"
#include "platform/basalt/Basalt.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Alert.h"
#include "platform/ui/AudioPlayer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace lumbra {

namespace {

using platform::URL;

void logDelete(const std::string& message) { divodizara::BasicLogger::log("DELETE", message); }

// The second value is true only when the user also went ahead, so ticking the box and then
// cancelling changes no setting.
std::pair<bool, bool> confirmDialog(const std::vector<URL>& urls) {
    platform::Alert alert;
    alert.setAlertStyle(platform::AlertStyle::warning);
    if (urls.size() == 1) {
        alert.setMessageText(pavane::localizedQString("delete_dialog_title_single", std::nullopt, {urls[0].lastPathComponent()}));
        alert.setInformativeText(pavane::localizedQString("delete_dialog_message_single"));
    } else {
        alert.setMessageText(pavane::localizedQString("delete_dialog_title_multiple", std::nullopt, {std::to_string(urls.size())}));
        alert.setInformativeText(pavane::localizedQString("delete_dialog_message_multiple"));
    }
    // The order of the buttons matters: the result is compared with firstButtonReturn, so the
    // confirming button has to be added before Cancel.
    alert.addButton(pavane::localizedQString("delete_dialog_button"));
    alert.setCancelButton(alert.addButton(pavane::localizedQString("common_cancel")));
    alert.setShowsSuppressionButton(true);
    alert.setSuppressionButtonTitle(pavane::localizedQString("common_dont_ask_again"));
    // "Funk" has no counterpart in the desktop's sound themes; the dialog stays silent.
    const bool go = alert.runModal() == platform::Alert::firstButtonReturn;
    return {go, go && alert.suppressionButtonChecked()};
}

bool askAccessDialog(const URL& folder) {
    platform::Alert alert;
    alert.setAlertStyle(platform::AlertStyle::warning);
    alert.setMessageText(pavane::localizedQString("accessView_no_access"));
    alert.setInformativeText(QString::fromStdString(folder.path()));
    alert.addButton(pavane::localizedQString("accessView_grant_access"));
    alert.setCancelButton(alert.addButton(pavane::localizedQString("other_cancel")));
    return alert.runModal() == platform::Alert::firstButtonReturn;
}

// Trailing slashes go first, or the last component would come out empty: "/a/b/" becomes "/a/b"
// and gives "/a". A path such as "/a", or one without a slash, gives "/".
URL parentFolder(const URL& url) {
    std::string path = url.path();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.find_last_of('/');
    return URL::fileURLWithPath(slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash), true);
}

// Declared ahead because recycle, finishRecycle and askAccessAndRetry call one another in a
// circle.
void recycle(std::vector<URL> urls, bool mayAskForAccess, std::function<void()> completion,
             std::shared_ptr<MoveToBinServices> services);

// The alert naming the folder; on Grant the grant panel, then one more try, which can only end in
// the banner. Cancel ends the operation silently.
void askAccessAndRetry(std::vector<URL> urls, const URL& folder, std::function<void()> completion,
                       const std::shared_ptr<MoveToBinServices>& services) {
    // The completion is dropped on this path, so a caller cannot count on it to learn that the
    // operation ended.
    if (urls.empty() || !services->askAccess(folder)) return;
    if (services->grantAccess) services->grantAccess(folder);
    // Passing false bounds the circle: a second permission failure can no longer reach the
    // question.
    recycle(std::move(urls), false, std::move(completion), services);
}

void finishRecycle(const std::vector<URL>& urls, const platform::Trash::BatchResult& result, bool mayAskForAccess,
                   std::function<void()> completion, const std::shared_ptr<MoveToBinServices>& services) {
    std::vector<std::string> gone;
    for (const auto& [path, where] : result.trashed) gone.push_back(path);
    // Runs once per round. A retry carries only the items that failed, so an item trashed in the
    // first round is not announced again in the second.
    if (!gone.empty()) {
        logDelete("  ✅ Delete successful (recycled " + std::to_string(gone.size()) + " items)");
        services->log->log("delete", std::to_string(gone.size()) + " item(s)");
        if (services->playTrashSound) services->playTrashSound();
        services->sendDeleted(LBSignal::Recents::Deleted{gone});
    }
    if (result.failed.empty()) {
        if (completion) completion();
        return;
    }
    // The first failure alone decides whether access is asked for and which folder is named, but
    // every failed item joins the retry.
    const platform::Error& first = result.failed[0].second;
    logDelete("  ❌ Delete failed: " + first.localizedDescription());
    const URL firstURL = URL::fileURLWithPath(result.failed[0].first, false);
    const URL folder = services->watchedFolder ? services->watchedFolder(firstURL) : parentFolder(firstURL);
    // Only reading can be granted here; an unwritable but readable folder stays an error.
    const bool unreadable = ::access(folder.path().c_str(), R_OK) != 0;
    if (mayAskForAccess && isPermissionError(first) && unreadable && services->askAccess) {
        std::vector<URL> rest;
        for (const auto& [path, error] : result.failed) rest.push_back(URL::fileURLWithPath(path, false));
        askAccessAndRetry(std::move(rest), folder, std::move(completion), services);
        return;
    }
    std::string names;
    for (const auto& [path, error] : result.failed) {
        if (!names.empty()) names += ", ";
        names += URL::fileURLWithPath(path, false).lastPathComponent();
    }
    // A lone failure is passed on unchanged. Several are merged under the first one's domain and
    // code, with a text like "2 items could not be moved to the trash (a.txt, b.txt): " followed
    // by the first description.
    platform::Error error = result.failed.size() == 1
                                ? first
                                : platform::Error(first.domain(), first.code(),
                                                  std::to_string(result.failed.size()) + " items could not be moved to the trash (" +
                                                      names + "): " + first.localizedDescription());
    services->sendError(LBSignal::ErrorPush{error, std::nullopt, std::nullopt});
    (void)urls;
}

void recycle(std::vector<URL> urls, bool mayAskForAccess, std::function<void()> completion,
             std::shared_ptr<MoveToBinServices> services) {
    // Everything is captured by value, since the caller's frame is gone by the time this runs; the
    // shared pointer keeps the services alive across both queue hops.
    platform::DispatchQueue::global(platform::QoS::userInitiated)->async([urls, mayAskForAccess, completion, services] {
        std::vector<std::string> paths;
        for (const auto& url : urls) paths.push_back(url.path());
        auto result = services->trash(paths);
        // Back to the main queue before any callback other than trash runs, because finishRecycle
        // may open an alert and sends the signals.
        platform::DispatchQueue::main()->async([urls, result, mayAskForAccess, completion, services] {
            finishRecycle(urls, result, mayAskForAccess, completion, services);
        });
    });
}

}  // namespace

std::optional<URL> trashSoundFile() {
    std::vector<std::string> roots;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored and the HOME default is used in its place, as when the
    // variable is unset.
    if (dataHome && *dataHome == '/') roots.emplace_back(dataHome);
    else if (const char* home = std::getenv("HOME"); home && *home) roots.push_back(std::string(home) + "/.local/share");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string_view list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const std::string_view entry = list.substr(0, colon);
        // Empty and relative entries are skipped: "/a::b:/c" adds "/a" and "/c" only.
        if (entry.starts_with("/")) roots.emplace_back(entry);
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    // Folder order outranks file type: a .wav in an earlier root wins over an .oga in a later one.
    for (const auto& root : roots)
        for (const char* ext : {".oga", ".ogg", ".wav"}) {
            const std::string path = root + "/sounds/freedesktop/stereo/trash-empty" + ext;
            if (::access(path.c_str(), R_OK) == 0) return URL::fileURLWithPath(path, false);
        }
    return std::nullopt;
}

void playTrashSound() {
    const auto file = trashSoundFile();
    if (!file) return;
    // One player at a time, kept until the next sound: it plays on after this returns.
    static std::unique_ptr<platform::AudioPlayer> player;
    auto made = platform::AudioPlayer::make(*file);
    if (!made) return;
    // Replaced only once a new player exists, so a file that cannot be loaded leaves the earlier
    // sound alone.
    player = std::move(made.value());
    player->play();
}

bool isPermissionError(const platform::Error& error) {
    const int code = error.code();
    if (error.domain() == platform::ErrorDomain::cocoa && (code == 513 || code == 257)) return true;
    if (error.domain() == platform::ErrorDomain::posix && (code == EACCES || code == EPERM)) return true;
    // Follows the chain of wrapped errors, so an error of another domain that wraps a POSIX EACCES
    // counts as well.
    if (error.underlying()) return isPermissionError(*error.underlying());
    return false;
}

void moveToBin(const std::vector<URL>& urls, std::function<void()> completion, MoveToBinServices services) {
    if (urls.empty()) return;
    // Moved to the heap because the background work needs the services after this function has
    // returned.
    auto shared = std::make_shared<MoveToBinServices>(std::move(services));
    // grantAccess and watchedFolder get no default here, so code that uses them must test them
    // first.
    if (!shared->confirm) shared->confirm = confirmDialog;
    if (!shared->trash) shared->trash = [](const std::vector<std::string>& paths) { return platform::Trash::trashItems(paths); };
    if (!shared->askAccess) shared->askAccess = askAccessDialog;
    if (!shared->playTrashSound) shared->playTrashSound = playTrashSound;
    shared->log = shared->log ? shared->log : &DiagLog::shared();
    basalt::SignalsService* signals = shared->signals ? shared->signals : &basalt::Basalt::signals();
    if (!shared->sendDeleted) shared->sendDeleted = [signals](const LBSignal::Recents::Deleted& s) { signals->send(s); };
    if (!shared->sendError) shared->sendError = [signals](const LBSignal::ErrorPush& s) { signals->send(s); };

    const bool skip = shared->config && shared->config->skipDeleteConfirm.value();
    if (!skip) {
        // Runs synchronously on the calling thread, before anything is queued.
        auto [go, dontAsk] = shared->confirm(urls);
        if (!go) {
            logDelete("  ❌ User cancelled deletion");
            return;
        }
        // Stored before the trashing starts, so the choice holds even if the items then fail to
        // go.
        if (dontAsk && shared->config) shared->config->skipDeleteConfirm.setValue(true);
    }
    logDelete("  ✅ User confirmed deletion of " + std::to_string(urls.size()) + " item(s)");
    recycle(urls, true, std::move(completion), shared);
}

}  // namespace lumbra
