/*
 * Fills a menu with one entry per time scope and a footer stating the look-back in days. fill()
 * reads the current scope and the stored days once, as it builds, so a menu already filled does
 * not follow later changes. The entries write back to the model when triggered.
 */
#include "app/mainwindow/RecentsScopeMenu.h"

#include "app/base/Config.h"
#include "app/uicommon/PanelControl.h"
#include "app/viewmodel/RecentsModel.h"

#include "Pavane/foundation/Localization.h"

#include "platform/ui/SymbolIcons.h"

#include <QAction>
#include <QMenu>

#include <cmath>

namespace lumbra {

QString RecentsScopeMenu::fullTitle(RecentsTimeScope scope) {
    switch (scope) {
    case RecentsTimeScope::all: return pavane::localizedQString("main_window_filter_all");
    case RecentsTimeScope::h24: return pavane::localizedQString("main_window_recents_24h_full");
    case RecentsTimeScope::d7: return pavane::localizedQString("main_window_recents_7d_full");
    case RecentsTimeScope::d30: return pavane::localizedQString("main_window_recents_30d_full");
    }
    // Reached only by a value outside the four scopes, which gets an empty title.
    return {};
}

QString RecentsScopeMenu::shortTitle(RecentsTimeScope scope) {
    switch (scope) {
    case RecentsTimeScope::all: return pavane::localizedQString("main_window_filter_all");
    case RecentsTimeScope::h24: return pavane::localizedQString("main_window_recents_24h_short");
    case RecentsTimeScope::d7: return pavane::localizedQString("main_window_recents_7d_short");
    case RecentsTimeScope::d30: return pavane::localizedQString("main_window_recents_30d_short");
    }
    return {};
}

int RecentsScopeMenu::lookBackDays(double stored) {
    // Must come first: NaN fails both comparisons below and would reach the integer cast, which is
    // undefined for it. The clamps then keep the cast in range: 12 gives 30, 45.9 gives 45 and 400
    // gives 150.
    if (!std::isfinite(stored)) return 150;
    if (stored <= 30) return 30;
    if (stored >= 150) return 150;
    return static_cast<int>(std::trunc(stored));
}

QString RecentsScopeMenu::footerTitle(double stored) {
    return pavane::localizedQString("main_window_recents_timeline_footer", std::nullopt,
                                    {static_cast<long long>(lookBackDays(stored))});
}

void RecentsScopeMenu::fill(QMenu& menu, RecentsModel& model, Config& config, std::function<void()> openGeneralSettings) {
    // Clearing deletes the actions the menu owns, and their connections with them, so refilling
    // does not leave old handlers behind.
    menu.clear();
    const auto current = model.recentsTimeScope.get();
    for (auto scope : allRecentsTimeScopes) {
        QAction* action = menu.addAction(fullTitle(scope));
        action->setObjectName(QString::fromUtf8(rawValue(scope).data(), static_cast<int>(rawValue(scope).size())));
        // A checkmark only on the current scope; the others stay plain entries.
        action->setCheckable(scope == current);
        action->setChecked(scope == current);
        // The model is captured by reference and must outlive the menu's actions; the scope is
        // copied.
        QObject::connect(action, &QAction::triggered, &menu, [&model, scope] {
            model.recentsTimeScope.set(scope);
            model.fileFilterMode.set(FileFilterMode::allRecents);
        });
    }
    menu.addSeparator();
    QAction* footer = menu.addAction(footerTitle(config.spotlightDaysAnal.value()));
    footer->setObjectName(QStringLiteral("timelineFooter"));
    // With no callback given, the current panel opens the settings; if there is no panel either,
    // the click does nothing.
    QObject::connect(footer, &QAction::triggered, &menu, [open = std::move(openGeneralSettings)] {
        if (open)
            open();
        else
            if (PanelControl* panel = PanelControl::current()) panel->openSettings(PrefTab::viewTab);
    });
}

}  // namespace lumbra
