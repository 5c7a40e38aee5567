#pragma once

// The palette: the application's one test of light or dark, and its named colours.
//
//   QColor c = Oru::accentColor();             // evaluated afresh on every read
//   if (Oru::isLightAppearance()) ...
//   connect(&oruColors(), &Oru::changed, view, [view] { view->update(); });
//
// isLightAppearance() reads ThemeViewModel's colorTheme; with none set it asks the platform
// appearance (the desktop's cached scheme, or the application's own override). Colours of the
// table are sRGB values given as multiples of 1/256; "system" colours are roles of the palette
// of that scheme (accent: QPalette::Highlight).
//
// Oru::shared() (also oruColors()) subscribes, on the main executor, to Basalt's colour-theme
// signal and announces objectWillChange and changed() on each, so views that follow it repaint.
// Nothing is cached. Main thread only; made on first use, never freed.

#include "app/base/RelayContext.h"

#include "platform/basalt/ColorThemeDidChange.h"
#include "platform/futures/Channel.h"
#include "platform/reactive/Cancellable.h"
#include "platform/reactive/ObservableObject.h"
#include "platform/ui/Appearance.h"

#include <QColor>
#include <QObject>
#include <QPalette>

#include <optional>

class QWidget;

namespace basalt {
class SignalsService;
}

namespace lumbra {

class ThemeViewModel;

class Oru : public QObject, public RelayContext::Main, public platform::ObservableObject {
    Q_OBJECT
public:
    static Oru& shared();
    // A palette on another signals service (tests).
    explicit Oru(basalt::SignalsService& signals);

    static bool isLightAppearance();
    static platform::ColorScheme colorScheme() {
        return isLightAppearance() ? platform::ColorScheme::light : platform::ColorScheme::dark;
    }

    // ---- The named colours
    static QColor primaryTextColor();
    static QColor successColor();
    static QColor accentColor();
    static QColor systemAccentColor();
    static QColor contrastColor();
    static QColor inverseContrastColor();
    static QColor quaternaryTextColor();
    static QColor blueColor();
    static QColor whiteColor();
    static QColor secondaryTextColor();
    static QColor mutedColor();
    static QColor purpleColor();
    static QColor neutralColor();
    static QColor panelColor();

    // A colour of 8-bit-over-256 components: rgb256(248, 248, 242) is (0.96875, 0.96875, 0.9453125).
    static QColor rgb256(int r, int g, int b, double alpha = 1.0);

    // A whole widget palette for one scheme (window, text, buttons, highlight, placeholder...).
    static QPalette schemePalette(platform::ColorScheme scheme);
    // The palette of the scheme in effect (the theme's, else the desktop's).
    static QPalette currentPalette() { return schemePalette(colorScheme()); }
    // With a theme, gives `root` (and, through window propagation, the menus and popovers made as
    // its children) that scheme's palette; with none, returns it to the application palette.
    static void applyColorTheme(QWidget* root, std::optional<platform::ColorScheme> theme);

Q_SIGNALS:
    // After objectWillChange, on each colour-theme signal.
    void changed();

private:
    platform::Channel<basalt::Signal::ColorThemeDidChange> themeChanges_;
};

// The process-wide palette object (Oru::shared()).
inline Oru& oruColors() { return Oru::shared(); }

// Makes the theme the colour scheme of every window of the application, live: the appearance's
// mode follows the theme (none: the desktop's scheme), and through it the application's palette
// (the palettes of schemePalette). The shell calls it once at launch; the subscription lives with
// the cancellable.
platform::AnyCancellable followColorTheme(ThemeViewModel& theme, platform::Appearance& appearance);

// Sends Basalt's colour-theme signal whenever the desktop's own scheme changes (the application's
// override aside). The shell calls it once at launch; the connection lives with `appearance`.
QMetaObject::Connection announceColorThemeChanges(platform::Appearance& appearance);

}  // namespace lumbra
