#pragma once

// The main window's root view. The recents grid and its bars are not built yet, so the scene is
// the panel's empty card.

#include "app/mainwindow/PanelCardView.h"

namespace lumbra {

class MainWndViewModel;

class MainWndScene : public PanelCardView {
    Q_OBJECT
public:
    explicit MainWndScene(MainWndViewModel& model, QWidget* parent = nullptr);

    MainWndViewModel& model;
};

}  // namespace lumbra
