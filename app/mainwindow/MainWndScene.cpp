/*
 * Hosts the main view in a transparent widget and routes the window's keys to MainWndHotkeys. The
 * handler object is made on the first key event and kept for the later ones.
 */
#include "app/mainwindow/MainWndScene.h"

#include "app/mainwindow/MainView.h"
#include "app/mainwindow/MainWndHotkeys.h"

#include "Pavane/foundation/KeyboardReaction.h"

#include <QVBoxLayout>

namespace lumbra {

MainWndScene::MainWndScene(MainWndViewModel& model, RecentsWndView::Services services, ThemeViewModel& theme,
                           QWidget* parent)
    : QWidget(parent), model(model), services_(services) {
    setObjectName(QStringLiteral("MainWndScene"));
    setAttribute(Qt::WA_TranslucentBackground, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    mainView_ = new MainView(services_, theme, this);
    layout->addWidget(mainView_);
    // The window's shortcuts see every key before the views do.
    pavane::keyboardReaction2(this, [this](const platform::Event& event) {
        // window() gives the top-level widget of the moment, which during construction may still
        // be the scene itself. Waiting for a key means the scene already sits in its panel.
        if (!hotkeys_) {
            // Services not set here, such as the undo stack, fall back to the shared ones.
            MainWndHotkeys::Services keys;
            keys.main = &services_.model;
            keys.recents = &services_.recents;
            keys.selection = &services_.selection;
            keys.hideMainWnd = services_.hideMainWindow;
            hotkeys_ = std::make_unique<MainWndHotkeys>(window(), this->model, std::move(keys));
        }
        return hotkeys_->hotkeys(event);
    });
}

// Defined here because the unique_ptr needs the complete MainWndHotkeys type to delete it.
MainWndScene::~MainWndScene() = default;

}  // namespace lumbra
