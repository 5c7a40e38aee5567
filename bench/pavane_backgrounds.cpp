// One frame of each animated background at 800×600, painted into an image as the window's
// backing store receives it. The goal is at most 4 ms per frame, so 60 frames a second cost under
// a quarter of one core.

#include "Pavane/foundation/AuroraClouds.h"
#include "Pavane/foundation/FluidGradientView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

namespace {

const QSize kSize(800, 600);

void BM_AuroraFrame(benchmark::State& state) {
    const double blur = static_cast<double>(state.range(0));
    pavane::AuroraClouds clouds(blur, pavane::AuroraTheme::standard(), true);
    QImage target(kSize, QImage::Format_ARGB32_Premultiplied);
    double t = 0;
    for (auto _ : state) {
        QPainter p(&target);
        clouds.renderFrame(p, kSize, t);
        t += 1.0 / 60;
        benchmark::DoNotOptimize(target.constBits());
    }
}
// CPU time counts every thread (Qt scales images on worker threads).
BENCHMARK(BM_AuroraFrame)->Arg(0)->Arg(10)->Arg(60)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_FluidGradientFrame(benchmark::State& state) {
    using pavane::Color;
    const std::vector<Color> blobs{Color(0.9, 0.2, 0.3), Color(0.2, 0.4, 0.9), Color(0.3, 0.8, 0.5)};
    const std::vector<Color> highlights{Color(1.0, 0.9, 0.4), Color(0.6, 0.3, 0.9)};
    pavane::FluidGradientView view(blobs, highlights, 0.5);
    // The blur a 800×600 view gets with the usual exponent 0.75: 600^0.75.
    view.setBlurRadius(std::pow(600.0, 0.75));
    for (auto& b : view.baseLayer().sublayers()) b->animate(0.5);
    for (auto& b : view.highlightLayer().sublayers()) b->animate(0.5);
    QImage target(kSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view.stepAnimations(1.0 / 60);
        QPainter p(&target);
        view.renderFrame(p, kSize);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_FluidGradientFrame)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
