#pragma once

// The main window's scene: hosts the root view MainView, made with the shared MainViewModel and
// ThemeViewModel, filling the panel. The panel's background stays transparent; the view paints
// its own rounded block. Main thread.

#include <QWidget>

namespace lumbra {

class MainView;
class MainWndViewModel;

class MainWndScene : public QWidget {
    Q_OBJECT
public:
    explicit MainWndScene(MainWndViewModel& model, QWidget* parent = nullptr);

    MainWndViewModel& model;
    MainView* mainView() const { return mainView_; }

private:
    MainView* mainView_ = nullptr;
};

}  // namespace lumbra
