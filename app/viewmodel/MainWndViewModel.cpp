/*
 * Connects two event sources to the main window: a close signal empties the sheet, and a changed
 * list of unreadable folders is passed on to the access model's alerts.
 */
#include "app/viewmodel/MainWndViewModel.h"

#include "app/base/Config.h"
#include "app/base/LBSignal.h"
#include "app/viewmodel/AccessViewModel.h"

namespace lumbra {

MainWndViewModel::MainWndViewModel(platform::Window* window, AccessViewModel& access, Config& config)
    : nsWindow(window), access_(access), config_(config) {
    sinkOnMain(LBBus::typed<LBSignal::SheetClose>(), *this,
               [](MainWndViewModel& self, const LBSignal::SheetClose&) { self.dialog.set(nullptr); });
    sinkOnMain(access_.noAccessFolders.publisher().removeDuplicates(), *this,
               [](MainWndViewModel& self, const std::vector<platform::URL>& folders) { self.noAccessFoldersChanged(folders); });
}

void MainWndViewModel::noAccessFoldersChanged(const std::vector<platform::URL>& folders) {
    // The settings are read at each change, so a list turned away here is not kept and raises
    // nothing until a different one arrives.
    if (!config_.preludePassed.value() || folders.empty() || config_.accessPromptSuppressed.value()) return;
    access_.showNoAccessAlerts(folders);
}

}  // namespace lumbra
