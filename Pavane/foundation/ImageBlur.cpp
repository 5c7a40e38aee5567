#include "Pavane/foundation/ImageBlur.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pavane {

namespace {

// Box sizes of three passes approximating a Gaussian with sigma (Kovesi's method).
void boxesForGauss(double sigma, int boxes[3]) {
    const double wIdeal = std::sqrt(12.0 * sigma * sigma / 3 + 1);
    int wl = static_cast<int>(std::floor(wIdeal));
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const double mIdeal = (12 * sigma * sigma - 3 * wl * wl - 4 * 3 * wl - 3 * 3) / (-4.0 * wl - 4);
    const int m = static_cast<int>(std::round(mIdeal));
    for (int i = 0; i < 3; ++i) boxes[i] = ((i < m ? wl : wu) - 1) / 2;
}

// One running-sum box pass of radius r over `count` lines of `len` pixels, `stride` apart in
// memory along the line and `lineStride` between lines; src and dst hold 4 channels per pixel.
void boxPass(const uint8_t* src, uint8_t* dst, int len, int count, int step, int lineStep, int r) {
    if (r <= 0) {
        for (int l = 0; l < count; ++l)
            for (int i = 0; i < len; ++i) {
                const int o = l * lineStep + i * step;
                std::copy_n(src + o, 4, dst + o);
            }
        return;
    }
    const int window = 2 * r + 1;
    for (int l = 0; l < count; ++l) {
        const uint8_t* s = src + l * lineStep;
        uint8_t* d = dst + l * lineStep;
        int sum[4] = {0, 0, 0, 0};
        // Pixels outside the line count as transparent.
        for (int i = 0; i <= std::min(r, len - 1); ++i)
            for (int c = 0; c < 4; ++c) sum[c] += s[i * step + c];
        for (int i = 0; i < len; ++i) {
            for (int c = 0; c < 4; ++c) d[i * step + c] = static_cast<uint8_t>((sum[c] + window / 2) / window);
            const int add = i + r + 1, sub = i - r;
            if (add < len)
                for (int c = 0; c < 4; ++c) sum[c] += s[add * step + c];
            if (sub >= 0)
                for (int c = 0; c < 4; ++c) sum[c] -= s[sub * step + c];
        }
    }
}

}  // namespace

void blurImage(QImage& image, double radius) {
    if (radius <= 0 || image.isNull()) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied) image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    // A blur radius is about two standard deviations.
    const double sigma = radius / 2.0;
    int boxes[3];
    boxesForGauss(sigma, boxes);
    const int bpl = static_cast<int>(image.bytesPerLine());
    uint8_t* data = image.bits();
    std::vector<uint8_t> tmp(static_cast<size_t>(bpl) * h);
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(data, tmp.data(), w, h, 4, bpl, boxes[pass]);  // rows
        boxPass(tmp.data(), data, h, w, bpl, 4, boxes[pass]);  // columns
    }
}

QImage blurredWithMargin(const QImage& image, double radius, QPoint* offset) {
    const int m = static_cast<int>(std::ceil(std::max(0.0, radius) * 1.5));
    QImage out(image.width() + 2 * m, image.height() + 2 * m, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(image.devicePixelRatio());
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        p.drawImage(QPointF(m / out.devicePixelRatio(), m / out.devicePixelRatio()), image);
    }
    blurImage(out, radius);
    if (offset) *offset = QPoint(-m, -m);
    return out;
}

}  // namespace pavane
