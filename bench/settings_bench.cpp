// The settings window's list pages over a large fixture (5,000 ignored files, 2,000 ignored folders,
// 300 extensions, 100 watched folders), against a 60 fps frame (16.7 ms) and a naive page in the
// same run: a widget per row and a quadratic removal of repeats.
//
//   page build:  the page made, laid out at the window's size and painted once (grab).
//   drop:        one dropped file: read, append, remove repeats, encode, store, the file's write
//                started at once, the view model's re-read and the page's list update. Measured on
//                the main thread: its CPU time ("cpu_ms", "cpu_p99_ms") and the wall time from the
//                drop to the end of the main queue's work (the mean, "p99_ms"). The file's write
//                runs on the store's queue meanwhile; each drop waits for it after its measurement,
//                so no write is left over for the next. The naive drop does everything on the main
//                thread, the file's write included.
// Goals: each page within one frame and at most 0.25x the naive page; a drop's main-thread p99
// within one frame and at most 0.25x the naive drop (printed at the end with the ratios).

#include "bench/BenchHome.h"
#include "bench/ThreadCpu.h"

#include "app/base/Config.h"
#include "app/settings/PreferenceViewModel.h"
#include "app/settings/SettingsListCommands.h"
#include "app/settings/SettingsListPage.h"
#include "app/startup/EngineServices.h"

#include "Divodizara/core/Collections.h"
#include "platform/basalt/ConfigUserDefaults.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lumbra::SettingsList;
using platform::URL;

const QSize kPageSize(458, 358);

std::string tempRoot() { return bench::tempRoot("settings-bench"); }

struct Fixture {
    std::shared_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<lumbra::Config> config;
    std::unique_ptr<lumbra::PreferenceViewModel> model;

    Fixture() {
        const std::string base = tempRoot() + "/fixture";
        fs::remove_all(base);
        defaults = std::make_shared<platform::UserDefaults>(base + "/defaults.json");
        config = std::make_unique<lumbra::Config>(std::make_shared<basalt::ConfigUserDefaults>(defaults));
        std::vector<URL> files, dirs, watch;
        std::vector<std::string> exts;
        for (int i = 0; i < 5000; ++i)
            files.push_back(URL::fileURLWithPath(base + "/home/user/Projects/p" + std::to_string(i % 50) + "/file" + std::to_string(i) + ".txt"));
        for (int i = 0; i < 2000; ++i)
            dirs.push_back(URL::fileURLWithPath(base + "/home/user/Ignored/dir" + std::to_string(i), true));
        for (int i = 0; i < 300; ++i) exts.push_back("e" + std::to_string(i));
        for (int i = 0; i < 100; ++i) watch.push_back(URL::fileURLWithPath(base + "/home/user/Watch/w" + std::to_string(i), true));
        config->ignoredFilesJSON.setValue(*lumbra::Config::encodeURLs(files));
        config->ignoredDirsJSON.setValue(*lumbra::Config::encodeURLs(dirs));
        config->ignoredExtensionsJSON.setValue(*lumbra::Config::encodeStrings(exts));
        config->watchListJSON.setValue(*lumbra::Config::encodeURLs(watch));
        config->synchronize();
        platform::test::drainMainQueue();
        model = std::make_unique<lumbra::PreferenceViewModel>(*config, [] { return platform::Result<void>(); }, false);
        fs::create_directories(base + "/drops");
    }
};

Fixture& fixture() {
    static Fixture* f = new Fixture();
    return *f;
}

// The naive page: one row widget with two labels per entry in a scroll area.
QWidget* naivePage(const std::vector<URL>& urls) {
    auto* scroll = new QScrollArea;
    auto* inner = new QWidget;
    auto* v = new QVBoxLayout(inner);
    for (const auto& url : urls) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->addWidget(new QLabel(QString::fromStdString(url.deletingLastPathComponent().path())));
        h->addWidget(new QLabel(QString::fromStdString(url.lastPathComponent())));
        v->addWidget(row);
    }
    scroll->setWidget(inner);
    scroll->setWidgetResizable(true);
    return scroll;
}

std::vector<URL> listOf(SettingsList list) {
    auto& f = fixture();
    switch (list) {
        case SettingsList::ignoredFiles: return f.config->ignoredFiles();
        case SettingsList::ignoredDirs: return f.config->ignoredDirs();
        case SettingsList::watchList: return f.config->watchList();
        case SettingsList::ignoredExtensions: break;
    }
    std::vector<URL> out;
    for (const auto& e : f.config->ignoredExtensions()) out.push_back(URL::fileURLWithPath("/x/a." + e));
    return out;
}

void BM_PageBuild(benchmark::State& state) {
    const auto list = static_cast<SettingsList>(state.range(0));
    auto& f = fixture();
    for (auto _ : state) {
        lumbra::SettingsListPage page(list, *f.model);
        page.resize(kPageSize);
        page.show();
        QImage shot = page.grab().toImage();
        benchmark::DoNotOptimize(shot.constBits());
    }
}
BENCHMARK(BM_PageBuild)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_NaivePageBuild(benchmark::State& state) {
    const auto list = static_cast<SettingsList>(state.range(0));
    const auto urls = listOf(list);
    for (auto _ : state) {
        auto shown = divodizara::distinctAlter(urls);  // quadratic
        std::unique_ptr<QWidget> page(naivePage(shown));
        page->resize(kPageSize);
        page->show();
        QImage shot = page->grab().toImage();
        benchmark::DoNotOptimize(shot.constBits());
    }
}
BENCHMARK(BM_NaivePageBuild)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);

double p99(std::vector<double> ms) {
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, static_cast<std::size_t>(ms.size() * 0.99))];
}

double mean(const std::vector<double>& ms) {
    double sum = 0;
    for (double m : ms) sum += m;
    return ms.empty() ? 0 : sum / double(ms.size());
}

// The drops' figures, kept for the summary after the run.
struct DropFigures {
    double cpuMean = 0, cpuP99 = 0, wallMean = 0, wallP99 = 0;
};
DropFigures dropFigures, naiveDropFigures;

constexpr double kFrameMs = 16.7;

void BM_DropOneFile(benchmark::State& state) {
    auto& f = fixture();
    lumbra::SettingsListPage page(SettingsList::ignoredFiles, *f.model);
    page.resize(kPageSize);
    page.show();
    lumbra::SettingsListCommands commands(*f.config, *f.model);
    std::vector<double> wall, cpu;
    int n = 0;
    const std::string drops = tempRoot() + "/fixture/drops/";
    for (auto _ : state) {
        const auto url = URL::fileURLWithPath(drops + "dropped" + std::to_string(n++) + ".txt");
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = bench::threadCpuMs();
        commands.dropOne(SettingsList::ignoredFiles, url);
        platform::test::drainMainQueue();  // the model's re-read and the page's update
        cpu.push_back(bench::threadCpuMs() - cpuStart);
        wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        f.defaults->drainQueueForTesting();  // the file's write, off the main thread
        platform::test::drainMainQueue();    // and its outcome
        state.ResumeTiming();
    }
    dropFigures = {mean(cpu), p99(cpu), mean(wall), p99(wall)};
    state.counters["p99_ms"] = dropFigures.wallP99;
    state.counters["cpu_ms"] = dropFigures.cpuMean;
    state.counters["cpu_p99_ms"] = dropFigures.cpuP99;
}
BENCHMARK(BM_DropOneFile)->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();

void BM_NaiveDropOneFile(benchmark::State& state) {
    auto& f = fixture();
    std::vector<double> wall, cpu;
    int n = 0;
    const std::string drops = tempRoot() + "/fixture/drops/";
    std::unique_ptr<QWidget> page;
    for (auto _ : state) {
        const auto url = URL::fileURLWithPath(drops + "naive" + std::to_string(n++) + ".txt");
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = bench::threadCpuMs();
        auto list = lumbra::Config::decodeURLs(f.config->ignoredFilesJSON.value());
        list.push_back(url);
        list = divodizara::distinctAlter(list);
        f.config->ignoredFilesJSON.setValue(*lumbra::Config::encodeURLs(list));
        f.config->synchronize();
        page.reset(naivePage(divodizara::distinctAlter(lumbra::Config::decodeURLs(f.config->ignoredFilesJSON.value()))));
        page->resize(kPageSize);
        page->show();
        platform::test::drainMainQueue();
        cpu.push_back(bench::threadCpuMs() - cpuStart);
        wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    naiveDropFigures = {mean(cpu), p99(cpu), mean(wall), p99(wall)};
    state.counters["p99_ms"] = naiveDropFigures.wallP99;
    state.counters["cpu_ms"] = naiveDropFigures.cpuMean;
    state.counters["cpu_p99_ms"] = naiveDropFigures.cpuP99;
}
BENCHMARK(BM_NaiveDropOneFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void printDropSummary() {
    const DropFigures& d = dropFigures;
    const DropFigures& n = naiveDropFigures;
    if (d.wallMean == 0) return;
    std::printf("drop on the 5,000-file page, main thread: CPU mean %.2f ms, p99 %.2f ms; wall mean %.2f ms, p99 %.2f ms\n",
                d.cpuMean, d.cpuP99, d.wallMean, d.wallP99);
    std::printf("  goal: p99 within one frame (%.1f ms): CPU %s, wall %s\n", kFrameMs, d.cpuP99 <= kFrameMs ? "met" : "not met",
                d.wallP99 <= kFrameMs ? "met" : "not met");
    if (n.wallMean > 0)
        std::printf("  naive drop (all on the main thread): wall mean %.1f ms; ratio %.4fx (goal <= 0.25x: %s)\n", n.wallMean,
                    d.wallMean / n.wallMean, d.wallMean / n.wallMean <= 0.25 ? "met" : "not met");
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Everything the application would write goes below a temporary folder.
    const std::string home = tempRoot() + "/home";
    fs::create_directories(home);
    bench::useHome(home);
    QApplication app(argc, argv);
    lumbra::startEngineServices();  // as the application brings the engine up
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    printDropSummary();
    fs::remove_all(tempRoot());
    return 0;
}
