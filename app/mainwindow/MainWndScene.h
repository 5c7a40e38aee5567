#pragma once

// The main window's scene: hosts the root view MainView, made with the shared MainViewModel and
// ThemeViewModel, filling the panel. The panel's background stays transparent; the view paints
// its own rounded block. Main thread.

#include <QWidget>

#include <memory>

namespace lumbra {

class MainView;
class MainWndHotkeys;
class MainWndViewModel;

class MainWndScene : public QWidget {
    Q_OBJECT
public:
    explicit MainWndScene(MainWndViewModel& model, QWidget* parent = nullptr);
    ~MainWndScene() override;

    MainWndViewModel& model;
    MainView* mainView() const { return mainView_; }

private:
    MainView* mainView_ = nullptr;
    std::unique_ptr<MainWndHotkeys> hotkeys_;
};

}  // namespace lumbra
