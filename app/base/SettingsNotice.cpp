/*
 * Turns failed settings writes and load problems into a notice and an error signal. Both write
 * paths, at once and in the background, end in written(), which reports the first failure of a run
 * of failures and rearms on success. reportLoad() keeps its own flag, so load and write problems
 * do not silence each other.
 */
#include "app/base/SettingsNotice.h"

#include "app/base/LBSignal.h"
#include "app/base/Log.h"

#include "platform/basalt/Basalt.h"

namespace lumbra {

namespace {
SettingsNotice::TextLookup& installedTexts() {
    static auto* const texts = new SettingsNotice::TextLookup();
    return *texts;
}
}  // namespace

SettingsNotice& SettingsNotice::shared() {
    static SettingsNotice* const instance = new SettingsNotice();
    return *instance;
}

void SettingsNotice::installTexts(TextLookup texts) { installedTexts() = std::move(texts); }

SettingsNotice::SettingsNotice(basalt::SignalsService& signals, TextLookup texts)
    : signals_(signals), texts_(std::move(texts)) {}

// The instance's own lookup wins, then the installed one. With neither, key "k" and argument "/x"
// give "k /x".
std::string SettingsNotice::text(std::string_view key, const std::vector<std::string>& args) const {
    if (texts_) return texts_(key, args);
    if (const auto& installed = installedTexts()) return installed(key, args);
    std::string out(key);
    for (const auto& arg : args) out += " " + arg;
    return out;
}

void SettingsNotice::report(Notice n, const std::string& operation) {
    // The signal goes out before the notice is moved from. The error code is the kind plus one, so
    // writeFailed is 3.
    signals_.send(LBSignal::ErrorPush{
        platform::Error("Settings", static_cast<int>(n.kind) + 1, n.text), operation, n.keptCopy});
    notice.set(std::move(n));
}

bool SettingsNotice::commit(Config& config) {
    const bool ok = config.synchronize();
    written(ok, config.filePath());
    return ok;
}

void SettingsNotice::commitInBackground(Config& config) {
    // The path is taken now, and the weak pointer is checked before `this` is touched.
    config.synchronizeInBackground([this, alive = std::weak_ptr<bool>(alive_), path = config.filePath()](bool ok) {
        if (alive.lock()) written(ok, path);
    });
}

void SettingsNotice::written(bool ok, const std::string& filePath) {
    if (ok) {
        if (writeFailureReported_) {
            writeFailureReported_ = false;
            // Only a write failure's notice is cleared; a load notice shown meanwhile stays.
            if (notice.get() && notice.get()->kind == Kind::writeFailed) notice.set(std::nullopt);
        }
        return;
    }
    Log::ui().error("Settings: the change could not be written to %{public}s; it stays pending", filePath);
    if (!writeFailureReported_) {
        writeFailureReported_ = true;
        report(Notice{Kind::writeFailed, text("settings_notice_write_failed", {filePath}),
                      std::nullopt},
               "Save settings");
    }
}

void SettingsNotice::reportLoad(const Config& config) {
    if (loadReported_) return;
    const auto& load = config.loadReport();
    // An empty report leaves the flag unset, so a later call can still report.
    if (load.empty()) return;
    loadReported_ = true;
    if (load.corruptCopy) {
        report(Notice{Kind::damagedFile, text("settings_notice_damaged_file", {*load.corruptCopy}),
                      load.corruptCopy},
               "Load settings");
        return;
    }
    std::string keys;
    for (const auto& key : load.unreadableKeys) keys += (keys.empty() ? "" : ", ") + key;
    // Without a kept copy the text names the settings file itself, while the notice's keptCopy
    // stays empty.
    std::string copy = load.unreadableCopy.value_or(config.filePath());
    report(Notice{Kind::unreadableKeys, text("settings_notice_unreadable_keys", {keys, copy}),
                  load.unreadableCopy},
           "Load settings");
}

}  // namespace lumbra
