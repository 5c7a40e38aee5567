#include "platform/ui/Appearance.h"

#include "platform/reactive/Cancellable.h"

#include <QApplication>
#include <QDBusVariant>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QWidget>
#include <QPalette>

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

QPalette paletteWithWindow(const QColor& window) {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, window);
    return palette;
}

// Sets the application palette for one test and puts the old one back.
class ScopedPalette {
public:
    explicit ScopedPalette(const QColor& window) : saved_(QApplication::palette()) {
        QApplication::setPalette(paletteWithWindow(window));
    }
    void set(const QColor& window) { QApplication::setPalette(paletteWithWindow(window)); }
    ~ScopedPalette() { QApplication::setPalette(saved_); }

private:
    QPalette saved_;
};

TEST(AppearanceTests, PortalValuesAndPaletteLightness) {
    EXPECT_EQ(Appearance::colorSchemeFromPortalValue(0), std::nullopt);
    EXPECT_EQ(Appearance::colorSchemeFromPortalValue(1), ColorScheme::dark);
    EXPECT_EQ(Appearance::colorSchemeFromPortalValue(2), ColorScheme::light);
    EXPECT_EQ(Appearance::colorSchemeFromPortalValue(7), std::nullopt);

    EXPECT_EQ(Appearance::colorSchemeFromPalette(paletteWithWindow(QColor(0x20, 0x20, 0x20))), ColorScheme::dark);
    EXPECT_EQ(Appearance::colorSchemeFromPalette(paletteWithWindow(QColor(0xef, 0xef, 0xef))), ColorScheme::light);
    EXPECT_EQ(Appearance::colorSchemeFromPalette(paletteWithWindow(QColor(0x80, 0x80, 0x80))), ColorScheme::light);
}

TEST(AppearanceTests, PortalDecidesAndThePaletteStandsInWithoutIt) {
    ScopedPalette palette(QColor(0xf0, 0xf0, 0xf0));
    Appearance appearance(false);
    std::vector<ColorScheme> changes;
    QObject::connect(&appearance, &Appearance::colorSchemeChanged, [&](ColorScheme s) { changes.push_back(s); });
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::light);

    // No portal answer: the palette decides, and its changes are followed.
    palette.set(QColor(0x22, 0x22, 0x22));
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::dark);

    // The portal's preference wins over the palette; "no preference" hands back to it.
    appearance.applyPortalValue(2);
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::light);
    appearance.applyPortalValue(1);
    appearance.applyPortalValue(1);
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::dark);
    palette.set(QColor(0xf0, 0xf0, 0xf0));
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::dark);
    appearance.applyPortalValue(0);
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::light);

    EXPECT_EQ(changes, (std::vector<ColorScheme>{ColorScheme::dark, ColorScheme::light, ColorScheme::dark,
                                                 ColorScheme::light}));
}

// The portal's change signal as the session bus delivers it: the value in a variant, sometimes
// wrapped in a second one.
void portalSignals(Appearance& appearance, const QString& nameSpace, const QString& key, const QVariant& value) {
    ASSERT_TRUE(QMetaObject::invokeMethod(&appearance, "onPortalSettingChanged", Q_ARG(QString, nameSpace),
                                          Q_ARG(QString, key), Q_ARG(QDBusVariant, QDBusVariant(value))));
}

TEST(AppearanceTests, PortalChangeSignal) {
    ScopedPalette palette(QColor(0xf0, 0xf0, 0xf0));
    Appearance appearance(false);
    portalSignals(appearance, "org.freedesktop.appearance", "color-scheme", QVariant(1u));
    EXPECT_TRUE(appearance.isDark());
    portalSignals(appearance, "org.freedesktop.appearance", "color-scheme",
                  QVariant::fromValue(QDBusVariant(QVariant(2u))));
    EXPECT_FALSE(appearance.isDark());
    // Other settings and values that are no number change nothing.
    portalSignals(appearance, "org.freedesktop.appearance", "accent-color", QVariant(1u));
    portalSignals(appearance, "org.gnome.desktop.interface", "color-scheme", QVariant(1u));
    portalSignals(appearance, "org.freedesktop.appearance", "color-scheme", QVariant(QStringLiteral("dark")));
    EXPECT_FALSE(appearance.isDark());
}

TEST(AppearanceTests, TheApplicationsChoiceOverridesTheSystem) {
    ScopedPalette palette(QColor(0xf0, 0xf0, 0xf0));
    Appearance appearance(false);
    std::vector<ColorScheme> published;
    AnyCancellable subscription = appearance.colorSchemePublisher().sink([&](ColorScheme s) { published.push_back(s); });

    appearance.setMode(AppearanceMode::dark);
    EXPECT_TRUE(appearance.isDark());
    EXPECT_EQ(appearance.systemColorScheme(), ColorScheme::light);
    // A system change under an override changes nothing that is shown.
    appearance.applyPortalValue(2);
    appearance.setMode(AppearanceMode::light);
    EXPECT_FALSE(appearance.isDark());
    appearance.applyPortalValue(1);
    EXPECT_FALSE(appearance.isDark());
    appearance.setMode(AppearanceMode::system);
    EXPECT_TRUE(appearance.isDark());

    // The current value first, then each change once.
    EXPECT_EQ(published, (std::vector<ColorScheme>{ColorScheme::light, ColorScheme::dark, ColorScheme::light,
                                                   ColorScheme::dark}));
}

// Before, the scheme was only a value the views asked for: the panel drew itself dark, and every
// other window (settings, the onboarding, the release notes, About, each question) stayed on the
// desktop's light palette. The scheme in effect is now the application's palette, live.
TEST(AppearanceTests, TheSchemeInEffectIsEveryWindowsPaletteLive) {
    ScopedPalette desktop(QColor(0xf0, 0xf0, 0xf0));
    const QColor desktopWindow = QApplication::palette().color(QPalette::Window);
    const QColor lightWindow(0xf8, 0xf8, 0xf2), darkWindow(0x22, 0x21, 0x2c);
    QWidget open;  // a window already open when the scheme changes
    open.show();
    // What the window draws with once the palette's change has reached it (as the event loop brings it).
    const auto shown = [&] {
        QApplication::processEvents();
        return open.palette().color(QPalette::Window);
    };
    Appearance appearance(false);
    QPalette darkPalette = paletteWithWindow(darkWindow);
    darkPalette.setColor(QPalette::WindowText, Qt::white);
    const QColor desktopText = QApplication::palette().color(QPalette::WindowText);
    ASSERT_NE(desktopText, QColor(Qt::white));
    appearance.setSchemePalettes(paletteWithWindow(lightWindow), darkPalette);
    EXPECT_EQ(shown(), desktopWindow);  // the desktop's own light palette keeps its look

    appearance.setMode(AppearanceMode::dark);
    EXPECT_EQ(shown(), darkWindow);
    QMessageBox question;  // one asked after the switch
    EXPECT_EQ(question.palette().color(QPalette::Window), darkWindow);
    // A box drawn by a style sheet from the palette's roles takes the new colours too.
    QFrame box(&open);
    box.setObjectName(QStringLiteral("box"));
    box.setStyleSheet(QStringLiteral("QFrame#box { background: palette(window); border: none; }"));
    box.setGeometry(0, 0, 60, 60);
    box.show();
    const auto boxColour = [&] {
        QApplication::processEvents();
        return box.grab().toImage().pixelColor(5, 5);
    };
    QLabel inside(QStringLiteral("text"), &box);  // and the text inside it
    inside.setGeometry(0, 40, 60, 20);
    inside.show();
    QApplication::processEvents();
    EXPECT_EQ(boxColour(), darkWindow);
    appearance.setMode(AppearanceMode::light);
    EXPECT_EQ(boxColour(), desktopWindow);
    EXPECT_EQ(inside.palette().color(QPalette::WindowText), desktopText);
    appearance.setMode(AppearanceMode::dark);
    EXPECT_EQ(boxColour(), darkWindow);
    EXPECT_EQ(inside.palette().color(QPalette::WindowText), QColor(Qt::white));
    appearance.setMode(AppearanceMode::light);
    EXPECT_EQ(shown(), desktopWindow);
    appearance.setMode(AppearanceMode::dark);
    appearance.setMode(AppearanceMode::system);  // back with System
    EXPECT_EQ(shown(), desktopWindow);
    EXPECT_FALSE(appearance.isDark());

    // System follows the desktop's scheme: dark through the portal over a light palette gives the
    // dark palette; no preference gives the desktop's palette back.
    appearance.applyPortalValue(1);
    EXPECT_EQ(shown(), darkWindow);
    appearance.applyPortalValue(0);
    EXPECT_EQ(shown(), desktopWindow);
    // Without a portal the desktop's palette decides, never the one set here.
    desktop.set(QColor(0x30, 0x30, 0x30));
    EXPECT_TRUE(appearance.isDark());
    EXPECT_EQ(shown(), QColor(0x30, 0x30, 0x30));
    appearance.setMode(AppearanceMode::light);
    EXPECT_EQ(shown(), lightWindow);
    EXPECT_EQ(appearance.systemColorScheme(), ColorScheme::dark);
    appearance.setMode(AppearanceMode::system);
    EXPECT_EQ(shown(), QColor(0x30, 0x30, 0x30));
}

TEST(AppearanceTests, ReduceMotionAndTransparencyAreObservable) {
    Appearance appearance(false);
    std::vector<bool> motion;
    std::vector<bool> transparency;
    AnyCancellable a = appearance.reduceMotionPublisher().sink([&](bool v) { motion.push_back(v); });
    AnyCancellable b = appearance.reduceTransparencyPublisher().sink([&](bool v) { transparency.push_back(v); });
    appearance.setReduceMotion(true);
    appearance.setReduceMotion(true);
    appearance.setReduceTransparency(true);
    appearance.setReduceTransparency(false);
    EXPECT_TRUE(appearance.reduceMotion());
    EXPECT_FALSE(appearance.reduceTransparency());
    EXPECT_EQ(motion, (std::vector<bool>{false, true}));
    EXPECT_EQ(transparency, (std::vector<bool>{false, true, false}));
}

// The desktop's accessibility settings as the portal delivers them (its Read answers and its change
// signal both go through applyPortalSetting; the signal path is the slot the bus calls).
TEST(AppearanceTests, TheDesktopsContrastAndMotionSettingsAreFollowedLive) {
    Appearance appearance(false);
    std::vector<bool> motion;
    std::vector<bool> transparency;
    AnyCancellable a = appearance.reduceMotionPublisher().sink([&](bool v) { motion.push_back(v); });
    AnyCancellable b = appearance.reduceTransparencyPublisher().sink([&](bool v) { transparency.push_back(v); });
    const QString freedesktop = "org.freedesktop.appearance";
    const QString gnome = "org.gnome.desktop.interface";

    // High contrast is the system's reduce transparency; back to no preference ends it.
    appearance.applyPortalSetting(freedesktop, "contrast", QVariant::fromValue(QDBusVariant(QVariant(1u))));
    EXPECT_TRUE(appearance.reduceTransparency());
    portalSignals(appearance, freedesktop, "contrast", QVariant(0u));
    EXPECT_FALSE(appearance.reduceTransparency());

    // Without the portal's own key, GNOME's animation switch decides.
    appearance.applyPortalSetting(gnome, "enable-animations", QVariant(false));
    EXPECT_TRUE(appearance.reduceMotion());
    portalSignals(appearance, gnome, "enable-animations", QVariant(true));
    EXPECT_FALSE(appearance.reduceMotion());
    // The portal's "reduced-motion" wins over it, whichever answers first.
    portalSignals(appearance, freedesktop, "reduced-motion", QVariant(1u));
    EXPECT_TRUE(appearance.reduceMotion());
    portalSignals(appearance, gnome, "enable-animations", QVariant(false));
    portalSignals(appearance, gnome, "enable-animations", QVariant(true));
    EXPECT_TRUE(appearance.reduceMotion());
    portalSignals(appearance, freedesktop, "reduced-motion", QVariant(0u));
    EXPECT_FALSE(appearance.reduceMotion());

    // Values of the wrong type and neighbouring keys change nothing ("false" as text is no Boolean).
    struct Ignored {
        const char* nameSpace;
        const char* key;
        QVariant value;
    };
    for (const Ignored& c : {Ignored{"org.freedesktop.appearance", "contrast", QVariant(QStringLiteral("high"))},
                             Ignored{"org.freedesktop.appearance", "reduced-motion", QVariant(QStringLiteral("yes"))},
                             Ignored{"org.gnome.desktop.interface", "enable-animations", QVariant(QStringLiteral("false"))},
                             Ignored{"org.gnome.desktop.interface", "contrast", QVariant(1u)},
                             Ignored{"org.gnome.desktop.a11y.interface", "high-contrast", QVariant(true)}}) {
        appearance.applyPortalSetting(c.nameSpace, c.key, c.value);
        EXPECT_FALSE(appearance.reduceTransparency()) << c.nameSpace << " " << c.key;
        EXPECT_FALSE(appearance.reduceMotion()) << c.nameSpace << " " << c.key;
    }
    EXPECT_EQ(transparency, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(motion, (std::vector<bool>{false, true, false, true, false}));
}

}  // namespace
}  // namespace platform
