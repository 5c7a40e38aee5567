#include "app/mainwindow/FirstTilesProbe.h"

#include "app/base/LaunchPhases.h"
#include "app/base/Log.h"
#include "app/tiles/FileTile.h"
#include "app/tiles/RenameTextField.h"

#include "platform/ui/StatusItem.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

namespace lumbra {

FirstTilesProbe::FirstTilesProbe(QWidget* grid, QObject* parent) : QObject(parent), grid_(grid) {}

FirstTilesProbe::~FirstTilesProbe() { disarm(); }

void FirstTilesProbe::arm() {
    const auto click = platform::StatusItem::lastLeftClick();
    // Only a show that a click caused is timed.
    if (!click || std::chrono::steady_clock::now() - *click > std::chrono::seconds(5)) return;
    if (armed_) return;
    armed_ = true;
    qApp->installEventFilter(this);
}

void FirstTilesProbe::disarm() {
    if (!armed_) return;
    armed_ = false;
    qApp->removeEventFilter(this);
}

bool FirstTilesProbe::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Paint) return false;
    auto* tile = dynamic_cast<FileTile*>(watched);
    if (!tile || !grid_->isAncestorOf(tile)) return false;
    disarm();
    // The tile paints here, inside this delivery, so the time taken after it is the paint's end.
    static_cast<QObject*>(tile)->event(event);
    const auto click = platform::StatusItem::lastLeftClick();
    if (!click) return true;
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - *click).count();
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", ms);
    Log::perf().notice("first tiles: %{public}sms after the tray click", std::string(text));
    // The first timed show of the process also tells where its start went.
    static bool phasesTold = false;
    if (!std::exchange(phasesTold, true)) Log::perf().notice("%{public}s", LaunchPhases::describe(now, click));
    return true;
}

}  // namespace lumbra
