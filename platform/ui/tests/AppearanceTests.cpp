#include "platform/ui/Appearance.h"

#include "platform/reactive/Cancellable.h"

#include <QApplication>
#include <QDBusVariant>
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
