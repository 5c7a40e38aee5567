#pragma once

// The tabs of the settings window, in the order they are declared, and the pages of its
// ignore-list tab. supportTab has no toolbar item of its own: it shows the General page under the
// General title and item.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumbra {

enum class PrefTab { viewTab, appearanceTab, shortcutsTab, ignoreListTab, watchListTab, supportTab };

enum class IgnoreListSubTab { folders = 0, extensions = 1, files = 2 };

// The toolbar item's identifier ("lumbra.settings.tab.general").
std::string toolbarItemIdentifier(PrefTab tab);
// The key of the tab's title ("settings_tab_general"); the settings look it up.
std::string titleKey(PrefTab tab);
// The symbol of the tab's toolbar item ("gearshape").
std::string toolbarSymbol(PrefTab tab);
// The toolbar's item identifiers in toolbar order: general, appearance, locator, ignore, shortcuts.
const std::vector<std::string>& settingsTabItemIdentifiers();
// The tab a toolbar item selects; none for an identifier not in the toolbar.
std::optional<PrefTab> prefTabForToolbarItem(std::string_view identifier);

}  // namespace lumbra
