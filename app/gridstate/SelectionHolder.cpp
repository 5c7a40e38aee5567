#include "app/grid/SelectionHolder.h"

namespace lumbra {

SelectionHolder& SelectionHolder::shared() {
    static auto* holder = new SelectionHolder();
    return *holder;
}

}  // namespace lumbra
