#pragma once

// A root view that is the window's card (PanelCard): it fills itself with the card and paints it
// again when the desktop switches between light and dark. The main window's scene and the
// onboarding's view are such views; their content goes on top. Light or dark is the appearance's it
// is given (the desktop's by default). Main thread.

#include "platform/ui/Appearance.h"

#include <QWidget>

namespace lumbra {

class PanelCardView : public QWidget {
    Q_OBJECT
public:
    explicit PanelCardView(QWidget* parent = nullptr, platform::Appearance& appearance = platform::Appearance::shared());

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    platform::Appearance& appearance_;
};

}  // namespace lumbra
