#pragma once

// The pointer button events Qt delivered to this application's windows, by the time the display
// stamped them. A global monitor reads the display's raw button events over a connection of its
// own, so on a busy machine a click on one of our windows can be read there only after Qt has
// handled it — after the menu it chose from has closed, say — when nothing of ours is left under the
// pointer to tell it was ours. The display gives the raw event and the event Qt got for the same
// click the same time, so that time tells it.
//
//   OwnPointerEvents::shared().start();         // while global monitors listen
//   if (OwnPointerEvents::shared().contains(rawTime)) return;  // the click was ours
//
// Threads: the main thread only. Cost: an application event filter that looks at the type of every
// event and keeps the times of the last few button presses and releases.

#include "platform_ui_export.h"

#include <QObject>

#include <array>
#include <cstdint>

namespace platform {

class PLATFORM_UI_EXPORT OwnPointerEvents : public QObject {
public:
    static OwnPointerEvents& shared();

    // Starts or stops watching the application's events; what was seen is forgotten on stop.
    void start();
    void stop();
    bool isWatching() const { return watching_; }

    // Whether a button press or release with this display time (milliseconds, as the X server
    // counts them) reached one of the application's windows since start().
    bool contains(std::uint32_t displayTime) const;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    OwnPointerEvents() = default;
    void remember(std::uint32_t displayTime);

    // A click's press and release, and those of a double click, well within the time a late raw
    // event can take to be read.
    std::array<std::uint32_t, 16> times_{};
    std::size_t count_ = 0;
    std::size_t next_ = 0;
    bool watching_ = false;
};

}  // namespace platform
