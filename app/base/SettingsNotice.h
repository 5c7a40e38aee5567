#pragma once

// What the user must know about the settings file, and the one place settings commands write it.
//
// - commit(config): every settings command ends with it. It writes the store's file at once
//   (Config::synchronize: atomic, 0600), so a crash right after a command loses nothing. A failed
//   write stays pending (the next write takes it along) and is reported. commitInBackground does
//   the same write on the store's queue, started at once, and reports a failure when it ends.
// - reportLoad(config): at launch, what the store found when it was made: the whole file kept aside
//   as damaged, or keys it cannot read (their copy kept as "defaults.json.unreadable-<time>").
// A problem is reported once (per kind and copy) as LBSignal::ErrorPush, for the main window's
// banner, and stays as `notice` for the notice atop the settings window, which names the kept copy
// and offers to reveal it. A successful write clears a write failure's notice; the load's notice
// stays for the run.
// The reports go to the signals service it is given (the shared instance: the process's). The
// texts come from the lookup it is given, else the one the user interface installs at start-up
// (installTexts: the interface language's tables); before that a text is its key followed by its
// arguments. The notice itself looks nothing up, so it needs no user interface.
// Main thread. The shared instance is made on first use and never freed.

#include "app/base/Config.h"

#include "platform/basalt/Basalt.h"

#include "platform/reactive/ObservableObject.h"
#include "platform/reactive/Published.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumbra {

class SettingsNotice : public platform::ObservableObject {
public:
    enum class Kind { unreadableKeys, damagedFile, writeFailed };
    struct Notice {
        Kind kind = Kind::unreadableKeys;
        std::string text;                     // in the interface language
        std::optional<std::string> keptCopy;  // the file to reveal, when there is one
        bool operator==(const Notice&) const = default;
    };

    // A text of the interface: the key's text with its "%@" placeholders filled in order.
    using TextLookup = std::function<std::string(std::string_view key, const std::vector<std::string>& args)>;

    static SettingsNotice& shared();
    // The lookup of every notice made without one of its own, from the next report on.
    static void installTexts(TextLookup texts);
    explicit SettingsNotice(basalt::SignalsService& signals = basalt::Basalt::signals(), TextLookup texts = {});

    // Writes the store now; false (reported) when the write failed.
    bool commit(Config& config);
    // The same write off the main thread, started at once (a drop on a long list page must not wait
    // for the disk); a failure is reported when the write ends.
    void commitInBackground(Config& config);
    void reportLoad(const Config& config);

    platform::Published<std::optional<Notice>> notice{this, std::nullopt};

private:
    std::string text(std::string_view key, const std::vector<std::string>& args) const;
    void report(Notice n, const std::string& operation);
    void written(bool ok, const std::string& filePath);
    // Lets a write that ends after this notice is gone report nowhere.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    basalt::SignalsService& signals_;
    TextLookup texts_;
    bool writeFailureReported_ = false;
    bool loadReported_ = false;
};

}  // namespace lumbra
