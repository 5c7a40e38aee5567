#include "app/mainwindow/MainWndScene.h"

#include "app/mainwindow/PanelCard.h"

#include "platform/ui/Appearance.h"

#include <QPainter>

namespace lumbra {

MainWndScene::MainWndScene(MainWndViewModel& model, QWidget* parent) : QWidget(parent), model(model) {
    setObjectName(QStringLiteral("MainWndScene"));
    connect(&platform::Appearance::shared(), &platform::Appearance::colorSchemeChanged, this, [this] { update(); });
}

void MainWndScene::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PanelCard::paint(painter, rect(), platform::Appearance::shared().isDark());
}

}  // namespace lumbra
