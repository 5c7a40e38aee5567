/*
 * Blurs and scales images with integer arithmetic on premultiplied pixels. blurImage() turns a
 * radius into three box sizes and runs a row pass and a column pass for each, swapping between the
 * image and a scratch buffer. blurredWithMargin() first pads the image so the blur has room to
 * spread. scaleBilinearInto() widens the source rows, then mixes neighbouring ones into each
 * target row. The pixel helpers rely on premultiplied input, where colour channels can be averaged
 * without regard to alpha.
 */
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
    // The width must be odd so that the window is centred on a pixel.
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    // Of the three passes, m use the smaller width. For sigma 2, wIdeal is 4.12, the widths are 3
    // and 5, mIdeal is 1.5 and m is 2, so the box radii are 1, 1 and 2.
    const double mIdeal = (12 * sigma * sigma - 3 * wl * wl - 4 * 3 * wl - 3 * 3) / (-4.0 * wl - 4);
    const int m = static_cast<int>(std::round(mIdeal));
    for (int i = 0; i < 3; ++i) boxes[i] = ((i < m ? wl : wu) - 1) / 2;
}

// Horizontal running-sum box pass of radius r over every row; pixels outside count as transparent.
void boxRows(const uint8_t* src, uint8_t* dst, int w, int h, int bpl, int r) {
    const uint32_t window = 2 * r + 1;
    // Fixed-point reciprocal: (sum * mul) >> 24 divides by the window with rounding.
    const uint64_t mul = ((uint64_t{1} << 24) + window / 2) / window;
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + static_cast<size_t>(y) * bpl;
        uint8_t* d = dst + static_cast<size_t>(y) * bpl;
        uint32_t sum[4] = {0, 0, 0, 0};
        // Fills the window for x = 0. Its left half lies outside and adds nothing, and the bound
        // covers images narrower than the radius.
        for (int i = 0; i <= std::min(r, w - 1); ++i)
            for (int c = 0; c < 4; ++c) sum[c] += s[i * 4 + c];
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) d[x * 4 + c] = static_cast<uint8_t>((sum[c] * mul + (1u << 23)) >> 24);
            // Slides the window for the next x. The subtracted pixel is read after its own
            // position was written, so src and dst must be different buffers.
            const int add = x + r + 1, sub = x - r;
            if (add < w)
                for (int c = 0; c < 4; ++c) sum[c] += s[add * 4 + c];
            if (sub >= 0)
                for (int c = 0; c < 4; ++c) sum[c] -= s[sub * 4 + c];
        }
    }
}

// Vertical pass, streaming whole rows through one running sum per column (cache-friendly).
void boxColumns(const uint8_t* src, uint8_t* dst, int w, int h, int bpl, int r, std::vector<uint32_t>& sums) {
    const uint32_t window = 2 * r + 1;
    const uint64_t mul = ((uint64_t{1} << 24) + window / 2) / window;
    const int n = w * 4;
    // The caller passes the same vector to each pass to save allocations, so old sums are cleared
    // here.
    sums.assign(n, 0);
    uint32_t* sum = sums.data();
    for (int i = 0; i <= std::min(r, h - 1); ++i) {
        const uint8_t* row = src + static_cast<size_t>(i) * bpl;
        for (int k = 0; k < n; ++k) sum[k] += row[k];
    }
    for (int y = 0; y < h; ++y) {
        uint8_t* d = dst + static_cast<size_t>(y) * bpl;
        for (int k = 0; k < n; ++k) d[k] = static_cast<uint8_t>((sum[k] * mul + (1u << 23)) >> 24);
        const int add = y + r + 1, sub = y - r;
        if (add < h) {
            const uint8_t* row = src + static_cast<size_t>(add) * bpl;
            for (int k = 0; k < n; ++k) sum[k] += row[k];
        }
        if (sub >= 0) {
            const uint8_t* row = src + static_cast<size_t>(sub) * bpl;
            for (int k = 0; k < n; ++k) sum[k] -= row[k];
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
    // bits() detaches shared pixel data, so other copies of the image stay unblurred.
    uint8_t* data = image.bits();
    std::vector<uint8_t> tmp(static_cast<size_t>(bpl) * h);
    std::vector<uint32_t> sums;
    for (int pass = 0; pass < 3; ++pass) {
        // Radius 0 is a one-pixel window, which would only copy. Small blurs can consist of such
        // passes alone: a radius of 1 gives three of them.
        if (boxes[pass] <= 0) continue;
        boxRows(data, tmp.data(), w, h, bpl, boxes[pass]);
        boxColumns(tmp.data(), data, w, h, bpl, boxes[pass], sums);
    }
}

namespace {

// Mixes two premultiplied pixels, w of 256 toward b; two channels per multiply.
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t w) {
    // w must be 0 to 256. A channel then reaches at most 255 × 256, which fits its 16-bit slot and
    // cannot spill into the next one.
    const uint32_t iw = 256 - w;
    const uint32_t rb = (((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    // These products already sit in the high byte of each slot, so they are masked without
    // shifting back.
    const uint32_t ag = (((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
    return rb | ag;
}

// x × a / 255 for every channel of x.
inline uint32_t byteMul(uint32_t x, uint32_t a) {
    uint32_t t = (x & 0x00FF00FFu) * a;
    // Adding t / 256 and a half before the shift gives a rounded division by 255: 255 × 128 =
    // 32640 becomes 32895, and shifted 128.
    t = ((t + ((t >> 8) & 0x00FF00FFu) + 0x00800080u) >> 8) & 0x00FF00FFu;
    x = ((x >> 8) & 0x00FF00FFu) * a;
    x = (x + ((x >> 8) & 0x00FF00FFu) + 0x00800080u) & 0xFF00FF00u;
    return x | t;
}

}  // namespace

void scaleBilinearInto(QImage& target, const QImage& source, std::optional<QColor> background) {
    const int dw = target.width(), dh = target.height();
    const int sw = source.width(), sh = source.height();
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    // Source position of each target column: its centre mapped back, as 24.8 fixed point.
    std::vector<int> x0(dw);
    std::vector<uint32_t> wx(dw);
    for (int x = 0; x < dw; ++x) {
        // Widening 2 pixels to 8, column 3 maps to 0.375, stored as 96, which takes 96/256 of
        // pixel 1. Columns 0 and 7 fall outside and are clamped to the edge pixels.
        const double sx = std::clamp((x + 0.5) * sw / dw - 0.5, 0.0, double(sw - 1));
        const int fx = static_cast<int>(sx * 256);
        x0[x] = std::min(fx >> 8, sw - 1);
        wx[x] = x0[x] + 1 < sw ? (fx & 0xFF) : 0;
    }
    // Every source row widened once; each target row then mixes two of them (contiguous, so the
    // compiler vectorises it).
    std::vector<uint32_t> wide(static_cast<size_t>(sh) * dw);
    for (int y = 0; y < sh; ++y) {
        const auto* r = reinterpret_cast<const uint32_t*>(source.constScanLine(y));
        uint32_t* w = wide.data() + static_cast<size_t>(y) * dw;
        for (int x = 0; x < dw; ++x) {
            const int a = x0[x];
            w[x] = mix(r[a], r[std::min(a + 1, sw - 1)], wx[x]);
        }
    }
    // Full alpha makes the plain colour valid as a premultiplied one.
    const uint32_t bg = background ? background->rgba() | 0xFF000000u : 0;
    for (int y = 0; y < dh; ++y) {
        const double sy = std::clamp((y + 0.5) * sh / dh - 0.5, 0.0, double(sh - 1));
        const int fy = static_cast<int>(sy * 256);
        const int y0 = std::min(fy >> 8, sh - 1);
        const int y1 = std::min(y0 + 1, sh - 1);
        const uint32_t wy = fy & 0xFF;
        const uint32_t* r0 = wide.data() + static_cast<size_t>(y0) * dw;
        const uint32_t* r1 = wide.data() + static_cast<size_t>(y1) * dw;
        auto* out = reinterpret_cast<uint32_t*>(target.scanLine(y));
        for (int x = 0; x < dw; ++x) out[x] = mix(r0[x], r1[x], wy);
        // Adds the background in proportion to the missing alpha, which brings the alpha to
        // exactly 255.
        if (background)
            for (int x = 0; x < dw; ++x) out[x] = out[x] + byteMul(bg, 255 - (out[x] >> 24));
    }
}

QImage blurredWithMargin(const QImage& image, double radius, QPoint* offset) {
    // In image pixels: radius 4 gives a margin of 6, while its box radii 1, 1 and 2 reach 4.
    const int m = static_cast<int>(std::ceil(std::max(0.0, radius) * 1.5));
    QImage out(image.width() + 2 * m, image.height() + 2 * m, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(image.devicePixelRatio());
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        // The painter works in logical units once the pixel ratio is set, so the pixel margin is
        // divided by it.
        p.drawImage(QPointF(m / out.devicePixelRatio(), m / out.devicePixelRatio()), image);
    }
    blurImage(out, radius);
    if (offset) *offset = QPoint(-m, -m);
    return out;
}

}  // namespace pavane
