#pragma once

// The main window's scene: hosts the root view MainView, filling the panel, and the window's
// shortcuts (MainWndHotkeys), all on the models it is given: the frame's model, the recents model,
// the selection and the refresh gate of `services` (the shell gives its subsystems' ones) and the
// colour theme; the window hides through the services' hideMainWindow. The panel's background stays transparent; the view paints its own rounded block.
// Main thread; the models outlive the scene.

#include "app/mainwindow/RecentsWndView.h"

#include <QWidget>

#include <memory>

namespace lumbra {

class MainView;
class MainWndHotkeys;
class MainWndViewModel;
class ThemeViewModel;

class MainWndScene : public QWidget {
    Q_OBJECT
public:
    MainWndScene(MainWndViewModel& model, RecentsWndView::Services services, ThemeViewModel& theme,
                 QWidget* parent = nullptr);
    ~MainWndScene() override;

    MainWndViewModel& model;
    MainView* mainView() const { return mainView_; }

private:
    RecentsWndView::Services services_;
    MainView* mainView_ = nullptr;
    std::unique_ptr<MainWndHotkeys> hotkeys_;
};

}  // namespace lumbra
