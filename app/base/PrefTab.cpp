#include "app/base/PrefTab.h"

namespace lumbra {

namespace {

struct TabRow {
    PrefTab tab;
    const char* identifier;
    const char* titleKey;
    const char* symbol;
};

// supportTab shares the General row. The Shortcuts tab shows a keyboard: a PC keyboard has no
// Command key, and the key caps on that page name it "super" as Linux keyboards do.
constexpr TabRow tabRows[] = {
    {PrefTab::viewTab, "lumbra.settings.tab.general", "settings_tab_general", "gearshape"},
    {PrefTab::appearanceTab, "lumbra.settings.tab.appearance", "settings_tab_appearance", "circle.lefthalf.filled"},
    {PrefTab::shortcutsTab, "lumbra.settings.tab.shortcuts", "settings_tab_shortcuts", "keyboard"},
    {PrefTab::ignoreListTab, "lumbra.settings.tab.ignore", "settings_tab_ignore_list", "eye.slash"},
    {PrefTab::watchListTab, "lumbra.settings.tab.locator", "settings_tab_watch_list", "binoculars"},
};

const TabRow& rowOf(PrefTab tab) {
    if (tab == PrefTab::supportTab) tab = PrefTab::viewTab;
    for (const auto& row : tabRows)
        if (row.tab == tab) return row;
    return tabRows[0];
}

}  // namespace

std::string toolbarItemIdentifier(PrefTab tab) { return rowOf(tab).identifier; }
std::string titleKey(PrefTab tab) { return rowOf(tab).titleKey; }
std::string toolbarSymbol(PrefTab tab) { return rowOf(tab).symbol; }

const std::vector<std::string>& settingsTabItemIdentifiers() {
    static const std::vector<std::string> identifiers = {
        "lumbra.settings.tab.general", "lumbra.settings.tab.appearance", "lumbra.settings.tab.locator",
        "lumbra.settings.tab.ignore", "lumbra.settings.tab.shortcuts"};
    return identifiers;
}

std::optional<PrefTab> prefTabForToolbarItem(std::string_view identifier) {
    for (const auto& row : tabRows)
        if (identifier == row.identifier) return row.tab;
    return std::nullopt;
}

}  // namespace lumbra
