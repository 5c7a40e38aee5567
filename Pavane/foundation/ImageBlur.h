#pragma once

// An own blur for painted effects (glows, shadows, frosted backgrounds): three box-blur passes
// per axis approximate a Gaussian of the given radius, on premultiplied ARGB so edges fade to
// transparent. Cost grows with the pixel count, not with the radius.

#include "pavane_export.h"

#include <QColor>
#include <QImage>

#include <optional>

namespace pavane {

// Blurs in place; the image is converted to Format_ARGB32_Premultiplied first when needed. A
// radius of 0 or less leaves it unchanged.
PAVANE_EXPORT void blurImage(QImage& image, double radius);
// A blurred copy of `image` grown by the blur's reach on every side (so nothing is cut off);
// `offset` receives where the copy's origin lies relative to the original's.
PAVANE_EXPORT QImage blurredWithMargin(const QImage& image, double radius, QPoint* offset = nullptr);

// Scales `source` up (or down) to fill `target` with bilinear filtering; both must be
// Format_ARGB32_Premultiplied. With `background` set, the result is composited over that opaque
// colour as it is written, so the target comes out opaque.
PAVANE_EXPORT void scaleBilinearInto(QImage& target, const QImage& source, std::optional<QColor> background = std::nullopt);

}  // namespace pavane
