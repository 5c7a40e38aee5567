/*
 * Asks the desktop portal for one colour over D-Bus and turns its asynchronous answer into a
 * single outcome. begin() finds the portal's unique name, subscribes to the expected request path
 * and only then makes the call; the method reply may move the subscription to another path. The
 * answer arrives in onResponse(), and each ending goes through finish(), which finished_ lets act
 * once. owner_ and request_ together identify the subscription, so they must not change between
 * listen() and stopListening().
 */
#include "Pavane/controls/colour/PortalColorPick.h"

#include "platform/ui/DesktopPortal.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>

namespace pavane {

namespace {

const QString& kService = platform::portal::service;
const QString& kPath = platform::portal::path;
const QString kInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// The portal's colour: a (ddd) structure of sRGB channels from 0 to 1.
std::optional<QColor> colourOf(const QVariant& value) {
    if (!value.canConvert<QDBusArgument>()) return std::nullopt;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::StructureType) return std::nullopt;
    double channels[3] = {0, 0, 0};
    argument.beginStructure();
    for (double& c : channels) {
        // Checked before each read, so a structure of two doubles or of integers gives no colour
        // instead of leftover zeros.
        if (argument.atEnd() || argument.currentSignature() != QLatin1String("d")) return std::nullopt;
        argument >> c;
    }
    argument.endStructure();
    for (double& c : channels) {
        // Clamping would let NaN through and turn infinity into 1, so both are refused first; a
        // finite 1.2 becomes 1.
        if (!std::isfinite(c)) return std::nullopt;
        c = std::clamp(c, 0.0, 1.0);
    }
    return QColor::fromRgbF(float(channels[0]), float(channels[1]), float(channels[2]));
}

}  // namespace

std::unique_ptr<PortalColorPick> PortalColorPick::start(const QDBusConnection& bus, Done done) {
    std::unique_ptr<PortalColorPick> pick(new PortalColorPick(bus, std::move(done)));
    pick->begin();
    return pick;
}

PortalColorPick::PortalColorPick(const QDBusConnection& bus, Done done) : bus_(bus), done_(std::move(done)) {}

PortalColorPick::~PortalColorPick() {
    stopListening();
    // Given up before the answer: the desktop may close its picker.
    if (!finished_ && !request_.isEmpty() && !owner_.isEmpty())
        bus_.send(QDBusMessage::createMethodCall(owner_, request_, kRequestInterface, QStringLiteral("Close")));
}

void PortalColorPick::begin() {
    // The zero timer fires from the event loop, after start() has handed the pick to its caller.
    // With the pick as its context, destroying the pick first drops the report.
    auto failLater = [this](const QString& reason) {
        QPointer<PortalColorPick> self(this);
        QTimer::singleShot(0, this, [self, reason] {
            if (self) self->finish({Outcome::Kind::failed, {}, reason});
        });
    };
    if (!bus_.isConnected() || !bus_.interface()) return failLater(QStringLiteral("no session bus"));
    const QDBusReply<QString> owner = bus_.interface()->serviceOwner(kService);
    if (!owner.isValid() || owner.value().isEmpty()) return failLater(QStringLiteral("no desktop portal on the session bus"));
    // The unique name, not the well-known one, is kept because signals carry their sender's unique
    // name, which onResponse() compares with this.
    owner_ = owner.value();

    // The portal answers on a request object named after our unique name and the token; listen
    // there before calling, so an answer that overtakes the method reply is not lost.
    const QString sender = bus_.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString token = QStringLiteral("pavane_pick%1").arg(QRandomGenerator::global()->generate());
    // For a bus name of :1.42 the sender part is 1_42: the colon is cut off and dots are not
    // allowed in an object path.
    listen(kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token);

    QDBusMessage call = QDBusMessage::createMethodCall(owner_, kPath, kInterface, QStringLiteral("PickColor"));
    call << QString() << QVariantMap{{QStringLiteral("handle_token"), token}};
    // As a child of the pick the watcher dies with it, so the reply cannot reach a destroyed
    // object.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        // The Response may have come before this reply; listening again would then subscribe a
        // finished pick.
        if (finished_) return;
        const QDBusMessage reply = w->reply();
        if (reply.type() != QDBusMessage::ReplyMessage) {
            finish({Outcome::Kind::failed, {}, QStringLiteral("the desktop portal refused the colour pick: ") + reply.errorMessage()});
            return;
        }
        // Portals older than the predictable paths name another request object.
        const QVariant first = reply.arguments().value(0);
        const QString path = first.canConvert<QDBusObjectPath>() ? first.value<QDBusObjectPath>().path() : QString();
        if (!path.isEmpty() && path != request_) {
            // Must come before listen(), which overwrites request_: in the other order the old
            // path would stay subscribed.
            stopListening();
            listen(path);
        }
    });
}

void PortalColorPick::listen(const QString& path) {
    request_ = path;
    // Filtered by the portal's unique name: a signal another peer sends on that path never arrives.
    bus_.connect(owner_, request_, kRequestInterface, QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
}

void PortalColorPick::stopListening() {
    if (request_.isEmpty() || owner_.isEmpty()) return;
    bus_.disconnect(owner_, request_, kRequestInterface, QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
}

void PortalColorPick::onResponse(const QDBusMessage& message) {
    if (finished_ || message.service() != owner_ || message.path() != request_) return;
    const QList<QVariant> args = message.arguments();
    // A malformed answer is ignored and leaves the pick waiting.
    if (args.size() < 2) return;
    const uint code = args.at(0).toUInt();
    // Code 0 carries a result and 1 means the user cancelled; any other code, such as 2, is a
    // failure.
    if (code == 1) return finish({Outcome::Kind::cancelled, {}, {}});
    if (code != 0) return finish({Outcome::Kind::failed, {}, QStringLiteral("the desktop portal ended the colour pick (%1)").arg(code)});
    const QVariantMap results = qdbus_cast<QVariantMap>(args.at(1));
    const auto colour = colourOf(results.value(QStringLiteral("color")));
    if (!colour) return finish({Outcome::Kind::failed, {}, QStringLiteral("the desktop portal answered without a colour")});
    finish({Outcome::Kind::picked, *colour, {}});
}

void PortalColorPick::finish(Outcome outcome) {
    if (finished_) return;
    // Set before the handler runs, so a handler that destroys the pick sends no Close for an
    // answered request.
    finished_ = true;
    stopListening();
    // The handler is moved to a local first, and no member is touched after the call, since it may
    // destroy this pick.
    if (Done done = std::move(done_)) done(outcome);
}

}  // namespace pavane
