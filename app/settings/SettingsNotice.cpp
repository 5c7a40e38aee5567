/*
 * Turns the outcome of loading and writing the settings into one current notice and an error
 * signal. Direct and background commits both end in written(), which reports the first failure of
 * a run and withdraws that notice after a success. reportLoad() reports at most once until a test
 * resets it.
 */
#include "app/settings/SettingsNotice.h"

#include "app/base/LBSignal.h"
#include "app/base/Log.h"

#include "Pavane/foundation/Localization.h"
#include "platform/basalt/Basalt.h"

namespace lumbra {

SettingsNotice& SettingsNotice::shared() {
    // Allocated once and not deleted, so it can still be used while the process exits.
    static SettingsNotice* const instance = new SettingsNotice();
    return *instance;
}

SettingsNotice::SettingsNotice(basalt::SignalsService& signals) : signals_(signals) {}

void SettingsNotice::resetForTesting() {
    notice.set(std::nullopt);
    writeFailureReported_ = false;
    loadReported_ = false;
}

void SettingsNotice::report(Notice n, const std::string& operation) {
    // The signal goes first because it reads `n`, which is moved into the notice afterwards.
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
    config.synchronizeInBackground([this, alive = std::weak_ptr<bool>(alive_), path = config.filePath()](bool ok) {
        // The write may end after this object is gone, so `alive` is checked before `this` is
        // used.
        if (alive.lock()) written(ok, path);
    });
}

void SettingsNotice::written(bool ok, const std::string& filePath) {
    if (ok) {
        if (writeFailureReported_) {
            writeFailureReported_ = false;
            // A notice about loading stays up: a good write does not answer it.
            if (notice.get() && notice.get()->kind == Kind::writeFailed) notice.set(std::nullopt);
        }
        return;
    }
    Log::ui().error("Settings: the change could not be written to %{public}s; it stays pending", filePath);
    // Three failures in a row give three log lines but one notice; a success arms it again.
    if (!writeFailureReported_) {
        writeFailureReported_ = true;
        report(Notice{Kind::writeFailed, pavane::localized("settings_notice_write_failed", std::nullopt, {filePath}),
                      std::nullopt},
               "Save settings");
    }
}

void SettingsNotice::reportLoad(const Config& config) {
    if (loadReported_) return;
    const auto& load = config.loadReport();
    // An empty report leaves the flag down, so a later call can still report.
    if (load.empty()) return;
    loadReported_ = true;
    if (load.corruptCopy) {
        report(Notice{Kind::damagedFile, pavane::localized("settings_notice_damaged_file", std::nullopt, {*load.corruptCopy}),
                      load.corruptCopy},
               "Load settings");
        return;
    }
    std::string keys;
    for (const auto& key : load.unreadableKeys) keys += (keys.empty() ? "" : ", ") + key;
    // Without a copy the text names the settings file itself, while the notice's own copy field
    // stays empty.
    std::string copy = load.unreadableCopy.value_or(config.filePath());
    report(Notice{Kind::unreadableKeys, pavane::localized("settings_notice_unreadable_keys", std::nullopt, {keys, copy}),
                  load.unreadableCopy},
           "Load settings");
}

}  // namespace lumbra
