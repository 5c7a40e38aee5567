/*
 * Paints the window card across the whole widget. Light or dark is read from the appearance at
 * paint time, so a scheme change needs only an update().
 */
#include "app/mainwindow/PanelCardView.h"

#include "app/mainwindow/PanelCard.h"

#include "platform/ui/Appearance.h"

#include <QPainter>

namespace lumbra {

PanelCardView::PanelCardView(QWidget* parent, platform::Appearance& appearance)
    : QWidget(parent), appearance_(appearance) {
    connect(&appearance_, &platform::Appearance::colorSchemeChanged, this, [this] { update(); });
}

void PanelCardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PanelCard::paint(painter, rect(), appearance_.isDark());
}

}  // namespace lumbra
