#pragma once

// The application's icon in the system tray (QSystemTrayIcon). A left click runs the click handler;
// a right click opens the status menu, which the menu builder fills anew every time it opens (so it
// always shows the current language and state). A left click never opens the menu.
//
// Without an icon the tray cannot show anything, so a status item without one shows a symbol
// instead of disappearing.

#include "platform_ui_export.h"

#include <QIcon>
#include <QObject>
#include <QRect>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QSystemTrayIcon;

namespace platform {

class Menu;

class PLATFORM_UI_EXPORT StatusItem : public QObject {
    Q_OBJECT
public:
    explicit StatusItem(QObject* parent = nullptr);
    ~StatusItem() override;

    // Whether the desktop shows tray icons at all.
    static bool isSystemTrayAvailable();

    void setIcon(const QIcon& icon);
    // Loads the icon from an image file; false (and no icon) when it cannot be read.
    bool setIconFromFile(const QString& path);
    QIcon icon() const;

    void setToolTip(const QString& toolTip);
    QString toolTip() const;

    void setLeftClickHandler(std::function<void()> handler) { leftClick_ = std::move(handler); }
    // When a left click on any status item last arrived (before its handler ran); none before the
    // first. Performance logs time what a click causes from here.
    static std::optional<std::chrono::steady_clock::time_point> lastLeftClick();
    // Fills the (emptied) status menu just before it opens. Without a builder there is no menu.
    void setMenuBuilder(std::function<void(Menu&)> builder);

    void show();
    void hide();
    bool isVisible() const;

    // The icon's place on screen (global coordinates); empty when the tray does not tell.
    QRect geometry() const;

    QSystemTrayIcon* trayIcon() const { return tray_; }
    Menu* menu() const { return menu_; }

private:
    // `opening`: the menu is about to show, its symbols are drawn at once.
    void rebuildMenu(bool opening);

    QSystemTrayIcon* tray_ = nullptr;
    Menu* menu_ = nullptr;
    std::function<void()> leftClick_;
    std::function<void(Menu&)> buildMenu_;
    bool hasOwnIcon_ = false;
};

}  // namespace platform
