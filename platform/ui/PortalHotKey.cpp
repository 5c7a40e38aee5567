/*
 * Registers global shortcuts through the desktop portal over D-Bus and reports their presses. A
 * blocking probe first checks that the portal offers the interface, and only then is a grabber
 * made. Grabs and ungrabs merely edit a wanted list; a queued sync compares it with the bound list
 * and, when they differ, opens a new session and binds the whole set in it. Each of these two
 * steps is a request whose outcome arrives later as a signal, so results of binding are logged
 * rather than returned to the caller. Refusals, closed sessions and a portal restart clear the
 * bound list but keep the wanted one.
 */
#include "platform/ui/PortalHotKey.h"

#include "platform/ui/DesktopPortal.h"
#include "platform/ui/UiLogger.h"

#include "platform/ui/GlobalHotKey.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QObject>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <vector>

namespace platform::portal_detail {

// One entry of the portal's a(sa{sv}) shortcut lists: an id and its properties.
struct Shortcut {
    QString id;
    QVariantMap properties;
};

// The fields must be written in the order of the D-Bus signature (sa{sv}), inside one structure;
// the reader below mirrors this. Qt calls both through the registration in registerTypes().
QDBusArgument& operator<<(QDBusArgument& argument, const Shortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Shortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

}  // namespace platform::portal_detail

// Lets a Shortcut travel inside a QVariant, which both the D-Bus type registration and the
// argument list of BindShortcuts rely on.
Q_DECLARE_METATYPE(platform::portal_detail::Shortcut)

namespace platform {

namespace {

using portal_detail::Shortcut;

const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Long enough for the bus to start the portal on demand, short enough not to stall start-up.
constexpr int kProbeTimeoutMs = 5000;

// The X names of the printable ASCII key symbols, from 0x20 (space) to 0x7e (asciitilde).
constexpr std::array<const char*, 0x7f - 0x20> kAsciiKeysymNames = {
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "apostrophe",
    "parenleft", "parenright", "asterisk", "plus", "comma", "minus", "period", "slash", "0", "1", "2",
    "3", "4", "5", "6", "7", "8", "9", "colon", "semicolon", "less", "equal", "greater", "question",
    "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S",
    "T", "U", "V", "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum",
    "underscore", "grave", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright",
    "asciitilde",
};

Error hotKeyError(int code, std::string message) { return Error(std::string(HotKeyError::domain), code, std::move(message)); }

// The portal wraps some values in variants; this unwraps them.
QVariant unwrapped(QVariant value) {
    // At most three layers are peeled, so a deeply nested value cannot prolong the loop. One that
    // is still wrapped afterwards fails the type tests in objectPathOf(), which then returns an
    // empty path.
    for (int depth = 0; depth < 3 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

// An object path given as an object path or, by older portals, as a string.
QString objectPathOf(const QVariant& value) {
    const QVariant v = unwrapped(value);
    if (v.metaType() == QMetaType::fromType<QDBusObjectPath>()) return v.value<QDBusObjectPath>().path();
    if (v.metaType() == QMetaType::fromType<QString>()) return v.toString();
    return {};
}

void registerTypes() {
    // The static initialiser runs once however many grabbers are made. It has to happen before the
    // first shortcut list is marshalled, so makePortalHotKeyGrabber() calls it before creating the
    // object.
    static const bool registered = [] {
        qDBusRegisterMetaType<Shortcut>();
        qDBusRegisterMetaType<QList<Shortcut>>();
        return true;
    }();
    (void)registered;
}

// Holds at most one session and one pending request at a time. The normal course is grab, queued
// sync, CreateSession, its Response, BindShortcuts, its Response, and then Activated signals.
// Everything after the grab runs from the event loop, so without one nothing is ever bound.
class PortalHotKeyGrabber final : public QObject, public HotKeyGrabber {
    Q_OBJECT

public:
    // `owner` is the unique bus name of the portal that answered the probe. For our own name,
    // ":1.42" becomes "1_42": the colon is dropped and dots, which object paths do not allow, turn
    // into underscores.
    PortalHotKeyGrabber(QDBusConnection bus, QString owner)
        : bus_(std::move(bus)),
          owner_(std::move(owner)),
          watcher_(portal::service, bus_, QDBusServiceWatcher::WatchForOwnerChange) {
        // The request and session paths the portal makes for us carry our unique name this way.
        sender_ = bus_.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
        connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, &PortalHotKeyGrabber::ownerChanged);
        // This subscription lasts as long as the grabber rather than one session, so onActivated()
        // has to compare the session path itself.
        bus_.connect(portal::service, portal::path, kInterface, QStringLiteral("Activated"), this, SLOT(onActivated(QDBusMessage)));
    }

    ~PortalHotKeyGrabber() override {
        bus_.disconnect(portal::service, portal::path, kInterface, QStringLiteral("Activated"), this, SLOT(onActivated(QDBusMessage)));
        // The pending request goes first, so no Response can start a new binding step; then the
        // session is closed and the desktop releases its shortcuts.
        abandonRequest();
        closeSession();
    }

    // Success means only that the portal can express the combination and that it is now wanted.
    // Whether the desktop grants it is known later and appears in the log. Grabbing the same pair
    // twice keeps one entry, so a single ungrab removes it.
    Result<void> grab(std::uint32_t keycode, std::uint16_t modifiers) override {
        auto binding = bindingFor(keycode, modifiers);
        if (binding.isFailure()) return Result<void>::failure(binding.error());
        if (std::find(wanted_.begin(), wanted_.end(), binding.value()) == wanted_.end()) {
            wanted_.push_back(binding.value());
            scheduleSync();
        }
        return Result<void>::success();
    }

    // The key code passed here is really the key symbol, because keycodeForKeysym() hands symbols
    // back unchanged. A pair that was not grabbed is ignored and causes no sync.
    void ungrab(std::uint32_t keycode, std::uint16_t modifiers) override {
        const auto it = std::find_if(wanted_.begin(), wanted_.end(),
                                     [&](const Binding& b) { return b.keysym == keycode && b.modifiers == modifiers; });
        if (it == wanted_.end()) return;
        wanted_.erase(it);
        scheduleSync();
    }

    // Returns 0 for a symbol without a portal name. It is tested without modifiers, since only the
    // key matters at this point.
    std::uint32_t keycodeForKeysym(std::uint32_t keysym) override {
        return portalShortcutTrigger(keysym, 0) ? keysym : 0;
    }

protected:
    bool hasPhysicalKeyCodes() const override { return false; }

private Q_SLOTS:
    void onResponse(const QDBusMessage& message) {
        // The path test drops answers to requests that were abandoned or replaced. With no request
        // pending the stored path is empty and matches no message.
        if (!fromPortal(message) || message.path() != request_.path) return;
        // A copy is needed because abandonRequest() resets request_, while the kind still decides
        // what happens below.
        const Request request = request_;
        // The portal has finished with a request once it has answered, so only the local listener
        // is removed and no Close is sent.
        abandonRequest(/*closeOnPortal=*/false);
        const QList<QVariant> args = message.arguments();
        // A message without arguments is treated as code 2, which takes the same path as a
        // refusal.
        const unsigned code = args.size() >= 1 ? unwrapped(args.at(0)).toUInt() : 2;
        const QVariantMap results = args.size() >= 2 ? qdbus_cast<QVariantMap>(unwrapped(args.at(1))) : QVariantMap();

        if (request.kind == RequestKind::createSession) {
            const QString session = results.contains(QStringLiteral("session_handle"))
                                        ? objectPathOf(results.value(QStringLiteral("session_handle")))
                                        : QString();
            if (code != 0 || session.isEmpty()) {
                uiLogger().error("The desktop refused a global shortcut session (%s)", {LogArg::pub(responseText(code))});
                giveUp();
                return;
            }
            // The session path must be stored and its Closed signal subscribed before binding, as
            // bindShortcuts() passes session_ to the portal.
            session_ = session;
            bus_.connect(portal::service, session_, kSessionInterface, QStringLiteral("Closed"), this, SLOT(onSessionClosed(QDBusMessage)));
            bindShortcuts();
            return;
        }

        if (code != 0) {
            uiLogger().error("The desktop did not bind the global shortcut %s (%s)",
                           {LogArg::pub(triggersText(bound_)), LogArg::pub(responseText(code))});
            giveUp();
            return;
        }
        // The desktop may have given a trigger of its own (or none): say which.
        QStringList given;
        const QVariant list = results.value(QStringLiteral("shortcuts"));
        // The list arrives as a still-encoded D-Bus argument. If it is missing or has another
        // form, the log shows empty brackets, but the binding still stands.
        if (list.canConvert<QDBusArgument>())
            for (const Shortcut& s : qdbus_cast<QList<Shortcut>>(list.value<QDBusArgument>()))
                given << s.id + QStringLiteral(": ") +
                             unwrapped(s.properties.value(QStringLiteral("trigger_description"))).toString();
        uiLogger().info("The desktop bound the global shortcut %s as [%s]",
                      {LogArg::pub(triggersText(bound_)), LogArg::pub(given.join(QStringLiteral(", ")).toStdString())});
    }

    // Activated carries the session path first and the shortcut id second. The id is looked up in
    // bound_, not wanted_, because the session knows only the set it was given, even while a
    // change is queued.
    void onActivated(const QDBusMessage& message) {
        if (!fromPortal(message) || session_.isEmpty()) return;
        const QList<QVariant> args = message.arguments();
        if (args.size() < 2 || objectPathOf(args.at(0)) != session_) return;
        const QString id = unwrapped(args.at(1)).toString();
        for (const Binding& binding : bound_) {
            if (binding.id == id) {
                pressed(binding.keysym, binding.modifiers);
                return;
            }
        }
    }

    void onSessionClosed(const QDBusMessage& message) {
        if (!fromPortal(message) || message.path() != session_) return;
        uiLogger().notice("The desktop closed the global shortcut session");
        // wanted_ is left alone, so a later grab or ungrab binds everything that is still wanted,
        // not just the changed entry.
        forgetSession();
        // Not bound again on its own (that would ask the user again); the next change binds anew.
        bound_.clear();
    }

private:
    struct Binding {
        std::uint32_t keysym = 0;
        std::uint16_t modifiers = 0;
        QString id;
        QString trigger;
        // The id and trigger are derived from these two values, so comparing them as well would
        // add nothing.
        bool operator==(const Binding& other) const { return keysym == other.keysym && modifiers == other.modifiers; }
    };

    enum class RequestKind { none, createSession, bindShortcuts };
    struct Request {
        RequestKind kind = RequestKind::none;
        QString path;
    };

    static Result<Binding> bindingFor(std::uint32_t keysym, std::uint16_t modifiers) {
        const std::optional<std::string> trigger = portalShortcutTrigger(keysym, modifiers);
        if (!trigger) {
            // Asking again without modifiers tells the two failures apart. Key symbol 0x100 fails
            // both times and gives unknownKey; 0x61 with an unsupported modifier bit fails only
            // the first time and gives failed.
            if (!portalShortcutTrigger(keysym, 0))
                return Result<Binding>::failure(hotKeyError(HotKeyError::unknownKey, "the desktop portal cannot name this key"));
            return Result<Binding>::failure(hotKeyError(HotKeyError::failed, "the desktop portal cannot express these modifier keys"));
        }
        Binding binding;
        binding.keysym = keysym;
        binding.modifiers = modifiers;
        binding.trigger = QString::fromStdString(*trigger);
        // For control and "a" the id is "hotkey-CTRL+a". It depends only on the combination, so it
        // stays the same from one session to the next.
        binding.id = QStringLiteral("hotkey-") + binding.trigger;
        return binding;
    }

    static std::string responseText(unsigned code) {
        switch (code) {
            case 0: return "accepted";
            case 1: return "cancelled by the user";
            default: return "refused, response " + std::to_string(code);
        }
    }

    static std::string triggersText(const std::vector<Binding>& bindings) {
        QStringList triggers;
        for (const Binding& b : bindings) triggers << b.trigger;
        return triggers.join(QStringLiteral(", ")).toStdString();
    }

    // Signals carry the sender's unique name, so that is what gets compared. While the portal is
    // off the bus owner_ is empty and every message is rejected.
    bool fromPortal(const QDBusMessage& message) const { return !owner_.isEmpty() && message.service() == owner_; }

    QString newToken() {
        // The counter keeps tokens of this grabber distinct, and the random part makes a clash
        // with another grabber on the same connection unlikely.
        return QStringLiteral("hotkey%1_%2").arg(++tokenCounter_).arg(QRandomGenerator::global()->generate());
    }

    // Gathers all changes made in one turn of the event loop into one sync. Three grabs in a row
    // lead to one session with three shortcuts, not to three sessions and perhaps three questions
    // to the user.
    void scheduleSync() {
        if (syncQueued_) return;
        syncQueued_ = true;
        // Giving `this` as the context makes Qt discard the queued call if the grabber is
        // destroyed first.
        QMetaObject::invokeMethod(this, [this] { sync(); }, Qt::QueuedConnection);
    }

    // Sends the wanted set when it differs from the one the session holds or is being given.
    void sync() {
        syncQueued_ = false;
        const bool inHand = !session_.isEmpty() || request_.kind != RequestKind::none;
        // The vectors compare in order, so removing A from [A, B] and grabbing it again gives [B,
        // A], which counts as a change. Removing and grabbing again a sole entry does not.
        if (inHand && bound_ == wanted_) return;
        // A changed set is not added to the running session: the old request and session are
        // dropped and the whole set goes into a new one. With nothing wanted, it ends there.
        abandonRequest();
        closeSession();
        // Set before any answer arrives, so another sync during the exchange compares with the set
        // already on its way and does not start over.
        bound_ = wanted_;
        if (!wanted_.empty()) createSession();
    }

    // Listens for the Response on the request path the portal will use, before making the call, so
    // an answer that overtakes the method reply is not lost.
    QString expectRequest(RequestKind kind, const QString& token) {
        request_.kind = kind;
        // With sender "1_42" and token "hotkey1_7" the path ends in "/request/1_42/hotkey1_7". The
        // call that follows must pass the same token, or the portal answers on a different path.
        request_.path = portal::path + QStringLiteral("/request/") + sender_ + QLatin1Char('/') + token;
        bus_.connect(portal::service, request_.path, kRequestInterface, QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
        return request_.path;
    }

    // expectRequest() has to run first, because the reply handler remembers request_.path to
    // recognise its own request. The method reply only acknowledges the call; the actual outcome
    // comes to onResponse().
    void call(const QString& method, const QList<QVariant>& args) {
        QDBusMessage message = QDBusMessage::createMethodCall(portal::service, portal::path, kInterface, method);
        message.setArguments(args);
        // The watcher is a child of the grabber, so it is deleted with it if the reply never
        // comes; otherwise the handler deletes it.
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
        const QString expected = request_.path;
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, method, expected](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            const QDBusMessage reply = w->reply();
            if (request_.path != expected) return;  // abandoned or answered meanwhile
            if (reply.type() != QDBusMessage::ReplyMessage) {
                uiLogger().error("The desktop portal refused %s: %s",
                               {LogArg::pub(method.toStdString()), LogArg::pub(reply.errorMessage().toStdString())});
                giveUp();
                return;
            }
            // Portals older than the predictable paths name another request object.
            const QString path = reply.arguments().isEmpty() ? QString() : objectPathOf(reply.arguments().constFirst());
            if (!path.isEmpty() && path != request_.path) {
                // The kind is saved because abandonRequest() clears it, and onResponse() needs it
                // to know which step was answered. Only the path listened on changes; the request
                // itself goes on.
                const RequestKind kind = request_.kind;
                abandonRequest(false);
                request_.kind = kind;
                request_.path = path;
                bus_.connect(portal::service, path, kRequestInterface, QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
            }
        });
    }

    void createSession() {
        expectRequest(RequestKind::createSession, newToken());
        QVariantMap options;
        // The token is read back from the last part of the path, so the option and the path being
        // listened on cannot differ.
        options.insert(QStringLiteral("handle_token"), request_.path.section(QLatin1Char('/'), -1));
        // This second token names the session, not the request. The resulting path is not
        // predicted here but taken from the Response.
        options.insert(QStringLiteral("session_handle_token"), newToken());
        call(QStringLiteral("CreateSession"), {options});
    }

    // Needs an open session in session_ and sends all of bound_ in one call. The preferred trigger
    // is only a wish: the desktop may assign another one, which the log then shows.
    void bindShortcuts() {
        QList<Shortcut> shortcuts;
        const QString app = QCoreApplication::applicationName();
        for (const Binding& binding : bound_) {
            QVariantMap properties;
            // The description is text for the user: the application name followed by " shortcut",
            // or the bare trigger when no name is set.
            properties.insert(QStringLiteral("description"), app.isEmpty() ? binding.trigger : app + QStringLiteral(" shortcut"));
            properties.insert(QStringLiteral("preferred_trigger"), binding.trigger);
            shortcuts.push_back({binding.id, properties});
        }
        expectRequest(RequestKind::bindShortcuts, newToken());
        QVariantMap options;
        options.insert(QStringLiteral("handle_token"), request_.path.section(QLatin1Char('/'), -1));
        call(QStringLiteral("BindShortcuts"), {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(shortcuts),
                                               QString(), options});
    }

    // Stops waiting for the current request; by default also tells the portal to drop it.
    void abandonRequest(bool closeOnPortal = true) {
        // Doing nothing without a pending request lets callers use this unconditionally. The kind,
        // not the path, marks whether one is pending.
        if (request_.kind == RequestKind::none) return;
        bus_.disconnect(portal::service, request_.path, kRequestInterface, QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
        if (closeOnPortal)
            bus_.send(QDBusMessage::createMethodCall(portal::service, request_.path, kRequestInterface, QStringLiteral("Close")));
        // Clearing comes last, since the calls above need the path. Afterwards a late method reply
        // no longer matches its remembered path and is ignored.
        request_ = {};
    }

    // After a refusal nothing is held, so registering the shortcuts again asks the desktop again.
    void giveUp() {
        // Every caller has already had an answer from the portal, so there is no request left to
        // close. wanted_ keeps its entries, and the next queued sync tries them all again.
        abandonRequest(false);
        closeSession();
        bound_.clear();
    }

    void closeSession() {
        if (session_.isEmpty()) return;
        bus_.send(QDBusMessage::createMethodCall(portal::service, session_, kSessionInterface, QStringLiteral("Close")));
        // The path is forgotten only after the Close has been sent to it. Removing the Closed
        // listener here also means that our own closing is not reported as the desktop's.
        forgetSession();
    }

    void forgetSession() {
        if (session_.isEmpty()) return;
        bus_.disconnect(portal::service, session_, kSessionInterface, QStringLiteral("Closed"), this, SLOT(onSessionClosed(QDBusMessage)));
        session_.clear();
    }

    // A portal that leaves the bus takes its sessions along; one that comes back is asked again.
    void ownerChanged(const QString&, const QString&, const QString& newOwner) {
        // No Close is sent for the request or the session, as both belonged to the previous owner.
        // When one portal directly replaces another, this runs once with a non-empty new owner,
        // and the wanted set is queued for it.
        abandonRequest(false);
        forgetSession();
        bound_.clear();
        owner_ = newOwner;
        if (newOwner.isEmpty()) {
            uiLogger().notice("The desktop portal left the bus: global shortcuts are gone until it returns");
            return;
        }
        if (!wanted_.empty()) scheduleSync();
    }

    QDBusConnection bus_;
    QString owner_;   // unique name of the portal; signals from anyone else are ignored
    QString sender_;  // our unique name as the portal writes it into object paths
    QDBusServiceWatcher watcher_;
    std::vector<Binding> wanted_;  // what the grabs ask for
    std::vector<Binding> bound_;   // what the current session holds or is being given
    // Empty until CreateSession has been answered with success, and again after the session ends.
    QString session_;
    // The one request being waited for; kind none means there is none.
    Request request_;
    // True from scheduleSync() until sync() starts, so at most one sync is waiting.
    bool syncQueued_ = false;
    unsigned tokenCounter_ = 0;
};

}  // namespace

std::optional<std::string> portalShortcutTrigger(std::uint32_t keysym, std::uint16_t modifiers) {
    // These limits also keep the table index below within 0 to 94.
    if (keysym < 0x20 || keysym > 0x7e) return std::nullopt;
    constexpr std::uint16_t known = X11Modifier::mod4 | X11Modifier::control | X11Modifier::mod1 | X11Modifier::shift;
    // An unknown modifier bit is refused rather than dropped; otherwise a different, simpler
    // combination would be bound than the one asked for.
    if (modifiers & ~known) return std::nullopt;
    std::string trigger;
    if (modifiers & X11Modifier::mod4) trigger += "LOGO+";
    if (modifiers & X11Modifier::control) trigger += "CTRL+";
    if (modifiers & X11Modifier::mod1) trigger += "ALT+";
    if (modifiers & X11Modifier::shift) trigger += "SHIFT+";
    // Key symbol 0x61 with control and shift gives "CTRL+SHIFT+" and then entry 0x41 of the table,
    // "a". The modifiers are appended in a fixed order, so one combination has just one spelling
    // and one id.
    trigger += kAsciiKeysymNames[keysym - 0x20];
    return trigger;
}

// Probes by reading the interface's version property, which can block the calling thread for up to
// kProbeTimeoutMs. Each failure is returned as unsupported; only the text tells the causes apart.
Result<std::unique_ptr<HotKeyGrabber>> makePortalHotKeyGrabber(const QDBusConnection& bus) {
    using R = Result<std::unique_ptr<HotKeyGrabber>>;
    if (!bus.isConnected())
        return R::failure(hotKeyError(HotKeyError::unsupported,
                                      "This desktop offers no global shortcuts: there is no session bus to reach the desktop portal on"));
    registerTypes();
    QDBusMessage get = QDBusMessage::createMethodCall(portal::service, portal::path, kPropertiesInterface, QStringLiteral("Get"));
    get.setArguments({kInterface, QStringLiteral("version")});
    // A plain blocking call: no event loop runs inside it.
    const QDBusMessage reply = QDBusConnection(bus).call(get, QDBus::Block, kProbeTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        const QString name = reply.errorName();
        const bool absent = name == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") ||
                            name == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner");
        const bool silent = name == QStringLiteral("org.freedesktop.DBus.Error.NoReply") ||
                            name == QStringLiteral("org.freedesktop.DBus.Error.Timeout");
        return R::failure(hotKeyError(HotKeyError::unsupported,
                                      absent   ? "This desktop offers no global shortcuts: the desktop portal is not running"
                                      : silent ? "This desktop offers no global shortcuts: the desktop portal did not answer"
                                               : "This desktop offers no global shortcuts: its desktop portal has none to give"));
    }
    bool ok = false;
    const unsigned version = reply.arguments().isEmpty() ? 0 : unwrapped(reply.arguments().constFirst()).toUInt(&ok);
    // `ok` stays false when the reply has no arguments or its value is no number, so these cases
    // count as no support, just like version 0.
    if (!ok || version == 0)
        return R::failure(hotKeyError(HotKeyError::unsupported,
                                      "This desktop offers no global shortcuts: its desktop portal has none to give"));
    // The reply's sender is the portal's unique name, which fromPortal() later expects on every
    // signal.
    std::unique_ptr<HotKeyGrabber> grabber = std::make_unique<PortalHotKeyGrabber>(bus, reply.service());
    return R::success(std::move(grabber));
}

}  // namespace platform

#include "PortalHotKey.moc"
