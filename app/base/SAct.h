#pragma once

namespace lumbra {

// What a list signal did to its list: items were added or removed.
enum class SAct { add, remove };

}  // namespace lumbra
