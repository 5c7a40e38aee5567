// lumbra-thumbnailer: renders one thumbnail of a PDF (its first page) or a video (a frame a tenth
// into it) to a PNG. The thumbnail cache runs it as a child process with limits on memory and CPU
// time, so a malformed or hostile file can only take this process down, never the application.
//
//   lumbra-thumbnailer pdf|video <input> <output.png> <pixels>
//
// Exit codes: 0 written, 1 bad arguments, 2 the file could not be read or rendered (also when the
// decoder for its kind cannot be loaded, so the cache remembers it like an undecodable file).
//
// A start costs mostly the mapping of libraries, and the decoders bring hundreds (Poppler and Qt
// for a PDF, the codecs for a video). So this program links neither: it loads the decoder of the
// kind asked for, once the input is known to be a readable file with something in it.

#include "platform/core/RegularFile.h"

#include <libffmpegthumbnailer/videothumbnailerc.h>  // the C interface's types only: loaded below

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// Poppler and Qt keep some memory for the process's life; a sanitizer build must not fail on it.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

namespace {

// The runtime package's name of the video library (its soname, which the -dev package's symlink
// need not be installed for). LUMBRA_THUMBNAILER_VIDEO_LIBRARY names another, for the tests.
constexpr const char* kVideoLibrary = "libffmpegthumbnailer.so.4";

void limit(int resource, rlim_t value) {
    rlimit r{value, value};
    setrlimit(resource, &r);
}

// A regular file this process can open, and not empty (no decoder makes a picture of nothing):
// anything else fails before a decoder is loaded.
bool readable(const char* path) {
    struct stat st {};
    const int fd = platform::openRegularFile(path, &st);
    if (fd < 0) return false;
    ::close(fd);
    return st.st_size > 0;
}

void* load(const std::string& library) { return ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL); }

template <typename F>
F symbol(void* library, const char* name) {
    return reinterpret_cast<F>(::dlsym(library, name));
}

// The folder of the application's libraries, beside this program's own (bin/ and lib/, built and
// installed), where the PDF module is.
std::string libraryFolder() {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    std::string path(self, static_cast<size_t>(n));
    path.erase(path.find_last_of('/') + 1);
    return path + "../lib/";
}

int renderPdf(const char* input, const char* output, int pixels) {
    void* module = load(libraryFolder() + LUMBRA_THUMBNAILER_PDF_MODULE);
    if (!module) return 2;
    const auto render = symbol<int (*)(const char*, const char*, int)>(module, "lumbra_render_pdf_page");
    // Not closed: Qt and Poppler keep state for the process's life.
    return render ? render(input, output, pixels) : 2;
}

int renderVideo(const char* input, const char* output, int pixels) {
    const char* given = std::getenv("LUMBRA_THUMBNAILER_VIDEO_LIBRARY");
    void* library = load(given && *given ? given : kVideoLibrary);
    if (!library) return 2;
    const auto create = symbol<video_thumbnailer* (*)()>(library, "video_thumbnailer_create");
    const auto destroy = symbol<void (*)(video_thumbnailer*)>(library, "video_thumbnailer_destroy");
    const auto setSize = symbol<int (*)(video_thumbnailer*, int, int)>(library, "video_thumbnailer_set_size");
    const auto generate = symbol<int (*)(video_thumbnailer*, const char*, const char*)>(
        library, "video_thumbnailer_generate_thumbnail_to_file");
    if (!create || !destroy || !setSize || !generate) return 2;
    video_thumbnailer* thumbnailer = create();
    if (!thumbnailer) return 2;
    setSize(thumbnailer, pixels, 0);
    thumbnailer->thumbnail_image_type = Png;
    thumbnailer->seek_percentage = 10;
    const int result = generate(thumbnailer, input, output);
    destroy(thumbnailer);
    return result == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return 1;
    const int pixels = std::atoi(argv[4]);
    if (pixels < 16 || pixels > 1024) return 1;
    const bool pdf = std::strcmp(argv[1], "pdf") == 0;
    if (!pdf && std::strcmp(argv[1], "video") != 0) return 1;
    // Backstops; the parent also kills a child that takes too long.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // (A sanitizer reserves far more address space than it uses.)
    limit(RLIMIT_AS, rlim_t(1) << 30);
#endif
    limit(RLIMIT_CPU, 20);
    limit(RLIMIT_CORE, 0);
    if (!readable(argv[2])) return 2;
    return pdf ? renderPdf(argv[2], argv[3], pixels) : renderVideo(argv[2], argv[3], pixels);
}
