#include "app/mainwindow/MainWndScene.h"

#include "app/mainwindow/MainView.h"
#include "app/mainwindow/ThemeViewModel.h"
#include "app/viewmodel/MainViewModel.h"
#include "app/viewmodelui/MainWndHotkeys.h"

#include "Pavane/foundation/KeyboardReaction.h"

#include <QVBoxLayout>

namespace lumbra {

MainWndScene::MainWndScene(MainWndViewModel& model, QWidget* parent) : QWidget(parent), model(model) {
    setObjectName(QStringLiteral("MainWndScene"));
    setAttribute(Qt::WA_TranslucentBackground, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    mainView_ = new MainView(MainViewModel::shared(), ThemeViewModel::shared(), this);
    layout->addWidget(mainView_);
    // The window's shortcuts see every key before the views do.
    pavane::keyboardReaction2(this, [this](const platform::Event& event) {
        if (!hotkeys_) hotkeys_ = std::make_unique<MainWndHotkeys>(window(), this->model);
        return hotkeys_->hotkeys(event);
    });
}

MainWndScene::~MainWndScene() = default;

}  // namespace lumbra
