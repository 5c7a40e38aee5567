#pragma once

// Basalt's colour-theme signal: the desktop switched between light and dark. Sent on the
// process-wide signals service (Basalt::signals()) by whoever follows the desktop's scheme (the
// shell connects the platform appearance to Basalt::colorThemeDidChange at launch); the palette
// and the onboarding's colour model redraw on it. Receivers must not rely on the payload: they
// read the appearance again.

namespace basalt::Signal {

struct ColorThemeDidChange {
    bool dark = false;  // the system's scheme after the change
};

}  // namespace basalt::Signal
