#pragma once

// Mouse button presses and releases anywhere on an X11 display, whichever application gets them:
// XInput2 raw button events selected on the root window, read over an own xcb connection in a
// socket notifier on the main thread. This is what global event monitors are built on; it knows
// nothing of Qt's platform and works against any display it can open.

#include "platform_ui_export.h"

#include <QByteArray>
#include <QObject>
#include <QPoint>

#include <memory>
#include <optional>

namespace platform {

class PLATFORM_UI_EXPORT RawButtonListener : public QObject {
    Q_OBJECT
public:
    // `display` empty: $DISPLAY.
    explicit RawButtonListener(const QByteArray& display = {}, QObject* parent = nullptr);
    ~RawButtonListener() override;

    // Whether the display was opened and the events selected (XInput 2.0 or later).
    bool isOpen() const;
    // The pointer on the root window, in the display's pixels.
    std::optional<QPoint> pointerPosition() const;

Q_SIGNALS:
    // X button numbers: 1 left, 2 middle, 3 right, 4 to 7 wheel steps, 8 and 9 back and forward.
    // `serverTime`: the X server's time of the event in milliseconds, the time the window that got
    // the click was given for it too.
    void buttonEvent(bool pressed, int button, quint32 serverTime);

private:
    void drain();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
