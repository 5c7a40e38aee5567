#pragma once

// Small painting helpers the library's button and toggle styles share (not exported).

#include <QColor>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace pavane {

// A rounded rectangle; the radius is limited to half the shorter side (a larger one would fold).
inline QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath p;
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2.0);
    p.addRoundedRect(rect, r, r);
    return p;
}

// The outline pen of the design: butt caps, miter joins, miter limit 10, no dash.
inline QPen outlinePen(const QColor& color, double width) {
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

inline double mixValue(double a, double b, double t) { return a + (b - a) * t; }

inline QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(mixValue(a.redF(), b.redF(), t)), float(mixValue(a.greenF(), b.greenF(), t)),
                            float(mixValue(a.blueF(), b.blueF(), t)), float(mixValue(a.alphaF(), b.alphaF(), t)));
}

// A padding or radius from a caller: negative, NaN or huge values become 0 or a sane bound.
inline double sanePadding(double v) { return std::isfinite(v) && v > 0 ? std::min(v, 10000.0) : 0.0; }

}  // namespace pavane
