#include "app/mainwindow/MainView.h"

#include "app/base/MainWndMode.h"
#include "app/mainwindow/MainWndBlock.h"
#include "app/mainwindow/Oru.h"
#include "app/mainwindow/RecentsWndView.h"
#include "app/base/ThemeViewModel.h"
#include "app/viewmodel/MainViewModel.h"

#include "Pavane/foundation/KeyboardReaction.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/ui/EventMonitor.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace lumbra {

MainView::MainView(RecentsWndView::Services services, ThemeViewModel& themeVm, QWidget* parent)
    : QWidget(parent), model_(services.model), themeVm_(themeVm) {
    setObjectName(QStringLiteral("MainView"));
    setAttribute(Qt::WA_TranslucentBackground, true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    block_ = new MainWndBlock(this);
    auto* over = new QVBoxLayout(block_);
    over->setContentsMargins(0, 0, 0, 0);
    recents_ = new RecentsWndView(services, block_);
    over->addWidget(recents_);
    column->addWidget(block_);
    // As wide as the panel is, 1210 at most: a panel is never wider than its screen's available
    // area (platform::Window), and the grid shows the whole columns that fit.
    setMaximumWidth(panelWidth);

    bag_.insert(model_.wndDisplayMode.publisher().sink([this](const MainWndMode& mode) { applyMode(mode); }));
    bag_.insert(themeVm_.colorTheme.publisher().sink([this](const std::optional<platform::ColorScheme>& theme) {
        Oru::applyColorTheme(this, theme);
        update();
    }));

    pavane::keyboardReaction2(this, [this](const platform::Event& event) -> std::optional<platform::Event> {
        QWidget* active = QApplication::activeWindow();
        const bool panelActive = active && active == window();
        if (handleKey(event, panelActive) == platform::EventDisposition::swallow) return std::nullopt;
        return event;
    });
}

int MainView::blockHeight(MainWndMode mode) { return mode == MainWndMode::large ? 475 : 270; }

std::optional<MainWndMode> MainView::modeForKey(std::optional<std::uint16_t> keyCode, platform::KeyModifiers modifiers) {
    if (!keyCode) return std::nullopt;
    // Ctrl reads as command; exactly it among the four.
    if (modifiers != platform::KeyModifiers(platform::KeyModifier::command)) return std::nullopt;
    if (*keyCode == 18) return MainWndMode::compact;
    if (*keyCode == 19) return MainWndMode::large;
    return std::nullopt;
}

platform::EventDisposition MainView::handleKey(const platform::Event& event, bool panelActive) {
    if (!panelActive || event.type != platform::EventType::keyDown) return platform::EventDisposition::pass;
    const auto mode = modeForKey(event.keyCode, event.modifierFlags);
    if (!mode) return platform::EventDisposition::pass;
    model_.wndDisplayMode.set(*mode);
    return platform::EventDisposition::swallow;
}

int MainView::panelHeight(MainWndMode mode, int width) const {
    // A top bar in more than one line (a narrow panel) adds its lines, so the grid keeps its room.
    return blockHeight(mode) + std::max(0, recents_->topBarHeightForWidth(width) - RecentsWndView::topBarHeight);
}

void MainView::applyMode(MainWndMode mode) {
    mode_ = mode;
    requestPanelSize();
}

void MainView::requestPanelSize() {
    const int height = panelHeight(mode_, std::min(width(), int(panelWidth)));
    block_->setMaximumHeight(height);
    setMaximumHeight(height);
    // The panel follows, its top edge kept; the screen may give it less (see platform::Window).
    if (auto* panel = qobject_cast<platform::Window*>(window())) {
        panel->setContentSize(QSize(panelWidth, height));
        return;
    }
    // A view of no panel (yet) takes its size itself.
    resize(panelWidth, height);
    if (layout()) layout()->activate();
}

void MainView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Given another width (the panel fitted to its screen), the top bar may take another number
    // of lines.
    if (event->size().width() != event->oldSize().width()) requestPanelSize();
}

}  // namespace lumbra
