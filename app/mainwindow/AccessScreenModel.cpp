#include "app/mainwindow/AccessScreenView.h"

#include "app/viewmodel/AccessViewModel.h"

namespace lumbra {

AccessScreenModel AccessScreenModel::shared() {
    auto& access = AccessViewModel::shared();
    AccessScreenModel model;
    model.pickerRows = [&access] { return access.pickerRows(); };
    model.pickerEntitlementRow = [&access] { return access.pickerEntitlementRow(); };
    model.watchedPaths = [&access] { return access.watchedPaths.get(); };
    model.watchedPathsChanges = access.watchedPaths.publisher();
    model.requestAccess = [&access](const std::vector<platform::URL>& folders) { access.requestAccess(folders); };
    // Revoking takes the folders off the watch list, drops their stored grants, tells the
    // pipeline and checks access again.
    model.revokeAccess = [&access](const std::vector<platform::URL>& folders) { access.removeFromWatchList(folders); };
    return model;
}

}  // namespace lumbra
