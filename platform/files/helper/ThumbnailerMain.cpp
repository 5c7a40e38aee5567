// lumbra-thumbnailer: renders one thumbnail of a PDF (its first page) or a video (a frame a tenth
// into it) to a PNG. The thumbnail cache runs it as a child process with limits on memory and CPU
// time, so a malformed or hostile file can only take this process down, never the application.
//
//   lumbra-thumbnailer pdf|video <input> <output.png> <pixels>
//
// Exit codes: 0 written, 1 bad arguments, 2 the file could not be read or rendered.

#include "platform/core/FileQt.h"

#include <libffmpegthumbnailer/videothumbnailerc.h>
#include <poppler/qt6/poppler-qt6.h>

#include <QGuiApplication>
#include <QImage>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// Poppler and Qt keep some memory for the process's life; a sanitizer build must not fail on it.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

namespace {

void limit(int resource, rlim_t value) {
    rlimit r{value, value};
    setrlimit(resource, &r);
}

int renderPdf(const char* input, const char* output, int pixels) {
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

int renderVideo(const char* input, const char* output, int pixels) {
    video_thumbnailer* thumbnailer = video_thumbnailer_create();
    if (!thumbnailer) return 2;
    video_thumbnailer_set_size(thumbnailer, pixels, 0);
    thumbnailer->thumbnail_image_type = Png;
    thumbnailer->seek_percentage = 10;
    const int result = video_thumbnailer_generate_thumbnail_to_file(thumbnailer, input, output);
    video_thumbnailer_destroy(thumbnailer);
    return result == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return 1;
    const int pixels = std::atoi(argv[4]);
    if (pixels < 16 || pixels > 1024) return 1;
    // Backstops; the parent also kills a child that takes too long.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // (A sanitizer reserves far more address space than it uses.)
    limit(RLIMIT_AS, rlim_t(1) << 30);
#endif
    limit(RLIMIT_CPU, 20);
    limit(RLIMIT_CORE, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (std::strcmp(argv[1], "pdf") == 0) return renderPdf(argv[2], argv[3], pixels);
    if (std::strcmp(argv[1], "video") == 0) return renderVideo(argv[2], argv[3], pixels);
    return 1;
}
