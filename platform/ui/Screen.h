#pragma once

// Screens in Qt's global top-left coordinates. frame() is a screen's whole geometry; visibleFrame()
// its available geometry, without the panels and docks of the desktop.

#include "platform_ui_export.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>

class QScreen;

namespace platform {

class PLATFORM_UI_EXPORT Screen {
public:
    // The screen of the active (key) window, else the primary screen; nullptr without screens.
    static QScreen* main();
    static QScreen* primary();
    static QList<QScreen*> screens();
    // The first screen whose frame contains the point; nullptr when none does.
    static QScreen* containing(const QPoint& globalPoint);
    // Empty rectangles for a null screen.
    static QRect frame(const QScreen* screen);
    static QRect visibleFrame(const QScreen* screen);
};

// Tells when the screen configuration changes: a screen added or removed, the primary screen
// changed, or a screen's geometry or available geometry changed (a panel moved, a resolution
// changed). Every change is reported on the main thread, once per Qt notification.
class PLATFORM_UI_EXPORT ScreenObserver : public QObject {
    Q_OBJECT
public:
    static ScreenObserver& shared();
    explicit ScreenObserver(QObject* parent = nullptr);

Q_SIGNALS:
    void screenParametersChanged();

private:
    void watch(QScreen* screen);
};

}  // namespace platform
