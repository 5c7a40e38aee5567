// Thumbnails of a grid of generated files through the tiles' picture models (FilePreviewVM on the
// six-slot queue and the freedesktop cache), cold (empty cache) and warm (every thumbnail cached),
// against two references measured in the same run:
//   naive:      one thread decodes each file whole (no scaled decoding), scales it to the tile and
//               keeps nothing (text drawn as a page, unknown files skipped);
//   cached PNG: one thread reading the same cached PNGs the warm run reads.
//
// The files, in grid order, repeat: a 12-megapixel JPEG (4000x3000), a 1600x1200 PNG, a text
// file and a file of no known type. Every other JPEG comes from a camera: it carries a 160x120
// Exif preview, as cameras write them; the others (exported, edited) carry none. Counters:
// "first40_ms" (the first 40 tiles with their final picture, against 15 frames at 60 fps =
// 250 ms), "first40_cpu_ms" and "cpu_ms" (the process's CPU time up to then and for the whole
// run: the work itself, which a loaded machine stretches less than the wall time; the queue's
// workers run at nice 5), "main_ms_per_thumb" (main-thread CPU time per tile: the main thread runs the main queue
// as the application's event loop does, asleep until work is posted to it) and the ratio to the
// reference. Goals: cold <= 0.3x naive, first 40 within 250 ms; warm
// <= 0.05x naive and no slower than the cached-PNG reference; <= 0.5 ms of main thread per tile.
//
// LUMBRA_BENCH_TILES (default 200) sets the number of files; QT_SCALE_FACTOR=2 measures the large
// (256-pixel) flavour. PDFs and videos (the child helper) are not part of the mix.

#include "bench/BenchHome.h"
#include "bench/ThreadCpu.h"

#include "app/tiles/FilePreviewVM.h"
#include "app/tiles/ThumbnailLoader.h"
#include "app/startup/EngineServices.h"

#include "platform/core/URL.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/files/ThumbnailCache.h"
#include "platform/testsupport/ExifJpeg.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string tempRoot() { return bench::tempRoot("thumbs-bench"); }

int tileCount() {
    const char* n = std::getenv("LUMBRA_BENCH_TILES");
    return n ? std::max(8, std::atoi(n)) : 200;
}

QImage photo(int w, int h, unsigned seed) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(30, 90, 160));
    g.setColorAt(0.6, QColor(235, 140, 40));
    g.setColorAt(1, QColor(60, 30, 20));
    p.fillRect(image.rect(), g);
    // Some detail, so the JPEG is photo-sized rather than a flat gradient.
    std::mt19937 random(seed);
    for (int i = 0; i < 4000; ++i) {
        p.setPen(QColor(random() % 256, random() % 256, random() % 256));
        p.drawLine(random() % w, random() % h, random() % w, random() % h);
    }
    return image;
}

// The files, in grid order.
const std::vector<std::string>& files() {
    static std::vector<std::string> list = [] {
        const std::string dir = tempRoot() + "/files";
        fs::create_directories(dir);
        const std::string jpeg = dir + "/template.jpg", camera = dir + "/template-camera.jpg", png = dir + "/template.png";
        const QImage picture = photo(4000, 3000, 1);
        QImageWriter(QString::fromStdString(jpeg), "jpeg").write(picture);
        {
            QFile file(QString::fromStdString(camera));
            (void)file.open(QIODevice::WriteOnly);
            file.write(platform::test::jpegWithExifThumbnail(
                picture, picture.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        }
        QImageWriter(QString::fromStdString(png), "png").write(photo(1600, 1200, 2));
        std::vector<std::string> out;
        for (int i = 0; i < tileCount(); ++i) {
            const std::string base = dir + "/item-" + std::to_string(i);
            switch (i % 4) {
            case 0: fs::copy_file(i % 8 == 0 ? camera : jpeg, out.emplace_back(base + ".jpg")); break;
            case 1: fs::copy_file(png, out.emplace_back(base + ".png")); break;
            case 2: {
                std::ofstream(out.emplace_back(base + ".txt")) << "Notes " << i << "\nMilk\nBread\nCoffee\n";
                break;
            }
            default: {
                std::ofstream f(out.emplace_back(base + ".bin"), std::ios::binary);
                for (int b = 0; b < 4096; ++b) f.put(static_cast<char>((b * 7919 + i) & 0xFF));
            }
            }
        }
        fs::remove(jpeg);
        fs::remove(camera);
        fs::remove(png);
        return out;
    }();
    return list;
}

// The shared loader's cache: $XDG_CACHE_HOME/thumbnails of the benchmark's home.
std::string cacheRoot() { return platform::ThumbnailCache::defaultRoot(); }

struct RunFigures {
    double wallMs = 0, first40Ms = 0, mainCpuMs = 0, first40CpuMs = 0, cpuMs = 0;
};

// Milliseconds of CPU the whole process has used so far (the queue's workers included).
double processCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs the main queue until `done()`, as the application's event loop runs it: asleep until a
// block is posted (a slow timer only bounds the wait), so the main thread's CPU time is the work
// done for the tiles and not the polling of a wait loop.
bool runMainAsTheAppDoes(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    QTimer bound;
    bound.start(100);
    platform::test::drainMainQueue();
    while (!done()) {
        if (Clock::now() >= end) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Every file's picture model asked in grid order; returns when every tile has its final picture.
RunFigures loadAll() {
    auto& loader = lumbra::ThumbnailLoader::shared();
    std::vector<std::shared_ptr<lumbra::FilePreviewVM>> models;
    const auto& list = files();
    models.reserve(list.size());
    const double cpu0 = bench::threadCpuMs(), process0 = processCpuMs();
    const auto start = Clock::now();
    for (const auto& path : list) {
        auto model = std::make_shared<lumbra::FilePreviewVM>(platform::URL::fileURLWithPath(path, false), &loader);
        model->loadThumbnail(0);
        models.push_back(std::move(model));
    }
    RunFigures figures;
    const std::size_t firstCount = std::min<std::size_t>(40, models.size());
    auto doneUpTo = [&](std::size_t n) {
        return std::all_of(models.begin(), models.begin() + static_cast<long>(n), [](const auto& m) { return !m->isPlaceholder(); });
    };
    runMainAsTheAppDoes([&] { return doneUpTo(firstCount); }, std::chrono::minutes(5));
    figures.first40Ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    figures.first40CpuMs = processCpuMs() - process0;
    runMainAsTheAppDoes([&] { return doneUpTo(models.size()); }, std::chrono::minutes(5));
    figures.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    figures.mainCpuMs = bench::threadCpuMs() - cpu0;
    figures.cpuMs = processCpuMs() - process0;
    models.clear();
    platform::test::runMainUntil([&] { return loader.operationCount() == 0; }, std::chrono::minutes(1));
    return figures;
}

double naiveMs = 0, cachedPngMs = 0;

void report(benchmark::State& state, const RunFigures& f, double reference) {
    state.SetIterationTime(f.wallMs / 1e3);
    state.counters["first40_ms"] = f.first40Ms;
    state.counters["first40_cpu_ms"] = f.first40CpuMs;
    state.counters["cpu_ms"] = f.cpuMs;
    state.counters["main_ms_per_thumb"] = f.mainCpuMs / static_cast<double>(files().size());
    if (reference > 0) state.counters["x_reference"] = f.wallMs / reference;
}

// The reference: one thread, whole decode, scale, nothing kept.
void BM_NaiveFullDecode(benchmark::State& state) {
    const auto& list = files();
    for (auto _ : state) {
        const auto start = Clock::now();
        for (const auto& path : list) {
            const QString file = QString::fromStdString(path);
            QImage picture;
            if (path.ends_with(".jpg") || path.ends_with(".png")) {
                picture = QImage(file).scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            } else if (path.ends_with(".txt")) {
                QFile text(file);
                (void)text.open(QIODevice::ReadOnly);
                picture = QImage(96, 128, QImage::Format_ARGB32);
                picture.fill(Qt::white);
                QPainter p(&picture);
                p.drawText(picture.rect().adjusted(4, 4, -4, -4), Qt::AlignLeft | Qt::AlignTop, QString::fromUtf8(text.readAll()));
            }
            benchmark::DoNotOptimize(picture);
        }
        naiveMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.SetIterationTime(naiveMs / 1e3);
    }
}
BENCHMARK(BM_NaiveFullDecode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_ColdThumbnails(benchmark::State& state) {
    for (auto _ : state) {
        fs::remove_all(cacheRoot());
        report(state, loadAll(), naiveMs);
    }
}
BENCHMARK(BM_ColdThumbnails)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// One thread reading the cached PNGs the warm run reads (the cache is full after the cold run).
void BM_ReadCachedPngsOneThread(benchmark::State& state) {
    platform::ThumbnailCache cache(cacheRoot());
    const int size = lumbra::ThumbnailLoader::pixelSize();
    for (auto _ : state) {
        const auto start = Clock::now();
        for (const auto& path : files())
            if (auto png = cache.lookup(path, size)) benchmark::DoNotOptimize(QImage(QString::fromStdString(*png)));
        cachedPngMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.SetIterationTime(cachedPngMs / 1e3);
    }
}
BENCHMARK(BM_ReadCachedPngsOneThread)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_WarmThumbnails(benchmark::State& state) {
    for (auto _ : state) {
        const RunFigures f = loadAll();
        report(state, f, naiveMs);
        if (cachedPngMs > 0) state.counters["x_cached_png"] = f.wallMs / cachedPngMs;
    }
}
BENCHMARK(BM_WarmThumbnails)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string home = tempRoot() + "/home";
    fs::create_directories(home);
    bench::useHome(home);
    QApplication app(argc, argv);
    lumbra::startEngineServices();  // as the application brings the engine up
    files();  // made before any timing
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    fs::remove_all(tempRoot());
    return 0;
}
