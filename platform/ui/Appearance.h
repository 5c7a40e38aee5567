#pragma once

// The application-wide appearance: light or dark, and the reduce-motion and reduce-transparency
// preferences, each readable now and observable (a publisher that gives the current value to a new
// subscriber, and a Qt signal).
//
// The system's colour scheme comes from the desktop portal (org.freedesktop.portal.Settings,
// "org.freedesktop.appearance" "color-scheme": 1 dark, 2 light, 0 no preference) read over the
// session bus (connected on a worker, so a slow bus never holds the main thread; the portal is read
// once it is there) and followed through its SettingChanged signal. Without a portal answer, or with no
// preference, the lightness of the palette's window colour decides (and palette changes are
// followed). The application's own choice (mode) overrides the system: system, light or dark.
//
// Reduce motion and reduce transparency follow the same portal, live: "reduced-motion" 1 of
// "org.freedesktop.appearance" reduces motion (0 does not); a portal without that key falls back to
// GNOME's "org.gnome.desktop.interface" "enable-animations" (false reduces motion); neither
// answering means no reduction. "contrast" 1 (the desktop's high contrast) is the system's reduce
// transparency. setReduceMotion/setReduceTransparency set the value until the desktop next changes
// that setting.

#include "platform_ui_export.h"
#include "platform/core/ColorScheme.h"
#include "platform/reactive/AnyPublisher.h"

#include <QObject>

#include <memory>
#include <optional>

class QDBusVariant;
class QPalette;
class QVariant;

namespace platform {

enum class AppearanceMode { system, light, dark };

class PLATFORM_UI_EXPORT Appearance : public QObject {
    Q_OBJECT
public:
    // The process-wide appearance, listening to the portal. Created on first use, never destroyed.
    static Appearance& shared();

    // `listenToPortal` false leaves the portal alone (the palette and applyPortalValue() decide).
    explicit Appearance(bool listenToPortal = true, QObject* parent = nullptr);
    ~Appearance() override;

    // The scheme in effect: the mode's when it is light or dark, else the system's.
    ColorScheme colorScheme() const;
    bool isDark() const { return colorScheme() == ColorScheme::dark; }
    ColorScheme systemColorScheme() const;

    AppearanceMode mode() const { return mode_; }
    void setMode(AppearanceMode mode);

    // Makes the scheme in effect the colour scheme of every window of the application, live: the
    // application's palette becomes the given palette of that scheme, except where the desktop's
    // own palette already is of that scheme (it is kept, with the desktop's look). From the first
    // call on, the system's scheme without a portal answer is read from the desktop's palette (as
    // it was before, and as the desktop changes it), never from the palette set here.
    void setSchemePalettes(const QPalette& light, const QPalette& dark);

    bool reduceMotion() const;
    void setReduceMotion(bool reduce);
    bool reduceTransparency() const;
    void setReduceTransparency(bool reduce);

    // Each emits the current value at once, then every change (not repeated values).
    AnyPublisher<ColorScheme> colorSchemePublisher() const;
    AnyPublisher<bool> reduceMotionPublisher() const;
    AnyPublisher<bool> reduceTransparencyPublisher() const;

    // A "color-scheme" value as the portal sends it (also what its change signal delivers).
    void applyPortalValue(unsigned value);
    // One setting as the portal's Read answer or its SettingChanged signal carries it (the value
    // possibly wrapped in D-Bus variants); settings other than the ones above are ignored, and so
    // are values of the wrong type.
    void applyPortalSetting(const QString& nameSpace, const QString& key, const QVariant& value);

    // 1 dark, 2 light; 0 (no preference) and unknown values give nothing.
    static std::optional<ColorScheme> colorSchemeFromPortalValue(unsigned value);
    // Dark when the window colour is darker than middle grey.
    static ColorScheme colorSchemeFromPalette(const QPalette& palette);

Q_SIGNALS:
    void colorSchemeChanged(platform::ColorScheme scheme);
    void reduceMotionChanged(bool reduce);
    void reduceTransparencyChanged(bool reduce);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void onPortalSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    void readPortal();
    void readPortalSetting(const QString& nameSpace, const QString& key);
    void update();
    void applySchemePalette();
    void updateReduceMotion();

    struct Impl;
    std::unique_ptr<Impl> impl_;
    AppearanceMode mode_ = AppearanceMode::system;
    std::optional<ColorScheme> portalScheme_;
    std::optional<bool> portalReducedMotion_;   // "reduced-motion", when the portal has it
    std::optional<bool> desktopAnimations_;     // GNOME's "enable-animations", the fallback
};

}  // namespace platform
