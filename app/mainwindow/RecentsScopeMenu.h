#pragma once

// The time-scope menu: the four scopes (the current one checked), then a divider and the footer
// that states the look-back of the recents index in days and opens the settings on the General
// page. Choosing a scope sets the scope and then the kind all recents. The chevron of the filter
// bar and the all-recents group's context menu show it; it is built afresh at each opening, so the
// footer reads the stored days every time. Main thread.

#include "app/viewmodel/RecentsTimeScope.h"

#include <QString>

#include <functional>

class QMenu;

namespace lumbra {

class RecentsModel;
class Config;

class RecentsScopeMenu {
public:
    RecentsScopeMenu() = delete;

    // The localised titles of a scope: the menu's, and the all-recents button's.
    static QString fullTitle(RecentsTimeScope scope);
    static QString shortTitle(RecentsTimeScope scope);

    // The whole days a stored look-back shows: truncated towards zero into 30...150; NaN and
    // infinities (a hand-edited store) read as the default 150.
    static int lookBackDays(double stored);
    // The footer's text for the stored look-back.
    static QString footerTitle(double stored);

    // Fills `menu` (cleared first) for `model`; the footer reads `config` and runs
    // `openGeneralSettings` (the settings window on its General page when empty).
    static void fill(QMenu& menu, RecentsModel& model, Config& config,
                     std::function<void()> openGeneralSettings = nullptr);
};

}  // namespace lumbra
