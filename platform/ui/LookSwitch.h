#pragma once

// The one switch between the two looks of the controls that have two: `material` (a translucent
// material in a rounded rectangle with a thin stroke) and `glass` (a glass capsule). Linux has no
// system version to choose by, and no compositor here gives real glass, so the material look is
// the default; the settings' window-mode picker and the main window's bars read the same switch.
//
//   if (platform::LookSwitch::shared().look() == platform::Look::glass) ...
//   connect(&LookSwitch::shared(), &LookSwitch::lookChanged, view, [view] { view->update(); });
//
// Main thread only. Made on first use, never destroyed. Not persisted: whoever offers the choice
// stores it and sets it at launch.

#include "platform_ui_export.h"

#include <QObject>

namespace platform {

enum class Look { material, glass };

class PLATFORM_UI_EXPORT LookSwitch : public QObject {
    Q_OBJECT
public:
    static LookSwitch& shared();

    Look look() const { return look_; }
    // Emits lookChanged when the look changes.
    void setLook(Look look);

Q_SIGNALS:
    void lookChanged(platform::Look look);

private:
    LookSwitch() = default;
    Look look_ = Look::material;
};

}  // namespace platform
