#include "platform/ui/StandardIcons.h"

#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QPalette>

#include <memory>

#include <optional>

// The theme's files are compiled into this library (resources/standard-icons, in two looks).
static void initStandardIconResources() { Q_INIT_RESOURCE(standard_icons); }

namespace platform {

namespace {

const QString kRoot = QStringLiteral(":/platform/icon-theme");

// The look follows the application's palette, which Qt's own widgets are drawn in (the desktop's
// colour-scheme preference may differ from it).
bool paletteIsDark() {
    return QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText).lightness() > 128;
}

class PaletteFollower : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
            StandardIcons::setDark(paletteIsDark());
        return false;
    }
};

struct State {
    std::optional<StandardIcons::DesktopTheme> desktop;
    std::unique_ptr<PaletteFollower> follower;
};
State& state() {
    static State s;
    return s;
}

QString themeName(bool dark) { return dark ? QStringLiteral("lumbra-dark") : QStringLiteral("lumbra-light"); }

StandardIcons::DesktopTheme qtSettings() {
    return {QIcon::themeName(), QIcon::fallbackThemeName(), QIcon::themeSearchPaths(), QIcon::fallbackSearchPaths()};
}

}  // namespace

void StandardIcons::install() {
    State& s = state();
    if (s.desktop) return;
    initStandardIconResources();
    s.desktop = qtSettings();
    // Only the resources are searched: no theme, fallback theme ("hicolor" included) or loose icon
    // of the desktop's is found by Qt from here on.
    QIcon::setThemeSearchPaths({kRoot});
    QIcon::setFallbackSearchPaths({});
    setDark(paletteIsDark());
    s.follower = std::make_unique<PaletteFollower>();
    QCoreApplication::instance()->installEventFilter(s.follower.get());
}

void StandardIcons::uninstall() {
    State& s = state();
    if (!s.desktop) return;
    s.follower.reset();
    QIcon::setThemeSearchPaths(s.desktop->searchPaths);
    QIcon::setFallbackSearchPaths(s.desktop->fallbackPaths);
    QIcon::setFallbackThemeName(s.desktop->fallbackTheme);
    QIcon::setThemeName(s.desktop->theme);
    s.desktop.reset();
}

bool StandardIcons::isInstalled() { return state().desktop.has_value(); }

void StandardIcons::setDark(bool dark) {
    if (!isInstalled() || QIcon::themeName() == themeName(dark)) return;
    // A new theme name makes every theme icon already made look itself up again.
    QIcon::setFallbackThemeName(themeName(dark));
    QIcon::setThemeName(themeName(dark));
}

StandardIcons::DesktopTheme StandardIcons::desktopTheme() {
    const State& s = state();
    return s.desktop ? *s.desktop : qtSettings();
}

QStringList StandardIcons::names() {
    initStandardIconResources();
    QStringList out;
    const QDir folder(kRoot + QStringLiteral("/lumbra-light/scalable"));
    for (const QString& file : folder.entryList({QStringLiteral("*.svg")})) out << file.chopped(4);
    return out;
}

}  // namespace platform
