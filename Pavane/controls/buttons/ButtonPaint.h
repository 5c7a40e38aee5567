#pragma once

// Small painting helpers the library's button and toggle styles share (not exported).

#include "Pavane/controls/theming/Blender.h"

#include <QColor>
#include <QPainter>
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

// Draws something tinted by a scheme level; while a transition runs (t < 1) the old level fades
// out as the new one fades in (blend modes do not interpolate). `draw` paints with the painter's
// pen and brush already set to the grey.
template <class Draw>
void themedCrossfade(QPainter& painter, ColorScheme scheme, Blender from, Blender to, double t, double alpha, Draw draw) {
    t = std::clamp(t, 0.0, 1.0);
    auto pass = [&](Blender level, double a) {
        if (a <= 0) return;
        painter.save();
        painter.setOpacity(painter.opacity() * a);
        theme(painter, Theme::normal(level), scheme);
        draw(painter);
        painter.restore();
    };
    if (t < 1.0 && !(from == to)) {
        pass(from, alpha * (1.0 - t));
        pass(to, alpha * t);
    } else {
        pass(to, alpha);
    }
}

}  // namespace pavane
