#pragma once

// The desktop's own colour picker, through the desktop portal
// (org.freedesktop.portal.Screenshot.PickColor on org.freedesktop.portal.Desktop). Where an
// application may not photograph the screens (Wayland), the desktop shows its picker and answers
// with the colour the user picked.
//
//   auto pick = PortalColorPick::start(QDBusConnection::sessionBus(), [](PortalColorPick::Outcome o) { ... });
//   pick.reset();  // gives up: the request is closed and `done` is never called
//
// `done` is called once, on the main thread, unless the pick is destroyed first: picked (the
// colour, channels clamped to 0...1), cancelled (the user dismissed the picker), or failed (no
// portal on the bus, a refused call, another response code, an answer without a usable colour;
// `reason` says which). A failure found at the start is reported on the next turn of the event
// loop, never inside start().
//
// Peers: a Response counts only when it comes from the portal's owner on the bus, as it was when
// the pick started, and names the request object of this pick; anything else is ignored.
//
// Threads: main thread only. Cost: one blocking round trip to learn the portal's owner, then
// asynchronous calls.

#include "pavane_export.h"

#include <QColor>
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QDBusMessage;

namespace pavane {

class PAVANE_EXPORT PortalColorPick : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        enum class Kind { picked, cancelled, failed };
        Kind kind = Kind::failed;
        QColor colour;
        QString reason;
    };
    using Done = std::function<void(const Outcome&)>;

    static std::unique_ptr<PortalColorPick> start(const QDBusConnection& bus, Done done);
    ~PortalColorPick() override;

    // The request object the portal answers on (empty before the call).
    const QString& requestPath() const { return request_; }

private Q_SLOTS:
    void onResponse(const QDBusMessage& message);

private:
    PortalColorPick(const QDBusConnection& bus, Done done);
    void begin();
    void listen(const QString& path);
    void stopListening();
    void finish(Outcome outcome);

    QDBusConnection bus_;
    Done done_;
    QString owner_;
    QString request_;
    bool finished_ = false;
};

}  // namespace pavane
