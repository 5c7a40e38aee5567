// Global shortcuts through the desktop portal: the trigger texts, and a fake portal on a private
// bus that answers the session and bind requests, sends activations, and stands in for a portal
// that is missing or offers no global shortcuts.

#include "platform/ui/PortalHotKey.h"

#include "platform/core/Logger.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/testsupport/PrivateSessionBus.h"
#include "platform/ui/GlobalHotKey.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

struct FakeShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const FakeShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, FakeShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

}  // namespace

Q_DECLARE_METATYPE(FakeShortcut)

namespace {

using namespace platform;

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

TEST(PortalHotKeyTrigger, KeySymbolsAndModifiersBecomeTriggerTexts) {
    using namespace X11Modifier;
    struct Case {
        std::uint32_t keysym;
        std::uint16_t modifiers;
        std::optional<std::string> trigger;
    };
    const Case cases[] = {
        {'f', mod4 | shift, "LOGO+SHIFT+f"},
        {'f', shift | mod4, "LOGO+SHIFT+f"},  // the order of the bits does not matter
        {'a', control, "CTRL+a"},
        {' ', control | mod1, "CTRL+ALT+space"},
        {'1', mod4 | control | mod1 | shift, "LOGO+CTRL+ALT+SHIFT+1"},
        {'[', mod4, "LOGO+bracketleft"},
        {']', mod4, "LOGO+bracketright"},
        {'\'', mod1, "ALT+apostrophe"},
        {';', mod1, "ALT+semicolon"},
        {'\\', mod4, "LOGO+backslash"},
        {'~', shift, "SHIFT+asciitilde"},
        {'F', 0, "F"},
        // Nothing the portal can name.
        {0x1f, mod4, std::nullopt},
        {0x7f, mod4, std::nullopt},
        {0xff0d, mod4, std::nullopt},  // Return
        {0, mod4, std::nullopt},
        // Lock and other modifier bits have no trigger word.
        {'f', mod4 | lock, std::nullopt},
        {'f', mod2, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(portalShortcutTrigger(c.keysym, c.modifiers), c.trigger) << std::hex << c.keysym << " " << c.modifiers;
}

// A desktop portal: answers Properties.Get for the interface version, CreateSession and
// BindShortcuts, and records what it was asked. It runs on a thread of its own, because the
// grabber asks it with a blocking call from the main thread. Each Response is sent before the
// method's reply, as a fast portal may: a client that listens only after the reply misses it.
class FakePortal final : public QDBusVirtualObject {
public:
    struct Bind {
        QString session;
        std::vector<FakeShortcut> shortcuts;
    };

    explicit FakePortal(bool offersShortcuts) : offersShortcuts_(offersShortcuts) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        QString sender = message.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));

        if (message.interface() == QStringLiteral("org.freedesktop.DBus.Properties") && member == QStringLiteral("Get")) {
            if (offersShortcuts_ && args.value(0).toString() == kInterface && args.value(1).toString() == QStringLiteral("version")) {
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(1u))));
            } else {
                connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                                         QStringLiteral("No such interface")));
            }
            return true;
        }
        if (message.interface() == kInterface && member == QStringLiteral("CreateSession") && offersShortcuts_) {
            const QVariantMap options = qdbus_cast<QVariantMap>(args.value(0));
            const QString request = kPath + "/request/" + sender + "/" + options.value("handle_token").toString();
            const QString session = kPath + "/session/" + sender + "/" + options.value("session_handle_token").toString();
            {
                std::lock_guard lock(mutex_);
                sessions_.push_back(session);
            }
            respond(connection, request, 0, {{QStringLiteral("session_handle"), session}});
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            return true;
        }
        if (message.interface() == kInterface && member == QStringLiteral("BindShortcuts") && offersShortcuts_) {
            Bind bind;
            bind.session = args.value(0).value<QDBusObjectPath>().path();
            const QDBusArgument list = args.value(1).value<QDBusArgument>();
            list.beginArray();
            while (!list.atEnd()) {
                FakeShortcut shortcut;
                list >> shortcut;
                bind.shortcuts.push_back(shortcut);
            }
            list.endArray();
            const QVariantMap options = qdbus_cast<QVariantMap>(args.value(3));
            const QString request = kPath + "/request/" + sender + "/" + options.value("handle_token").toString();
            QList<FakeShortcut> given;
            for (FakeShortcut s : bind.shortcuts)
                given.push_back({s.id, {{QStringLiteral("trigger_description"), s.properties.value("preferred_trigger")}}});
            unsigned code = 0;
            {
                std::lock_guard lock(mutex_);
                binds_.push_back(bind);
                code = bindResponse_;
            }
            respond(connection, request, code, {{QStringLiteral("shortcuts"), QVariant::fromValue(given)}});
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            return true;
        }
        if (member == QStringLiteral("Close")) {
            if (message.interface() == QStringLiteral("org.freedesktop.portal.Session")) {
                std::lock_guard lock(mutex_);
                closed_.push_back(message.path());
            }
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

    std::vector<QString> sessions() const {
        std::lock_guard lock(mutex_);
        return sessions_;
    }
    std::vector<Bind> binds() const {
        std::lock_guard lock(mutex_);
        return binds_;
    }
    std::vector<QString> closed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }
    void setBindResponse(unsigned code) {
        std::lock_guard lock(mutex_);
        bindResponse_ = code;
    }
    // Orders everything the portal's thread did before it took the lock last ahead of what the
    // caller does next (see startPortal).
    void takeTheLock() const { std::lock_guard lock(mutex_); }

private:
    static void respond(const QDBusConnection& connection, const QString& request, unsigned code, const QVariantMap& results) {
        QDBusMessage response =
            QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << code << results;
        connection.send(response);
    }

    const bool offersShortcuts_;
    mutable std::mutex mutex_;
    std::vector<QString> sessions_;
    std::vector<Bind> binds_;
    std::vector<QString> closed_;
    unsigned bindResponse_ = 0;
};

QDBusMessage activated(const QString& session, const QString& id) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("Activated"));
    signal << QVariant::fromValue(QDBusObjectPath(session)) << id << quint64(1234) << QVariantMap();
    return signal;
}

// On a private bus, where nothing on this machine can stand in for the fake.
class PortalHotKeyBus : public ::testing::Test {
protected:
    void SetUp() override {
        qDBusRegisterMetaType<FakeShortcut>();
        qDBusRegisterMetaType<QList<FakeShortcut>>();
        bus_ = std::make_unique<platform::test::PrivateSessionBus>();
        if (bus_->address().isEmpty()) GTEST_SKIP() << bus_->whyNot().toStdString() << "; the portal cannot be played on a bus";
        address_ = bus_->address();
        client_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, "portal-test-client"));
        ASSERT_TRUE(client_->isConnected());
    }

    void TearDown() override {
        grabber_.reset();
        if (portal_) {
            portalBus_->unregisterObject(kPath, QDBusConnection::UnregisterTree);
            portalThread_.quit();
            portalThread_.wait();
            portal_->takeTheLock();
            portal_.reset();
        }
        for (const char* name : {"portal-test-client", "portal-test-portal", "portal-test-intruder"})
            QDBusConnection::disconnectFromBus(name);
        bus_.reset();
    }

    void startPortal(bool offersShortcuts) {
        portalBus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, "portal-test-portal"));
        ASSERT_TRUE(portalBus_->isConnected());
        portal_ = std::make_unique<FakePortal>(offersShortcuts);
        // Registered before it moves, so the bus's helper objects made as its children move along.
        ASSERT_TRUE(portalBus_->registerVirtualObject(kPath, portal_.get(), QDBusConnection::SubPath));
        portal_->moveToThread(&portalThread_);
        // QThread::wait() joins through Qt's own wait condition, which the thread sanitizer cannot
        // see: the thread's last act is to take the portal's lock, which TearDown takes after the
        // wait, so the portal is destroyed after everything its thread did to it.
        QObject::connect(&portalThread_, &QThread::finished, portal_.get(), [portal = portal_.get()] { portal->takeTheLock(); },
                         Qt::DirectConnection);
        portalThread_.start();
        ASSERT_TRUE(portalBus_->registerService(kService));
    }

    // A portal that offers global shortcuts and a grabber over it whose presses are collected.
    void startGrabber() {
        startPortal(true);
        auto made = makePortalHotKeyGrabber(*client_);
        ASSERT_TRUE(made.isSuccess()) << made.error().message();
        grabber_ = std::move(made).value();
        grabber_->setPressedHandler([this](std::uint32_t key, std::uint16_t modifiers) { pressed_.push_back({key, modifiers}); });
    }

    // Runs the queued work of the grabber, then one blocking call over its own connection: the
    // portal handles a connection's calls in order, so whatever the grabber sent has arrived.
    void settle() {
        QCoreApplication::processEvents();
        QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, "org.freedesktop.DBus.Properties", "Get");
        get << kInterface << QStringLiteral("version");
        client_->call(get, QDBus::Block);
    }

    bool waitForBinds(std::size_t count) {
        return platform::test::runMainUntil([&] { return portal_->binds().size() >= count; });
    }

    std::unique_ptr<platform::test::PrivateSessionBus> bus_;
    QString address_;
    std::unique_ptr<QDBusConnection> client_;
    std::unique_ptr<QDBusConnection> portalBus_;
    std::unique_ptr<FakePortal> portal_;
    QThread portalThread_;
    std::unique_ptr<HotKeyGrabber> grabber_;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> pressed_;
};

const std::uint16_t superShift = X11Modifier::mod4 | X11Modifier::shift;

TEST_F(PortalHotKeyBus, AGrabIsBoundWithItsTriggerAndTheDesktopsActivationReachesThePressedHandler) {
    ASSERT_NO_FATAL_FAILURE(startGrabber());
    // Key codes here are key symbols; a stored key without one has no key code at all.
    const std::uint32_t f = grabber_->keycodeForMacKeyCode(3);
    EXPECT_EQ(f, std::uint32_t('f'));
    EXPECT_EQ(grabber_->keycodeForMacKeyCode(36), 0u);  // Return
    EXPECT_EQ(grabber_->keycodeForKeysym(0xff0d), 0u);
    EXPECT_EQ(grabber_->grab(0xff0d, superShift).error().code(), HotKeyError::unknownKey);

    ScopedLogCapture log;
    ASSERT_TRUE(grabber_->grab(f, superShift).isSuccess());
    ASSERT_TRUE(waitForBinds(1));
    const auto sessions = portal_->sessions();
    ASSERT_EQ(sessions.size(), 1u);
    const auto bind = portal_->binds().front();
    EXPECT_EQ(bind.session, sessions.front());
    ASSERT_EQ(bind.shortcuts.size(), 1u);
    EXPECT_EQ(bind.shortcuts[0].id, QStringLiteral("hotkey-LOGO+SHIFT+f"));
    EXPECT_EQ(bind.shortcuts[0].properties.value("preferred_trigger").toString(), QStringLiteral("LOGO+SHIFT+f"));
    EXPECT_FALSE(bind.shortcuts[0].properties.value("description").toString().isEmpty());
    ASSERT_TRUE(platform::test::runMainUntil([&] { return log.contains("bound"); }));
    EXPECT_TRUE(log.contains("hotkey-LOGO+SHIFT+f: LOGO+SHIFT+f"));

    portalBus_->send(activated(bind.session, bind.shortcuts[0].id));
    ASSERT_TRUE(platform::test::runMainUntil([&] { return !pressed_.empty(); }));
    EXPECT_EQ(pressed_, (std::vector<std::pair<std::uint32_t, std::uint16_t>>{{f, superShift}}));
}

TEST_F(PortalHotKeyBus, ActivationsFromAnotherSenderOrSessionAreIgnored) {
    ASSERT_NO_FATAL_FAILURE(startGrabber());
    ASSERT_TRUE(grabber_->grab('f', superShift).isSuccess());
    ASSERT_TRUE(grabber_->grab('g', superShift).isSuccess());
    ASSERT_TRUE(waitForBinds(1));
    const QString session = portal_->binds().front().session;

    // Another client on the bus claims to be the portal, on the right path and session.
    QDBusConnection intruder = QDBusConnection::connectToBus(address_, "portal-test-intruder");
    ASSERT_TRUE(intruder.isConnected());
    intruder.send(activated(session, "hotkey-LOGO+SHIFT+f"));
    // The portal names a session this grabber did not create.
    portalBus_->send(activated(kPath + "/session/someone/else", "hotkey-LOGO+SHIFT+f"));
    // The bus has routed the intruder's signal once it answers the intruder.
    intruder.interface()->isServiceRegistered(kService);
    portalBus_->send(activated(session, "hotkey-LOGO+SHIFT+g"));

    ASSERT_TRUE(platform::test::runMainUntil([&] { return !pressed_.empty(); }));
    settle();
    EXPECT_EQ(pressed_, (std::vector<std::pair<std::uint32_t, std::uint16_t>>{{'g', superShift}}));
}

TEST_F(PortalHotKeyBus, UngrabRebindsTheRestInANewSessionAndAnUnchangedSetAsksNothing) {
    ASSERT_NO_FATAL_FAILURE(startGrabber());
    // Grabs in one turn of the event loop go to the portal together.
    ASSERT_TRUE(grabber_->grab('f', superShift).isSuccess());
    ASSERT_TRUE(grabber_->grab('g', X11Modifier::control).isSuccess());
    ASSERT_TRUE(waitForBinds(1));
    ASSERT_EQ(portal_->binds().front().shortcuts.size(), 2u);
    const QString first = portal_->binds().front().session;

    grabber_->ungrab('f', superShift);
    ASSERT_TRUE(waitForBinds(2));
    const auto second = portal_->binds().back();
    EXPECT_NE(second.session, first);
    ASSERT_EQ(second.shortcuts.size(), 1u);
    EXPECT_EQ(second.shortcuts[0].id, QStringLiteral("hotkey-CTRL+g"));
    EXPECT_EQ(portal_->closed(), std::vector<QString>{first});

    // The old session's shortcut is gone; the new one fires.
    portalBus_->send(activated(first, "hotkey-LOGO+SHIFT+f"));
    portalBus_->send(activated(second.session, "hotkey-CTRL+g"));
    ASSERT_TRUE(platform::test::runMainUntil([&] { return !pressed_.empty(); }));
    EXPECT_EQ(pressed_, (std::vector<std::pair<std::uint32_t, std::uint16_t>>{{'g', X11Modifier::control}}));

    // Re-registering the same shortcut (as the settings do on every save) asks the desktop nothing.
    grabber_->ungrab('g', X11Modifier::control);
    ASSERT_TRUE(grabber_->grab('g', X11Modifier::control).isSuccess());
    settle();
    EXPECT_EQ(portal_->sessions().size(), 2u);
    EXPECT_EQ(portal_->closed().size(), 1u);

    // Letting go of the last one closes the session and opens none.
    grabber_->ungrab('g', X11Modifier::control);
    settle();
    EXPECT_EQ(portal_->closed(), (std::vector<QString>{first, second.session}));
    EXPECT_EQ(portal_->sessions().size(), 2u);
}

TEST_F(PortalHotKeyBus, ARefusedBindIsLoggedAndAskedAgainOnTheNextRegistration) {
    ASSERT_NO_FATAL_FAILURE(startGrabber());
    portal_->setBindResponse(1);  // the user cancels the desktop's dialog
    ScopedLogCapture log;
    ASSERT_TRUE(grabber_->grab('f', superShift).isSuccess());
    ASSERT_TRUE(platform::test::runMainUntil([&] { return log.contains("cancelled by the user"); }));
    EXPECT_TRUE(log.contains("LOGO+SHIFT+f"));
    settle();
    EXPECT_EQ(portal_->closed().size(), 1u);

    portal_->setBindResponse(0);
    grabber_->ungrab('f', superShift);
    ASSERT_TRUE(grabber_->grab('f', superShift).isSuccess());
    ASSERT_TRUE(waitForBinds(2));
    EXPECT_EQ(portal_->sessions().size(), 2u);
}

TEST_F(PortalHotKeyBus, WithoutThePortalOrItsInterfaceRegistrationIsUnsupported) {
    struct Case {
        const char* what;
        std::optional<bool> portal;  // nothing: no portal on the bus
        const char* reason;
    };
    for (const Case& c : {Case{"no portal", std::nullopt, "not running"}, Case{"no interface", false, "none to give"}}) {
        if (c.portal) {
            ASSERT_NO_FATAL_FAILURE(startPortal(*c.portal));
        }
        auto made = makePortalHotKeyGrabber(*client_);
        ASSERT_TRUE(made.isFailure()) << c.what;
        EXPECT_EQ(made.error().domain(), HotKeyError::domain) << c.what;
        EXPECT_EQ(made.error().code(), HotKeyError::unsupported) << c.what;
        EXPECT_NE(made.error().message().find("global shortcuts"), std::string::npos) << c.what;
        EXPECT_NE(made.error().message().find(c.reason), std::string::npos) << c.what << ": " << made.error().message();
    }

    auto offBus = makePortalHotKeyGrabber(QDBusConnection(QStringLiteral("portal-test-no-such-connection")));
    ASSERT_TRUE(offBus.isFailure());
    EXPECT_EQ(offBus.error().code(), HotKeyError::unsupported);
}

}  // namespace
