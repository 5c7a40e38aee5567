#pragma once

// The tabs of the settings window, in the order they are declared.

namespace lumbra {

enum class PrefTab { viewTab, appearanceTab, shortcutsTab, ignoreListTab, watchListTab, supportTab };

}  // namespace lumbra
