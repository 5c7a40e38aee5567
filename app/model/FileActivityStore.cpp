#include "app/model/FileActivityStore.h"

namespace lumbra {

FileActivityStore& FileActivityStore::shared() {
    static auto* store = new FileActivityStore();
    return *store;
}

void FileActivityStore::flush() {
    // No activity is recorded yet, so the store is never dirty and there is no file to write.
    dirty_ = false;
}

}  // namespace lumbra
