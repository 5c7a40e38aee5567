#pragma once

// A palette of colour cells: rows of colours given as 0xRRGGBB (bytes / 255), laid out as cells of
// one size, row i at y = i × cell height, column j at x = j × cell width.
//
//   PaletteConfig palette({{0xFF0000, 0x00FF00}, {0x0000FF}}, QSizeF(10, 20));
//   palette.paletteW  // 20: the cell width in whole points × the first row's length
//
// A missing, non-finite or non-positive cell size is 18 × 18. An empty palette is 0 × 0 and picks
// nothing. colorAt rounds positions down, so a point above or left of the palette is no cell.

#include "pavane_export.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <optional>
#include <vector>

namespace pavane {

class PAVANE_EXPORT PaletteConfig {
public:
    PaletteConfig(const std::vector<std::vector<std::uint32_t>>& colors, std::optional<QSizeF> cellSize);

    // The library's default palette (9 rows of 12) and its twelve greys from black to white.
    static PaletteConfig defaultPalette();
    static const std::vector<std::uint32_t>& greys();

    struct Cell {
        QRectF rect;
        QColor color;
    };
    const std::vector<std::vector<Cell>>& palette() const { return palette_; }
    QSizeF cellSize() const { return cellSize_; }
    int paletteW() const { return paletteW_; }
    int paletteH() const { return paletteH_; }
    double border() const { return 4; }

    // The colour of the cell under a point (top-left origin), if any.
    std::optional<QColor> colorAt(QPointF point) const;
    // The palette drawn top-down at a device pixel ratio, row 0 at the top.
    QImage image(qreal devicePixelRatio = 1.0) const;

private:
    std::vector<std::vector<Cell>> palette_;
    QSizeF cellSize_;
    int paletteW_ = 0;
    int paletteH_ = 0;
};

}  // namespace pavane
