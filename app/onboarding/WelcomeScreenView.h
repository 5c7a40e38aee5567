#pragma once

// The onboarding's first page: the title with its accent part, a caption, the application's icon
// (the bundle's "AppIcon" picture, else the application's own icon) and a short subtitle. Main
// thread only.

#include <QWidget>

namespace lumbra {

class PreludeScreenChrome;

class WelcomeScreenView : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeScreenView(QWidget* parent = nullptr);

    PreludeScreenChrome* chrome() const { return chrome_; }
    // The icon the page shows: "AppIcon" among the resources, else the application's icon.
    static QPixmap iconPixmap(int height);

private:
    PreludeScreenChrome* chrome_;
};

}  // namespace lumbra
