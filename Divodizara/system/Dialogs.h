#pragma once

// Open and save panels in one call each. Each call builds its own panel, runs it modally on the
// calling thread (the main thread) and returns the choice, or nothing when the user cancels.
//
// Titles arrive already localised from the callers and are shown as given; the title is also the
// panel's message. The confirm button's text, when given, is shown unchanged.

#include "divodizara_export.h"
#include "platform/core/URL.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {
class OpenPanel;
class SavePanel;
}  // namespace platform

namespace divodizara {

enum class MacOsDlgSettings { canChooseDirs, canChooseFiles, showsHiddenFiles };
enum class MacOsSaveDlgSettings { showsHiddenFiles };

class DIVODIZARA_EXPORT MacOsDialogs {
public:
    MacOsDialogs() = delete;

    // One chosen item.
    static std::optional<platform::URL> open(const std::string& title, const std::set<MacOsDlgSettings>& conf,
                                             const std::optional<platform::URL>& startUrl = std::nullopt,
                                             const std::optional<std::string>& submitBtnText = std::nullopt);
    // Every chosen item, in the panel's order.
    static std::optional<std::vector<platform::URL>> openMany(const std::string& title,
                                                              const std::set<MacOsDlgSettings>& conf,
                                                              const std::optional<platform::URL>& startUrl = std::nullopt,
                                                              const std::optional<std::string>& submitBtnText = std::nullopt);
    // The place where the user wants to save.
    static std::optional<platform::URL> save(const std::string& title, const platform::URL& startDir,
                                             const std::string& fileName, const std::set<MacOsSaveDlgSettings>& conf);

    // The panels exactly as the operations above set them up, not yet run (for tests and for
    // callers that want to look at them first).
    static std::unique_ptr<platform::OpenPanel> makeOpenPanel(const std::string& title,
                                                              const std::set<MacOsDlgSettings>& conf,
                                                              const std::optional<platform::URL>& startUrl,
                                                              const std::optional<std::string>& submitBtnText,
                                                              bool allowsMultipleSelection);
    static std::unique_ptr<platform::SavePanel> makeSavePanel(const std::string& title, const platform::URL& startDir,
                                                              const std::string& fileName,
                                                              const std::set<MacOsSaveDlgSettings>& conf);
};

}  // namespace divodizara
