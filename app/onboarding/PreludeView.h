#pragma once

// The onboarding window's root view. Its pages are not built yet, so it is the window's empty card;
// finish() is what its last page will call.
//
// What happens after the onboarding (closing its window, showing the main window) belongs to whoever
// opened it: the view is handed that step and never reaches for the application delegate. Main thread.

#include "app/mainwindow/PanelCardView.h"

#include <functional>

namespace lumbra {

class Config;

class PreludeView : public PanelCardView {
    Q_OBJECT
public:
    // `finished` runs when the onboarding ends, after it is stored as passed.
    PreludeView(Config& config, std::function<void()> finished, QWidget* parent = nullptr);

    // Ends the onboarding: stores it as passed in the config and runs the step it was handed.
    void finish();

private:
    Config& config_;
    std::function<void()> finished_;
};

}  // namespace lumbra
