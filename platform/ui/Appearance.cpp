#include "platform/ui/Appearance.h"

#include "platform/ui/DesktopPortal.h"
#include "platform/ui/UiLogger.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/reactive/CurrentValueSubject.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QStyle>
#include <QWidget>

namespace platform {

namespace {

const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");
const QString kContrastKey = QStringLiteral("contrast");
const QString kReducedMotionKey = QStringLiteral("reduced-motion");
const QString kGnomeInterfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString kEnableAnimationsKey = QStringLiteral("enable-animations");

// The portal wraps the value in one or two variants depending on its version.
QVariant unwrapped(QVariant value) {
    for (int depth = 0; depth < 3 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<unsigned> portalUInt(const QVariant& wrapped) {
    const QVariant value = unwrapped(wrapped);
    bool ok = false;
    const unsigned result = value.toUInt(&ok);
    return ok ? std::optional<unsigned>(result) : std::nullopt;
}

// Only a real Boolean: a text such as "false" would read as true through QVariant::toBool.
std::optional<bool> portalBool(const QVariant& wrapped) {
    const QVariant value = unwrapped(wrapped);
    if (value.metaType() != QMetaType::fromType<bool>()) return std::nullopt;
    return value.toBool();
}

}  // namespace

struct Appearance::Impl {
    CurrentValueSubject<ColorScheme> scheme{ColorScheme::light};
    CurrentValueSubject<bool> reduceMotion{false};
    CurrentValueSubject<bool> reduceTransparency{false};
    // setSchemePalettes: the light and dark palettes, the desktop's own palette, and whether a
    // palette change is ours.
    std::optional<QPalette> lightPalette, darkPalette, desktopPalette, appliedPalette;
    bool settingPalette = false;
};

Appearance& Appearance::shared() {
    static auto* appearance = new Appearance(true);  // never destroyed
    return *appearance;
}

Appearance::Appearance(bool listenToPortal, QObject* parent) : QObject(parent), impl_(std::make_unique<Impl>()) {
    impl_->scheme.send(colorScheme());
    if (qApp) qApp->installEventFilter(this);
    if (!listenToPortal) return;
    // Connecting to the session bus blocks its caller (without a bus address in the environment
    // the bus library first tries to start a bus), so it is made on a worker and the portal is
    // read from the main thread once it is there. The portal answers asynchronously in any case:
    // until it does, the palette decides.
    QPointer<Appearance> self(this);
    DispatchQueue::global(QoS::userInitiated)->async([self] {
        (void)QDBusConnection::sessionBus().isConnected();
        DispatchQueue::main()->async([self] {
            if (self) self->readPortal();
        });
    });
}

Appearance::~Appearance() {
    if (qApp) qApp->removeEventFilter(this);
}

std::optional<ColorScheme> Appearance::colorSchemeFromPortalValue(unsigned value) {
    switch (value) {
    case 1: return ColorScheme::dark;
    case 2: return ColorScheme::light;
    default: return std::nullopt;
    }
}

ColorScheme Appearance::colorSchemeFromPalette(const QPalette& palette) {
    return palette.color(QPalette::Active, QPalette::Window).lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
}

ColorScheme Appearance::systemColorScheme() const {
    if (portalScheme_) return *portalScheme_;
    return colorSchemeFromPalette(impl_->desktopPalette ? *impl_->desktopPalette : QGuiApplication::palette());
}

ColorScheme Appearance::colorScheme() const {
    switch (mode_) {
    case AppearanceMode::light: return ColorScheme::light;
    case AppearanceMode::dark: return ColorScheme::dark;
    case AppearanceMode::system: break;
    }
    return systemColorScheme();
}

void Appearance::setMode(AppearanceMode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    update();
}

void Appearance::setSchemePalettes(const QPalette& light, const QPalette& dark) {
    if (!impl_->desktopPalette) impl_->desktopPalette = QGuiApplication::palette();
    impl_->lightPalette = light;
    impl_->darkPalette = dark;
    update();
}

void Appearance::applySchemePalette() {
    if (!impl_->desktopPalette || !qApp) return;
    const ColorScheme scheme = colorScheme();
    const QPalette& wanted = colorSchemeFromPalette(*impl_->desktopPalette) == scheme ? *impl_->desktopPalette
                             : scheme == ColorScheme::dark                           ? *impl_->darkPalette
                                                                                     : *impl_->lightPalette;
    if (QGuiApplication::palette() == wanted) return;
    // The application's palette reaches every window, the ones open now included; a widget that
    // set colours of its own keeps those and takes the rest.
    impl_->settingPalette = true;
    impl_->appliedPalette = wanted;
    QApplication::setPalette(wanted);
    impl_->settingPalette = false;
    // A style sheet reads its palette(...) roles when its widget is polished, and gives the widgets
    // below it the colours of that moment. Once the new palette has reached the widgets (Qt posts
    // that ahead of this call), every widget a style sheet styles is polished again, so boxes,
    // lines and the text inside them take the new colours too.
    QMetaObject::invokeMethod(
        qApp,
        [] {
            for (QWidget* widget : QApplication::allWidgets()) {
                if (!widget->style()->inherits("QStyleSheetStyle")) continue;
                widget->style()->unpolish(widget);
                widget->style()->polish(widget);
                widget->update();
            }
        },
        Qt::QueuedConnection);
}

void Appearance::applyPortalValue(unsigned value) {
    portalScheme_ = colorSchemeFromPortalValue(value);
    update();
}

void Appearance::applyPortalSetting(const QString& nameSpace, const QString& key, const QVariant& value) {
    if (nameSpace == kAppearanceNamespace) {
        if (key == kColorSchemeKey) {
            if (auto v = portalUInt(value)) applyPortalValue(*v);
        } else if (key == kContrastKey) {
            if (auto v = portalUInt(value)) setReduceTransparency(*v == 1);
        } else if (key == kReducedMotionKey) {
            if (auto v = portalUInt(value)) {
                portalReducedMotion_ = *v == 1;
                updateReduceMotion();
            }
        }
    } else if (nameSpace == kGnomeInterfaceNamespace && key == kEnableAnimationsKey) {
        if (auto v = portalBool(value)) {
            desktopAnimations_ = *v;
            updateReduceMotion();
        }
    }
}

void Appearance::updateReduceMotion() {
    // The portal's own key, when it has one, wins over the desktop's animation switch.
    if (portalReducedMotion_) setReduceMotion(*portalReducedMotion_);
    else if (desktopAnimations_) setReduceMotion(!*desktopAnimations_);
}

void Appearance::update() {
    // The palette first, so whoever hears of the change finds it in place.
    applySchemePalette();
    const ColorScheme now = colorScheme();
    if (now == impl_->scheme.value()) return;
    impl_->scheme.send(now);
    Q_EMIT colorSchemeChanged(now);
}

bool Appearance::reduceMotion() const { return impl_->reduceMotion.value(); }

void Appearance::setReduceMotion(bool reduce) {
    if (reduce == reduceMotion()) return;
    impl_->reduceMotion.send(reduce);
    Q_EMIT reduceMotionChanged(reduce);
}

bool Appearance::reduceTransparency() const { return impl_->reduceTransparency.value(); }

void Appearance::setReduceTransparency(bool reduce) {
    if (reduce == reduceTransparency()) return;
    impl_->reduceTransparency.send(reduce);
    Q_EMIT reduceTransparencyChanged(reduce);
}

AnyPublisher<ColorScheme> Appearance::colorSchemePublisher() const { return impl_->scheme.eraseToAnyPublisher(); }
AnyPublisher<bool> Appearance::reduceMotionPublisher() const { return impl_->reduceMotion.eraseToAnyPublisher(); }
AnyPublisher<bool> Appearance::reduceTransparencyPublisher() const {
    return impl_->reduceTransparency.eraseToAnyPublisher();
}

bool Appearance::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && !impl_->settingPalette &&
        !(impl_->appliedPalette && QGuiApplication::palette() == *impl_->appliedPalette)) {
        // Not ours: the desktop's palette changed.
        if (impl_->desktopPalette) impl_->desktopPalette = QGuiApplication::palette();
        update();
    }
    return QObject::eventFilter(watched, event);
}

void Appearance::readPortal() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        uiLogger().info("No session bus: the colour scheme follows the palette");
        return;
    }
    bus.connect(portal::service, portal::path, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
    readPortalSetting(kAppearanceNamespace, kColorSchemeKey);
    readPortalSetting(kAppearanceNamespace, kContrastKey);
    readPortalSetting(kAppearanceNamespace, kReducedMotionKey);
    readPortalSetting(kGnomeInterfaceNamespace, kEnableAnimationsKey);
}

void Appearance::readPortalSetting(const QString& nameSpace, const QString& key) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage call = QDBusMessage::createMethodCall(portal::service, portal::path, kSettingsInterface,
                                                       QStringLiteral("Read"));
    call << nameSpace << key;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, nameSpace, key](QDBusPendingCallWatcher* w) {
        const QDBusMessage reply = w->reply();
        w->deleteLater();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            // A missing setting is ordinary (older portals, other desktops); only the colour
            // scheme's absence changes what decides.
            if (key == kColorSchemeKey) uiLogger().info("The desktop portal gave no colour scheme: the palette decides");
            return;
        }
        applyPortalSetting(nameSpace, key, reply.arguments().constFirst());
    });
}

void Appearance::onPortalSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
    applyPortalSetting(nameSpace, key, value.variant());
}

}  // namespace platform
