/*
 * Supplies the main window's colours and carries the chosen theme to the widgets. The colour
 * functions look up light or dark at each call and cache nothing, so a repaint is enough to follow
 * a change, and the shared object tells views when to do so. The free functions link the theme
 * model and the desktop's appearance: one passes the user's choice on, the other reports changes
 * of the desktop's scheme.
 */
#include "app/mainwindow/Oru.h"

#include "app/base/ThemeViewModel.h"

#include "platform/basalt/Basalt.h"

#include <QApplication>
#include <QWidget>

namespace lumbra {

// Created on first use and never deleted, so it is still valid for views that are torn down late
// at exit.
Oru& Oru::shared() {
    static auto* palette = new Oru(basalt::Basalt::signals());
    return *palette;
}

Oru::Oru(basalt::SignalsService& signals) : themeChanges_(signals.subscribeFor<basalt::Signal::ColorThemeDidChange>()) {
    // The payload is not read: the colours ask the appearance again when views repaint.
    themeChanges_.onUpdate(*this, [](Oru& self, const basalt::Signal::ColorThemeDidChange&) {
        // The same change goes out twice: for subscribers of the publisher and for views connected
        // through Qt.
        self.objectWillChange.send();
        Q_EMIT self.changed();
    });
}

// The user's theme wins over the desktop: dark chosen on a light desktop gives false. Only without
// a choice is the appearance asked.
bool Oru::isLightAppearance() {
    if (auto theme = ThemeViewModel::shared().colorTheme.get()) return *theme == platform::ColorScheme::light;
    return platform::Appearance::shared().colorScheme() == platform::ColorScheme::light;
}

// Divides by 256, not 255, so 248 becomes 0.96875 where QColor(248, ...) holds about 0.9725. Equal
// numbers here and in schemePalette() therefore give slightly different shades.
QColor Oru::rgb256(int r, int g, int b, double alpha) {
    return QColor::fromRgbF(static_cast<float>(r / 256.0), static_cast<float>(g / 256.0), static_cast<float>(b / 256.0),
                            static_cast<float>(alpha));
}

namespace {
// Reads the Active group whatever the window's state, so these colours don't change when the
// window loses activation.
QColor roleOf(QPalette::ColorRole role) { return Oru::currentPalette().color(QPalette::Active, role); }
}  // namespace

QColor Oru::primaryTextColor() { return isLightAppearance() ? roleOf(QPalette::Text) : rgb256(248, 248, 242); }
QColor Oru::successColor() { return rgb256(22, 124, 77); }
QColor Oru::accentColor() { return isLightAppearance() ? rgb256(18, 115, 230) : rgb256(255, 224, 120); }
QColor Oru::systemAccentColor() { return roleOf(QPalette::Highlight); }
QColor Oru::contrastColor() { return isLightAppearance() ? QColor(Qt::black) : QColor(Qt::white); }
QColor Oru::inverseContrastColor() { return isLightAppearance() ? QColor(Qt::white) : QColor(Qt::black); }
QColor Oru::quaternaryTextColor() {
    QColor c = roleOf(QPalette::WindowText);
    // Replaces the role's alpha rather than scaling it, so the result is 10 percent opaque
    // whatever the palette held.
    c.setAlphaF(0.1f);
    return c;
}
QColor Oru::blueColor() { return rgb256(0, 88, 207); }
QColor Oru::whiteColor() { return QColor(Qt::white); }
// The reverse of primaryTextColor(): here the light shade is fixed and the dark one comes from the
// palette, so a palette change affects just one scheme of each.
QColor Oru::secondaryTextColor() {
    return isLightAppearance() ? rgb256(87, 87, 80) : roleOf(QPalette::PlaceholderText);
}
QColor Oru::mutedColor() { return isLightAppearance() ? rgb256(0, 100, 225) : rgb256(65, 132, 233); }
QColor Oru::purpleColor() { return rgb256(128, 100, 201); }
QColor Oru::neutralColor() { return isLightAppearance() ? rgb256(229, 229, 228) : rgb256(41, 40, 39); }
QColor Oru::panelColor() { return isLightAppearance() ? rgb256(223, 223, 222) : rgb256(59, 58, 58); }

// Builds the palette from fixed colours, independent of the scheme in force, so both schemes can
// be made at any time. Roles not set here keep what a default QPalette holds.
QPalette Oru::schemePalette(platform::ColorScheme scheme) {
    const bool dark = scheme == platform::ColorScheme::dark;
    QPalette p;
    const QColor window = dark ? QColor(34, 33, 44) : QColor(248, 248, 242);
    const QColor base = dark ? QColor(28, 28, 34) : QColor(255, 255, 255);
    const QColor text = dark ? QColor(245, 245, 245) : QColor(29, 29, 31);
    // The fourth number is alpha out of 255: 140 is about 55 percent white and 128 about half
    // black, so placeholder text takes on some of its background.
    const QColor secondary = dark ? QColor(255, 255, 255, 140) : QColor(0, 0, 0, 128);
    const QColor button = dark ? QColor(58, 58, 66) : QColor(236, 236, 236);
    const QColor highlight = dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
    // Active and Inactive get equal colours, so the panel looks the same when another window is in
    // front.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, dark ? QColor(38, 38, 46) : QColor(244, 244, 246));
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::Highlight, highlight);
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::PlaceholderText, secondary);
        p.setColor(group, QPalette::ToolTipBase, base);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Link, highlight);
        p.setColor(group, QPalette::Mid, dark ? QColor(80, 80, 88) : QColor(190, 190, 194));
        // Lines and frame borders (the settings' boxes and dividers draw with it).
        p.setColor(group, QPalette::Midlight, dark ? QColor(70, 70, 78) : QColor(222, 222, 226));
        p.setColor(group, QPalette::Light, dark ? QColor(90, 90, 98) : QColor(255, 255, 255));
        p.setColor(group, QPalette::Dark, dark ? QColor(20, 20, 24) : QColor(160, 160, 164));
    }
    // Disabled text is the normal text colour at 35 percent opacity, which fades it in either
    // scheme without a colour of its own.
    QColor disabled = text;
    disabled.setAlphaF(0.35f);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) p.setColor(QPalette::Disabled, role, disabled);
    p.setColor(QPalette::Disabled, QPalette::Window, window);
    p.setColor(QPalette::Disabled, QPalette::Base, base);
    p.setColor(QPalette::Disabled, QPalette::Button, button);
    return p;
}

void Oru::applyColorTheme(QWidget* root, std::optional<platform::ColorScheme> theme) {
    if (!root) return;
    // Menus and popovers made as children of the panel are windows of their own; window
    // propagation lets them take the panel's palette too.
    root->setAttribute(Qt::WA_WindowPropagation, true);
    if (theme) {
        root->setPalette(schemePalette(*theme));
    } else {
        // The application's palette replaces the colours of an earlier theme. The attribute is
        // cleared afterwards, because setPalette() can set it, so that the widget no longer counts
        // as having a palette of its own.
        root->setPalette(QApplication::palette());
        root->setAttribute(Qt::WA_SetPalette, false);
    }
}

// The palettes are handed over before the subscription, so they are in place by the first
// setMode(). The caller keeps the returned handle for as long as the theme should be followed, and
// the appearance must outlive it because the handler holds a reference.
platform::AnyCancellable followColorTheme(ThemeViewModel& theme, platform::Appearance& appearance) {
    appearance.setSchemePalettes(Oru::schemePalette(platform::ColorScheme::light), Oru::schemePalette(platform::ColorScheme::dark));
    return theme.colorTheme.publisher().sink([&appearance](const std::optional<platform::ColorScheme>& chosen) {
        if (!chosen)
            appearance.setMode(platform::AppearanceMode::system);
        else
            appearance.setMode(*chosen == platform::ColorScheme::dark ? platform::AppearanceMode::dark : platform::AppearanceMode::light);
    });
}

QMetaObject::Connection announceColorThemeChanges(platform::Appearance& appearance) {
    // Shared ownership lets the last seen scheme live as long as the connection's handler, beyond
    // this call.
    auto last = std::make_shared<platform::ColorScheme>(appearance.systemColorScheme());
    return QObject::connect(&appearance, &platform::Appearance::colorSchemeChanged, &appearance,
                            [&appearance, last](platform::ColorScheme) {
                                const auto now = appearance.systemColorScheme();
                                // The signal's argument is ignored and the desktop's own scheme
                                // compared instead. If light was last seen and is still in force,
                                // nothing is announced; a switch to dark is stored and announced
                                // once, with true.
                                if (now == *last) return;
                                *last = now;
                                basalt::Basalt::colorThemeDidChange(now == platform::ColorScheme::dark);
                            });
}

}  // namespace lumbra
