#include "app/grid/BatchUpdateController.h"

namespace lumbra {

BatchUpdateController& BatchUpdateController::shared() {
    static auto* controller = new BatchUpdateController();
    return *controller;
}

void BatchUpdateController::flush() {
    // No selection is frozen without the grid; the count lets callers see the burst ended.
    ++flushCount;
}

void BatchUpdateController::flushNow() {
    if (debounceWorkItem) {
        debounceWorkItem->cancel();
        debounceWorkItem.reset();
    }
    flush();
}

}  // namespace lumbra
