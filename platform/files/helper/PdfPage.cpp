// The PDF half of lumbra-thumbnailer, a module the helper loads only for a PDF: Poppler and Qt are
// mapped by the starts that need them, not by every video's.

#include "platform/core/FileQt.h"

#include <poppler/qt6/poppler-qt6.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <memory>

// Renders the first page of `input` so that its longest side is `pixels` long and writes it to
// `output` as a PNG. 0 written, 2 not readable or not rendered. No QGuiApplication is needed:
// Poppler draws with its own rasteriser and fonts, and the PNG writer is built into QtGui.
extern "C" __attribute__((visibility("default"))) int lumbra_render_pdf_page(const char* input, const char* output,
                                                                             int pixels) {
    // Opened by the path's bytes (a name need not be UTF-8); the document reads it while it lives.
    QFile file;
    if (!platform::openForReading(file, input)) return 2;
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(&file);
    if (!document || document->isLocked() || document->numPages() < 1) return 2;
    std::unique_ptr<Poppler::Page> page = document->page(0);
    if (!page) return 2;
    const QSizeF points = page->pageSizeF();
    const double longest = std::max(points.width(), points.height());
    if (longest <= 0) return 2;
    // Points are 1/72 inch: this resolution makes the longest side `pixels` long.
    const double dpi = 72.0 * pixels / longest;
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    QImage image = page->renderToImage(dpi, dpi);
    if (image.isNull()) return 2;
    return image.save(QString::fromLocal8Bit(output), "png") ? 0 : 2;
}
