#pragma once

// A 202 x 126 picture that flips between two images of the main bundle's resources on every tick
// (the creators tick it once a second): name1 and name2 alternate without a cross-fade; with the
// animation off, or when the desktop asks for reduced motion, it stays on name2. A missing image
// draws nothing (logged once). Ticks come from a timer that runs while the view is shown; tick()
// is public so tests drive it. The reduced-motion option is read from the appearance it is given
// (the desktop's by default). Main thread.

#include "platform/ui/Appearance.h"

#include <QPixmap>
#include <QWidget>

class QTimer;

namespace lumbra {

class ImageSwitcherView : public QWidget {
    Q_OBJECT
public:
    ImageSwitcherView(QString name1, QString name2, bool animationEnabled, int tickMs = 1000, QWidget* parent = nullptr,
                      platform::Appearance& appearance = platform::Appearance::shared());

    void tick();
    bool flag() const { return flag_; }
    // The name shown now.
    const QString& shownName() const { return flag_ ? name1_ : name2_; }

    // An image of the main bundle's resources by name (".png", then ".svg"); null when missing,
    // logged once per name.
    static QPixmap bundleImage(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    platform::Appearance& appearance_;
    QString name1_, name2_;
    bool animationEnabled_;
    bool flag_ = false;
    QTimer* timer_;
};

}  // namespace lumbra
