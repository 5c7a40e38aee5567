#pragma once

// The settings window's Appearance page: the colour theme (three picture tiles: dark, light,
// system), where the application's icon lives (tray, taskbar, both) and the reduce-transparency
// switch. The outlines follow the stored values wherever they were written; a theme tile applies
// the theme through ThemeViewModel (also when it is already chosen, logged "appearance: <case>");
// an icon tile goes through the services' icon-location setter (TheApp's, which ignores the value
// in effect). The
// switch stores "reduceTransparency" (absent reads as on) and nothing else: the translucent windows
// follow that key at once, and the desktop's own option stays as the desktop set it. Every change is written to disk at once. The theme, the
// defaults store, the kit's Appearance and the notice come from the SettingsServices it is given
// (none: the process's). Main thread.

#include "app/base/AppIconLocation.h"
#include "app/base/Appearance.h"
#include "app/base/Config.h"
#include "app/settings/SettingsServices.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/reactive/Cancellable.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;

namespace platform {
class SwitchControl;
}

namespace lumbra {

// One picture tile: the named picture (71 × 45, a soft shadow, an accent outline while chosen) over
// its label; 0.9 opacity unless hovered; a click anywhere runs onClick. A layout never makes it
// narrower than its picture and label (its minimum is its size hint): short of room, the row's
// label wraps instead.
class ChooseItem : public QWidget {
public:
    ChooseItem(const QString& name, const QString& text, bool isChoosen, std::function<void()> onClick, QWidget* parent = nullptr);
    bool isChoosen() const { return choosen_; }
    void setChoosen(bool choosen);
    bool isHovering() const { return hovering_; }
    // Where the picture (the card) is drawn, in the tile's coordinates.
    QRectF cardRect() const;
    // The picture of a name in the application's resources (an SVG drawn at 2x); null when missing.
    static QPixmap picture(const QString& name, const QSize& size);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString name_, text_;
    bool choosen_;
    std::function<void()> onClick_;
    bool hovering_ = false;
};

class AppearanceTab : public QWidget {
public:
    explicit AppearanceTab(Config& config, QWidget* parent = nullptr);
    AppearanceTab(Config& config, SettingsServices services, QWidget* parent = nullptr);

    // The rows' labels: the theme's and the icon location's.
    QLabel* themeLabel() const { return themeLabel_; }
    QLabel* iconLocationLabel() const { return iconLocationLabel_; }
    const std::vector<ChooseItem*>& themeTiles() const { return themeTiles_; }
    const std::vector<ChooseItem*>& iconTiles() const { return iconTiles_; }
    platform::SwitchControl* transparencySwitch() const { return transparency_; }

    // "reduceTransparency" as the windows read it: true when absent or not a Boolean.
    static bool storedReduceTransparency(platform::UserDefaults& defaults = platform::UserDefaults::standard());

private:
    void showChoices();

    Config& config_;
    SettingsServices services_;
    QLabel* themeLabel_ = nullptr;
    QLabel* iconLocationLabel_ = nullptr;
    std::vector<ChooseItem*> themeTiles_;
    std::vector<ChooseItem*> iconTiles_;
    platform::SwitchControl* transparency_ = nullptr;
    std::vector<platform::AnyCancellable> watch_;
};

}  // namespace lumbra
