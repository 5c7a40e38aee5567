#include "app/onboarding/PreludeView.h"

#include "app/base/Config.h"
#include "app/mainwindow/PanelCard.h"

#include "platform/ui/Appearance.h"

#include <QPainter>

namespace lumbra {

PreludeView::PreludeView(Config& config, std::function<void()> finished, QWidget* parent)
    : QWidget(parent), config_(config), finished_(std::move(finished)) {
    setObjectName(QStringLiteral("PreludeView"));
    connect(&platform::Appearance::shared(), &platform::Appearance::colorSchemeChanged, this, [this] { update(); });
}

void PreludeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PanelCard::paint(painter, rect(), platform::Appearance::shared().isDark());
}

void PreludeView::finish() {
    config_.preludePassed.setValue(true);
    if (finished_) finished_();
}

}  // namespace lumbra
