// The desktop's colour picker through the portal: a fake portal on a private bus answers PickColor
// with each kind of response, another peer tries to answer in its place, and the sampler takes
// the portal's road when it is given a bus.

#include "Pavane/controls/colour/PortalColorPick.h"
#include "Pavane/controls/colour/ScreenColorSampler.h"

#include "platform/dispatch/DispatchTesting.h"
#include "platform/testsupport/PrivateSessionBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

// Travels over D-Bus as one structure of three doubles, the form in which the portal returns a
// colour.
struct PickRgb {
    double r = 0, g = 0, b = 0;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PickRgb& c) {
    // The structure's begin and end make the three doubles a single value; without them they would
    // go out as separate arguments.
    argument.beginStructure();
    argument << c.r << c.g << c.b;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PickRgb& c) {
    // Reads the members in the order in which they were written. Qt asks for both operators when
    // the type is registered with D-Bus.
    argument.beginStructure();
    argument >> c.r >> c.g >> c.b;
    argument.endStructure();
    return argument;
}

}  // namespace

// The macro has to stand at global scope, so the unnamed namespace is closed before it and opened
// again after it.
Q_DECLARE_METATYPE(PickRgb)

namespace {

using pavane::PortalColorPick;
using Kind = PortalColorPick::Outcome::Kind;

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");

QVariantMap withColour(double r, double g, double b) { return {{QStringLiteral("color"), QVariant::fromValue(PickRgb{r, g, b})}}; }

// What the fake portal does with a PickColor call.
struct PortalAnswer {
    // The tests fill these members by position, as in {false, true, 0, results}, so their order
    // matters and a new one belongs at the end.
    bool refuse = false;   // an error reply instead of a request
    bool respond = true;   // false: the picker stays open
    // 0 means a colour was picked, 1 that the user dismissed the picker, and other values a
    // failure.
    uint code = 0;
    QVariantMap results;
    // Another peer answers on the request's path first, with green.
    bool intruderFirst = false;
};

// The portal, on the main thread: the client's only blocking call (who owns the portal's name)
// goes to the bus itself.
class FakeColorPortal final : public QDBusVirtualObject {
public:
    PortalAnswer answer;
    // Both lists keep request paths in order of arrival, so a test can match a Close to the
    // request it ends.
    std::vector<QString> requests;
    std::vector<QString> closed;
    std::unique_ptr<QDBusConnection> intruder;

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Close is sent to the path of a request, below the portal's own path; it arrives here
        // because the object is registered for the whole subtree.
        if (message.member() == QStringLiteral("Close") && message.interface() == QStringLiteral("org.freedesktop.portal.Request")) {
            closed.push_back(message.path());
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() != QStringLiteral("org.freedesktop.portal.Screenshot") || message.member() != QStringLiteral("PickColor"))
            return false;
        if (answer.refuse) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("not here")));
            return true;
        }
        // The options are the second argument of PickColor; the first names the parent window.
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().value(1));
        // The request path is made from the caller's unique name without its colon and with dots
        // as underscores: ":1.42" and the token "t" give ".../request/1_42/t". The client can
        // therefore work out the path before it has a reply.
        const QString sender = message.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString request = kPath + "/request/" + sender + "/" + options.value("handle_token").toString();
        requests.push_back(request);
        // The intruder uses a connection of its own, so its signal has the right path but another
        // sender.
        if (answer.intruderFirst && intruder) intruder->send(response(request, 0, withColour(0, 1, 0)));
        // The response leaves before the reply to the call, so a client that began to listen after
        // the reply would miss it.
        if (answer.respond) connection.send(response(request, answer.code, answer.results));
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        return true;
    }

    static QDBusMessage response(const QString& request, uint code, const QVariantMap& results) {
        QDBusMessage signal = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        signal << code << results;
        return signal;
    }
};

class PavanePortalPickTest : public ::testing::Test {
protected:
    void SetUp() override {
        qDBusRegisterMetaType<PickRgb>();
        bus_ = std::make_unique<platform::test::PrivateSessionBus>();
        // Skipping here keeps the test body from running, but TearDown() still runs, which is why
        // it checks portalBus_ first.
        if (bus_->address().isEmpty()) GTEST_SKIP() << bus_->whyNot().toStdString() << "; the portal cannot be played on a bus";
        address_ = bus_->address();
        client_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, "pick-test-client"));
        ASSERT_TRUE(client_->isConnected());
    }

    void TearDown() override {
        // The sampler may have been given a pointer to client_, so it is told to let go before the
        // connections are closed.
        pavane::ScreenColorSampler::setPortalBus(nullptr);
        if (portalBus_) portalBus_->unregisterObject(kPath, QDBusConnection::UnregisterTree);
        // Qt keeps connections by name for the whole process. Unless they are removed, the next
        // test would get these old ones back, tied to a bus that has ended.
        for (const char* name : {"pick-test-client", "pick-test-portal", "pick-test-intruder"}) QDBusConnection::disconnectFromBus(name);
        bus_.reset();
    }

    void startPortal() {
        portalBus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, "pick-test-portal"));
        ASSERT_TRUE(portalBus_->isConnected());
        // The object is registered before the service name, so a client that sees the name also
        // finds something to answer. SubPath brings in the calls to the request paths below it.
        ASSERT_TRUE(portalBus_->registerVirtualObject(kPath, &portal_, QDBusConnection::SubPath));
        ASSERT_TRUE(portalBus_->registerService(kService));
        portal_.intruder = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, "pick-test-intruder"));
    }

    // Starts a pick and runs the main thread until it is done.
    std::optional<PortalColorPick::Outcome> pick() {
        std::optional<PortalColorPick::Outcome> outcome;
        // The returned object has to be kept while the events run: destroying it gives the pick
        // up.
        auto p = PortalColorPick::start(*client_, [&](const PortalColorPick::Outcome& o) { outcome = o; });
        EXPECT_FALSE(outcome) << "never reported inside start()";
        platform::test::runMainUntil([&] { return outcome.has_value(); });
        // Empty if the wait ended without a report; the callers assert on it.
        return outcome;
    }

    std::unique_ptr<platform::test::PrivateSessionBus> bus_;
    QString address_;
    std::unique_ptr<QDBusConnection> client_;
    std::unique_ptr<QDBusConnection> portalBus_;
    FakeColorPortal portal_;
};

TEST_F(PavanePortalPickTest, EachAnswerOfThePortal) {
    startPortal();
    // The pick has to judge the code before the colour: code 2 fails although it comes with a
    // valid red. Out of range channels are clamped, so 1.5 becomes 255 and −1 becomes 0. In the
    // last case green from the wrong sender comes first and the portal's blue has to win.
    struct Case {
        const char* what;
        PortalAnswer answer;
        Kind kind;
        QColor colour;
    } cases[] = {
        {"red", {false, true, 0, withColour(1, 0, 0)}, Kind::picked, QColor(255, 0, 0)},
        {"channels outside 0...1 are clamped", {false, true, 0, withColour(1.5, 0, -1)}, Kind::picked, QColor(255, 0, 0)},
        {"no colour", {false, true, 0, {}}, Kind::failed, {}},
        {"a colour of the wrong type", {false, true, 0, {{QStringLiteral("color"), QStringLiteral("#ff0000")}}}, Kind::failed, {}},
        {"the user dismissed the picker", {false, true, 1, {}}, Kind::cancelled, {}},
        {"another ending", {false, true, 2, withColour(1, 0, 0)}, Kind::failed, {}},
        {"a refused call", {true, true, 0, {}}, Kind::failed, {}},
        {"another peer answers first", {false, true, 0, withColour(0, 0, 1), true}, Kind::picked, QColor(0, 0, 255)},
    };
    for (const Case& c : cases) {
        // One portal serves all the cases. It looks at the answer when a call arrives, so the
        // answer is set before the pick starts.
        portal_.answer = c.answer;
        const auto outcome = pick();
        ASSERT_TRUE(outcome) << c.what;
        EXPECT_EQ(outcome->kind, c.kind) << c.what;
        // The colour means something just for a pick, and a failure has to give its reason.
        if (c.kind == Kind::picked) {
            EXPECT_EQ(outcome->colour, c.colour) << c.what;
        }
        if (c.kind == Kind::failed) {
            EXPECT_FALSE(outcome->reason.isEmpty()) << c.what;
        }
    }
}

TEST_F(PavanePortalPickTest, WithoutThePortalThePickFails) {
    // startPortal() is not called, so nobody on the bus owns the portal's name.
    const auto outcome = pick();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, Kind::failed);
}

TEST_F(PavanePortalPickTest, APickGivenUpClosesItsRequestAndIsNeverReported) {
    startPortal();
    // The request is accepted but gets no response, which leaves the pick open until it is given
    // up.
    portal_.answer.respond = false;
    bool reported = false;
    auto p = PortalColorPick::start(*client_, [&](const PortalColorPick::Outcome&) { reported = true; });
    // The portal must have seen the call first, otherwise there would be no request to close.
    ASSERT_TRUE(platform::test::runMainUntil([&] { return !portal_.requests.empty(); }));
    p.reset();
    // Close travels over the bus, so events have to run again before it arrives.
    ASSERT_TRUE(platform::test::runMainUntil([&] { return !portal_.closed.empty(); }));
    EXPECT_EQ(portal_.closed, portal_.requests);
    EXPECT_FALSE(reported);
}

TEST_F(PavanePortalPickTest, TheSamplerAsksThePortalWhenGivenItsBus) {
    using pavane::ScreenColorSampler;
    startPortal();
    ScreenColorSampler::setPortalBus(client_.get());

    // A pick: sample() gets the colour; there is no loupe and no location report.
    portal_.answer = {false, true, 0, withColour(1, 0, 0)};
    int locations = 0;
    std::vector<std::optional<QColor>> picks;
    ScreenColorSampler::show([&](const QImage&, const QColor&) { ++locations; }, [&](std::optional<QColor> c) { picks.push_back(c); });
    // The call has to go over the bus first, so the sampling is still open when show() returns.
    EXPECT_TRUE(ScreenColorSampler::shared().isOpen());
    // The desktop shows its own picker, so the sampler puts up no window.
    EXPECT_EQ(ScreenColorSampler::shared().loupe(), nullptr);
    ASSERT_TRUE(platform::test::runMainUntil([&] { return !picks.empty(); }));
    EXPECT_EQ(picks, std::vector<std::optional<QColor>>{QColor(255, 0, 0)});
    EXPECT_EQ(locations, 0);
    EXPECT_FALSE(ScreenColorSampler::shared().isOpen());

    // The user dismissing the desktop's picker is Escape: the handler hears none.
    portal_.answer = {false, true, 1, {}};
    picks.clear();
    ScreenColorSampler::shared().show([&](std::optional<QColor> c) { picks.push_back(c); });
    ASSERT_TRUE(platform::test::runMainUntil([&] { return !picks.empty(); }));
    EXPECT_EQ(picks, std::vector<std::optional<QColor>>{std::nullopt});

    // A sampling replaced while the picker is open closes its request; the future completes with none.
    portal_.answer.respond = false;
    auto replaced = ScreenColorSampler::sample();
    // The two picks above made the first two requests. Waiting for the third makes sure it was
    // handled while respond was false, before the answer is changed for the sampling that replaces
    // it.
    ASSERT_TRUE(platform::test::runMainUntil([&] { return portal_.requests.size() == 3; }));
    portal_.answer = {false, true, 0, withColour(0, 0, 1)};
    auto picked = ScreenColorSampler::sample();
    // The replaced future completes inside the second sample() call, without waiting for the
    // portal.
    ASSERT_TRUE(replaced.isCompleted());
    EXPECT_FALSE(replaced.result()->value());
    ASSERT_TRUE(platform::test::runMainUntil([&] { return picked.isCompleted(); }));
    EXPECT_EQ(*picked.result()->value(), QColor(0, 0, 255));
    // The Close may reach the portal later than the new pick's answer, so it is waited for
    // separately.
    ASSERT_TRUE(platform::test::runMainUntil([&] { return !portal_.closed.empty(); }));
    // Index 2 is the replaced request. It is the first one closed from this side, as the two
    // before it ended with a response.
    EXPECT_EQ(portal_.closed.front(), portal_.requests[2]);

    // A portal that refuses: the sampling ends with none and the handler is not called.
    portal_.answer.refuse = true;
    picks.clear();
    ScreenColorSampler::shared().show([&](std::optional<QColor> c) { picks.push_back(c); });
    // The handler is not called after a refusal, unlike after a dismissal, so the wait watches
    // isOpen() instead of the picks.
    ASSERT_TRUE(platform::test::runMainUntil([&] { return !ScreenColorSampler::shared().isOpen(); }));
    EXPECT_TRUE(picks.empty());
    // A future has to complete even where a handler hears nothing, or code waiting for it would
    // hang; here it completes with no colour.
    auto refused = ScreenColorSampler::sample();
    ASSERT_TRUE(platform::test::runMainUntil([&] { return refused.isCompleted(); }));
    EXPECT_FALSE(refused.result()->value());
}

}  // namespace
