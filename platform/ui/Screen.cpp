/*
 * Answers questions about screens by asking Qt afresh on each call, and folds Qt's separate screen
 * signals into one screenParametersChanged. The observer follows the screens present when it is
 * made and takes on later ones through the same watch().
 */
#include "platform/ui/Screen.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace platform {

QScreen* Screen::main() {
    if (QWidget* active = QApplication::activeWindow())
        if (QScreen* s = active->screen()) return s;
    return primary();
}

QScreen* Screen::primary() { return QGuiApplication::primaryScreen(); }

QList<QScreen*> Screen::screens() { return QGuiApplication::screens(); }

// Right and bottom edges are exclusive: a 1920 wide screen at x 0 holds 0 to 1919. A point in a
// gap between screens gives nullptr.
QScreen* Screen::containing(const QPoint& globalPoint) {
    for (QScreen* s : QGuiApplication::screens())
        if (s->geometry().contains(globalPoint)) return s;
    return nullptr;
}

QRect Screen::frame(const QScreen* screen) { return screen ? screen->geometry() : QRect(); }

QRect Screen::visibleFrame(const QScreen* screen) { return screen ? screen->availableGeometry() : QRect(); }

ScreenObserver& ScreenObserver::shared() {
    static auto* observer = new ScreenObserver();  // never destroyed, like every shared object
    return *observer;
}

// Needs the application object: without it nothing is connected, and shared() keeps that one
// observer.
ScreenObserver::ScreenObserver(QObject* parent) : QObject(parent) {
    auto* app = qGuiApp;
    if (!app) return;
    for (QScreen* s : QGuiApplication::screens()) watch(s);
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* s) {
        watch(s);
        Q_EMIT screenParametersChanged();
    });
    connect(app, &QGuiApplication::screenRemoved, this, [this](QScreen*) { Q_EMIT screenParametersChanged(); });
    connect(app, &QGuiApplication::primaryScreenChanged, this, [this](QScreen*) { Q_EMIT screenParametersChanged(); });
}

// Qt drops both connections when the screen is destroyed, so removal needs no disconnect.
void ScreenObserver::watch(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, [this](const QRect&) { Q_EMIT screenParametersChanged(); });
    connect(screen, &QScreen::availableGeometryChanged, this,
            [this](const QRect&) { Q_EMIT screenParametersChanged(); });
}

}  // namespace platform
