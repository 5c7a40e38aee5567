#include "app/onboarding/PreludeView.h"

#include "app/shell/AppDelegate.h"
#include "app/shell/Config.h"
#include "app/shell/MainWndController.h"
#include "app/shell/PanelCard.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Appearance.h"

#include <QPainter>

namespace lumbra {

PreludeView::PreludeView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PreludeView"));
    connect(&platform::Appearance::shared(), &platform::Appearance::colorSchemeChanged, this, [this] { update(); });
}

void PreludeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PanelCard::paint(painter, rect(), platform::Appearance::shared().isDark());
}

void PreludeView::finish() {
    Config::shared().preludePassed.setValue(true);
    AppDelegate* delegate = sharedAppDelegate();
    if (!delegate) return;
    if (delegate->preludeWndController) delegate->preludeWndController->close();
    delegate->mainWnddd().showMainWnd("finish()");
    platform::DispatchQueue::main()->async([] {
        if (AppDelegate* d = sharedAppDelegate()) d->preludeWndController.reset();
    });
}

}  // namespace lumbra
