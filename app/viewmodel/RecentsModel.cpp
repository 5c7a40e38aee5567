#include "app/viewmodel/RecentsModel.h"

namespace lumbra {

namespace {
RecentsModel* g_model = nullptr;
}

RecentsModel& RecentsModel::shared() {
    if (!g_model) g_model = new RecentsModel();
    return *g_model;
}

bool RecentsModel::exists() { return g_model != nullptr; }

}  // namespace lumbra
