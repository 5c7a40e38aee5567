#include "app/mainwindow/PanelCardView.h"

#include "app/mainwindow/PanelCard.h"

#include "platform/ui/Appearance.h"

#include <QPainter>

namespace lumbra {

PanelCardView::PanelCardView(QWidget* parent) : QWidget(parent) {
    connect(&platform::Appearance::shared(), &platform::Appearance::colorSchemeChanged, this, [this] { update(); });
}

void PanelCardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PanelCard::paint(painter, rect(), platform::Appearance::shared().isDark());
}

}  // namespace lumbra
