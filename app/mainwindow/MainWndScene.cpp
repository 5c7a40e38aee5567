#include "app/mainwindow/MainWndScene.h"

namespace lumbra {

MainWndScene::MainWndScene(MainWndViewModel& model, QWidget* parent) : PanelCardView(parent), model(model) {
    setObjectName(QStringLiteral("MainWndScene"));
}

}  // namespace lumbra
