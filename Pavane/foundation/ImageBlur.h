#pragma once

// An own blur for painted effects (glows, shadows, frosted backgrounds): three box-blur passes
// per axis approximate a Gaussian of the given radius, on premultiplied ARGB so edges fade to
// transparent. Cost grows with the pixel count, not with the radius.

#include "pavane_export.h"

#include <QImage>

namespace pavane {

// Blurs in place; the image is converted to Format_ARGB32_Premultiplied first when needed. A
// radius of 0 or less leaves it unchanged.
PAVANE_EXPORT void blurImage(QImage& image, double radius);
// A blurred copy of `image` grown by the blur's reach on every side (so nothing is cut off);
// `offset` receives where the copy's origin lies relative to the original's.
PAVANE_EXPORT QImage blurredWithMargin(const QImage& image, double radius, QPoint* offset = nullptr);

}  // namespace pavane
