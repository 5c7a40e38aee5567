#pragma once

// How long the panel takes from a click on the tray icon to the end of its first paint that draws a
// file tile, for the "perf" log (bench/panel-first-tiles.sh reads it):
//
//   auto* probe = new FirstTilesProbe(grid, this);
//   probe->arm();   // on every show of the recents view
//
// Once armed, the first paint of a FileTile inside the grid is timed to its end and logged as
// "first tiles: <ms>ms after the tray click", measured from the tray icon's last left click
// (platform::StatusItem::lastLeftClick()); the first one of the process is followed by its start
// phases (LaunchPhases::describe). A show with no click in the 5 s before it (the hot key,
// a start that opens the panel) logs nothing, nor a show hidden before a tile painted. Main thread
// only; while disarmed it filters nothing.

#include <QObject>

class QWidget;

namespace lumbra {

class FirstTilesProbe : public QObject {
public:
    FirstTilesProbe(QWidget* grid, QObject* parent);
    ~FirstTilesProbe() override;
    void arm();
    // A hidden panel paints nothing: a show without tiles (an empty list) is not timed later.
    void disarm();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* grid_;
    bool armed_ = false;
};

}  // namespace lumbra
