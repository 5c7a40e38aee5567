/*
 * Turns rows of packed hex colours into positioned cells once, in the constructor, so that hit
 * testing and drawing rely on one cell size. colorAt() finds a cell by dividing the point by that
 * size, while image() paints the stored rectangles. The overall width and height use whole-point
 * cell sizes and the first row's length, so they bound the picture but not the hit test.
 */
#include "Pavane/controls/colour/PaletteConfig.h"

#include "Divodizara/system/ColorCodes.h"
#include "platform/core/ColorQt.h"

#include <QPainter>

#include <cmath>

namespace pavane {

namespace {

constexpr double defaultCell = 18.0;
// Cells larger than this would make an image of absurd size.
constexpr double largestCell = 1000.0;

// Each dimension is judged on its own, so 0 × 20 becomes 18 × 20. colorAt() divides by the result,
// which therefore must not be zero.
double saneCell(double v) { return std::isfinite(v) && v > 0 && v <= largestCell ? v : defaultCell; }

}  // namespace

PaletteConfig::PaletteConfig(const std::vector<std::vector<std::uint32_t>>& colors, std::optional<QSizeF> cellSize) {
    const QSizeF size = cellSize.value_or(QSizeF(defaultCell, defaultCell));
    cellSize_ = QSizeF(saneCell(size.width()), saneCell(size.height()));
    for (size_t i = 0; i < colors.size(); ++i) {
        std::vector<Cell> row;
        for (size_t j = 0; j < colors[i].size(); ++j) {
            // The cells take the ÷255 colour of the hex initialiser.
            const auto c = divodizara::nsColorHex(std::int64_t(colors[i][j]), 1.0);
            // A value that yields no colour becomes a black cell, so the later columns of the row
            // keep their index.
            row.push_back({QRectF(j * cellSize_.width(), i * cellSize_.height(), cellSize_.width(), cellSize_.height()),
                           c ? platform::toQColor(*c) : QColor(Qt::black)});
        }
        palette_.push_back(std::move(row));
    }
    // Rows may differ in length. Sizes are truncated before multiplying: 12 columns of 18.5 give
    // 12 × 18 = 216.
    const std::size_t firstRow = palette_.empty() ? 0 : palette_.front().size();
    paletteW_ = int(cellSize_.width()) * int(firstRow);
    paletteH_ = int(cellSize_.height()) * int(palette_.size());
}

std::optional<QColor> PaletteConfig::colorAt(QPointF p) const {
    // NaN would pass both range tests below, as its comparisons are false, and reach the casts to
    // size_t.
    if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return std::nullopt;
    // Rounded down: a point just above or left of the palette lies in row or column −1.
    const double row = std::floor(p.y() / cellSize_.height());
    const double column = std::floor(p.x() / cellSize_.width());
    // Tested as a double, because casting a negative or huge double to size_t is undefined.
    if (row < 0 || row >= double(palette_.size())) return std::nullopt;
    const auto& cells = palette_[size_t(row)];
    if (column < 0 || column >= double(cells.size())) return std::nullopt;
    return cells[size_t(column)].color;
}

QImage PaletteConfig::image(qreal dpr) const {
    // A cell size below 1 truncates to 0, so such a palette has cells but a null image.
    if (paletteW_ <= 0 || paletteH_ <= 0) return {};
    // The buffer is in device pixels: 216 × 162 at ratio 2 gives 432 × 324. Setting the ratio
    // before painting lets the cells' logical rectangles be used as they are.
    QImage img(QSize(paletteW_, paletteH_) * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    for (const auto& row : palette_)
        for (const Cell& cell : row) p.fillRect(cell.rect, cell.color);
    return img;
}

PaletteConfig PaletteConfig::defaultPalette() {
    static const std::vector<std::vector<std::uint32_t>> rows = {
        {0xFFFFCD, 0xFFF8AB, 0xFDEE9D, 0xFFCA00, 0xFFB600, 0xFFA300, 0xFFABDF, 0xFF93D4, 0xFF7BC7, 0xFF9EB0, 0xFF88A0, 0xFF7190},
        {0xFFE76E, 0xFFE04A, 0xFFD81C, 0xFFB600, 0xFF7900, 0xFF6504, 0xFF61BE, 0xFF44B0, 0xFF1BA3, 0xFF5B80, 0xFF4270, 0xFA235F},
        {0xFFCF00, 0xFFC800, 0xFFBF00, 0xFF4F09, 0xFF3112, 0xFF0114, 0xFF0099, 0xFF008C, 0xFF0080, 0xF5004E, 0xEC003E, 0xE6002B},
        {0xC5F8FF, 0xA1F4FF, 0x7BEFFF, 0x00FFFF, 0x00F0EE, 0x00DDDB, 0x00D0FF, 0x00B6F7, 0x009BED, 0xAB45D2, 0x9C3CC6, 0x9030BB},
        {0x42EAFF, 0x00E5FF, 0x00DFFF, 0x00C9C9, 0x00B6B8, 0x00A29F, 0x0083E1, 0x0067D3, 0x004DC8, 0x8129AB, 0x741E9E, 0x661390},
        {0x00DBFF, 0x00D5FF, 0x00D1FF, 0x008F8D, 0x007C7A, 0x006967, 0x0033B9, 0x0018AC, 0x0000A0, 0x580785, 0x490177, 0x390069},
        {0x77EB96, 0x5DDB89, 0x42CB7D, 0xC1C07A, 0xAFAE68, 0x9E9D59, 0xEA9955, 0xD2884C, 0xBA7644, 0xCFE3F0, 0xB8CCD9, 0x9FB5C5},
        {0x24BA6F, 0x00AA63, 0x009A57, 0x8C8A49, 0x7B7937, 0x6A6827, 0xA3653A, 0x8C5433, 0x744226, 0x889EAE, 0x708797, 0x597080},
        {0x008B49, 0x00783A, 0x00692E, 0x585614, 0x474500, 0x353200, 0x5A3121, 0x432015, 0x2A0E0F, 0x425969, 0x2B4251, 0x132A3A},
    };
    return PaletteConfig(rows, std::nullopt);
}

const std::vector<std::uint32_t>& PaletteConfig::greys() {
    static const std::vector<std::uint32_t> values = {0x000000, 0x2A2A2A, 0x3F3F3F, 0x545454, 0x696969, 0x7E7E7E,
                                                      0x939393, 0xA8A8A8, 0xBDBDBD, 0xD2D2D2, 0xE7E7E7, 0xFFFFFF};
    return values;
}

}  // namespace pavane
