#pragma once

// Conversions between platform::Color and QColor, for code that links QtGui (views). Kept apart
// from Color.h so the platform core stays free of QtGui.

#include "platform/core/Color.h"

#include <QColor>

namespace platform {

inline QColor toQColor(const Color& color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

inline Color fromQColor(const QColor& color) {
    const QColor rgb = color.toRgb();
    return Color::rgb(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

}  // namespace platform
