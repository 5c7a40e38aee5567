#pragma once

// Speaks a short text to screen readers at once, whatever has the focus (a page's title after an
// onboarding page change, the new language after a switch). Qt 6.4 has no announcement call: the
// text goes out as an alert event of a label that is never shown, which screen readers speak.
// Without a widget application (tests of non-widget code) it does nothing. Main thread only.

#include "platform_ui_export.h"

#include <QString>

namespace platform {

PLATFORM_UI_EXPORT void announceToScreenReaders(const QString& text);

}  // namespace platform
