#pragma once

// The signal payloads: small values the parts of the application send each other through the
// signals service (basalt::Basalt::signals()), and that LBBus publishes again. A receiver names
// the payload type it wants.

#include "app/base/LBCAction.h"
#include "app/base/PrefTab.h"
#include "app/base/SAct.h"
#include "app/base/ProgressStage.h"
#include "app/base/SharedList.h"

#include "platform/core/Date.h"
#include "platform/core/Error.h"
#include "platform/core/URL.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QKeyEvent;

namespace lumbra {

struct LBSignal {
    // Bring the settings window forward on a tab.
    struct OpenSettingsTab {
        PrefTab tab = PrefTab::viewTab;
    };

    struct Spotlight {
        // Reload the recent-files list.
        struct RebuildRecentsCache {};
        // Rebuild the recent-files index from scratch.
        struct ForceRebuildRecentsCache {};
        // Folders added to or removed from the watch list (a reset sends no URLs).
        struct WatchList {
            SAct action = SAct::add;
            std::vector<platform::URL> urls;
        };
        struct IgnoreFiles {
            SAct action = SAct::add;
            std::vector<platform::URL> urls;
        };
        struct IgnoreDirs {
            SAct action = SAct::add;
            std::vector<platform::URL> urls;
        };
        // Extensions, despite the field's name.
        struct IgnoreExt {
            SAct action = SAct::add;
            std::vector<std::string> urls;
        };
    };

    // The path lists are shared, never copied, on their way to every receiver (SharedList.h).
    struct Recents {
        // (old path, new path) of each renamed or moved item.
        struct Renamed {
            SharedList<std::pair<std::string, std::string>> paths;
        };
        struct Deleted {
            SharedList<std::string> paths;
        };
        // Items that appeared or changed, gathered over a short window.
        struct ModifiedAccumulated {
            SharedList<std::string> paths;
        };
        struct FsGrouped {
            std::string path;
        };
        // A command for the grid; with filterStrClean the receiver first empties the search text.
        struct Action {
            LBCAction action;
            bool filterStrClean = false;
        };
    };

    struct Volumes {
        struct Mounted {
            platform::URL url;
            platform::Date mountDate;
        };
        struct Unmounted {
            std::string path;
        };
    };

    struct Focus {
        // Move the keyboard focus to the search field and hand it the typed key (a copy of the
        // key event, so it outlives the event handler that sent it). The sender also fills in the
        // event's text ignoring modifiers, UTF-8, which is all the recents model reads of it: the
        // engine reads no key events.
        struct SearchField {
            std::shared_ptr<const QKeyEvent> event;
            std::string charactersIgnoringModifiers;
        };
    };

    struct MainWndShown {};
    struct SheetClose {};

    struct ProgressChange {
        ProgressStage stage;
    };

    // A failure of background work for the main window's error banner.
    struct ErrorPush {
        std::optional<platform::Error> err;
        std::optional<std::string> operation;
        std::optional<std::string> context;
    };
};

}  // namespace lumbra
