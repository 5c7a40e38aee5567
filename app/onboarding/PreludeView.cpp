#include "app/onboarding/PreludeView.h"

#include "app/base/Config.h"

namespace lumbra {

PreludeView::PreludeView(Config& config, std::function<void()> finished, QWidget* parent)
    : PanelCardView(parent), config_(config), finished_(std::move(finished)) {
    setObjectName(QStringLiteral("PreludeView"));
}

void PreludeView::finish() {
    config_.preludePassed.setValue(true);
    if (finished_) finished_();
}

}  // namespace lumbra
