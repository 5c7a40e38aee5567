// The main window's recents view offscreen over 50,000 recent items (the first 50,000 of a
// bench/gen-tree tree, with their kind lists in the list state), the name search held back (the
// manual clock never passes its debounce):
//
//   kind switch: a click on the next filter button (images, documents, video, audio, all recents,
//                round) to the end of the grid's next paint, the main queue drained between.
//   keystroke:   a typed letter in the search field to the end of the field's next paint.
//
// The list state is a moment old when the clicks begin (0.3 s on the manual clock, and the pool
// work of the warm-ups it let run ended, or 3 s passed), as it is when a person clicks.
//
// Each reports its median and 99th percentile ("median_ms", "p99_ms"), the same of the main
// thread's CPU time ("cpu_median_ms", "cpu_p99_ms") and its goal ("goal_ms"): the p99 of both
// within one 60 fps frame (16.7 ms).

#include "bench/BenchHome.h"
#include "bench/ThreadCpu.h"

#include "app/base/Config.h"
#include "app/grid/LBCollectionView.h"
#include "app/mainwindow/FileFilterPanel.h"
#include "app/mainwindow/FilterButton.h"
#include "app/mainwindow/RecentsWndView.h"
#include "app/mainwindow/SearchFieldView.h"
#include "app/model/ItemID.h"
#include "app/pipeline/RecentsStore.h"
#include "app/pipeline/RecentsWatcher2.h"
#include "app/viewmodel/MainViewModel.h"
#include "app/viewmodel/RecentsModel.h"
#include "app/viewmodel/SearchResultKinds.h"
#include "app/startup/EngineServices.h"

#include "bench/RecentItemsTree.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using lumbra::FileFilterMode;
using platform::URL;

constexpr std::size_t kItems = 50000;
constexpr FileFilterMode kKinds[] = {FileFilterMode::images, FileFilterMode::documents, FileFilterMode::video,
                                     FileFilterMode::audio, FileFilterMode::allRecents};
// The tabs of kinds the clicks visit.
constexpr FileFilterMode kTabs[] = {FileFilterMode::images, FileFilterMode::documents, FileFilterMode::video,
                                    FileFilterMode::audio};
constexpr int kSamples = 200;

std::string g_tree;

// Counts the paint events of one widget and everything inside it.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* root) : root_(root) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w == root_ || root_->isAncestorOf(w)) ++paints;
        }
        return false;
    }

private:
    QWidget* root_;
};

struct Fixture {
    platform::ScopedManualClock clock;
    std::unique_ptr<lumbra::RecentsModel> recents;
    std::unique_ptr<lumbra::MainViewModel> model;
    std::unique_ptr<lumbra::RecentsWndView> view;

    Fixture() {
        const auto items = bench::recentItems(g_tree, kItems);
        auto& store = lumbra::RecentsStore::shared();
        bench::fillListState(store, items);
        // The view's own recents model, which loads nothing of its own (a factory that makes no
        // watcher): the list state holds the fixture.
        lumbra::RecentsModel::Services recentsServices;
        recentsServices.store = &store;
        recentsServices.makeWatcher = [] { return std::shared_ptr<lumbra::RecentsWatcher2>(); };
        recents = std::make_unique<lumbra::RecentsModel>(std::move(recentsServices));
        model = std::make_unique<lumbra::MainViewModel>(lumbra::MainViewModel::Services{.recents = recents.get()});
        view = std::make_unique<lumbra::RecentsWndView>(lumbra::RecentsWndView::sharedServices(*model, *recents));
        view->resize(1210, 475);
        view->show();
        settle();
        // The list of all recents, shown once before timing.
        recents->handleRecentsUpdate(recents->tabSwitchList(FileFilterMode::allRecents));
        settle();
        // A moment later: the warm-ups after the list state run, and their pool work ends.
        clock->advanceSeconds(0.3);
        settle();
        waitForIdentities();
    }
    // Until the identities of every tab's list are in the path cache, at most 3 s.
    void waitForIdentities() {
        std::vector<URL> urls = recents->tabSwitchList(FileFilterMode::allRecents);
        for (auto mode : kTabs) {
            const auto list = recents->tabSwitchList(mode);
            urls.insert(urls.end(), list.begin(), list.end());
        }
        auto& identities = lumbra::ItemIDPathCache::shared();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        for (const auto& url : urls) {
            while (!identities.lookup(url.path()) && std::chrono::steady_clock::now() < deadline) {
                spin();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    }
    // The work an event loop does between two events: the main queue, the posted events and the
    // widgets deleted later (which processEvents() alone leaves outside a running loop).
    static void spin() {
        platform::test::drainMainQueue();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) spin();
    }
    // Runs the queue and the events until `counter` saw a paint; the time then is the event's end.
    static void untilPainted(PaintCounter& counter, int before) {
        for (int spins = 0; counter.paints == before && spins < 10000; ++spins) spin();
    }
};

Fixture& fixture() {
    static Fixture* f = new Fixture();
    return *f;
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void report(benchmark::State& state, const std::vector<double>& samples, const std::vector<double>& cpu) {
    state.counters["median_ms"] = bench::percentile(samples, 0.5);
    state.counters["p99_ms"] = bench::percentile(samples, 0.99);
    state.counters["cpu_median_ms"] = bench::percentile(cpu, 0.5);
    state.counters["cpu_p99_ms"] = bench::percentile(cpu, 0.99);
    state.counters["goal_ms"] = 1000.0 / 60.0;
}

void BM_KindSwitchClickToGridPaint(benchmark::State& state) {
    auto& f = fixture();
    auto* grid = f.view->grid();
    std::vector<double> samples, cpu;
    for (auto _ : state) {
        PaintCounter counter(grid);
        for (int i = 0; i < kSamples; ++i) {
            auto* button = f.view->filterPanel()->button(kKinds[i % 5]);
            const int before = counter.paints;
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = bench::threadCpuMs();
            button->click();
            Fixture::untilPainted(counter, before);
            samples.push_back(msSince(start));
            cpu.push_back(bench::threadCpuMs() - cpuStart);
            Fixture::settle();
        }
        state.SetIterationTime(bench::percentile(samples, 0.5) / 1000.0);
    }
    report(state, samples, cpu);
}
BENCHMARK(BM_KindSwitchClickToGridPaint)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_KeystrokeToFieldPaint(benchmark::State& state) {
    auto& f = fixture();
    QLineEdit* field = f.view->searchField()->field();
    field->setFocus();
    Fixture::settle();
    std::vector<double> samples, cpu;
    for (auto _ : state) {
        PaintCounter counter(field);
        for (int i = 0; i < kSamples; ++i) {
            if (i % 40 == 0) {
                field->clear();
                Fixture::settle();
            }
            const QString letter(QChar('a' + i % 26));
            const int before = counter.paints;
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = bench::threadCpuMs();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, letter);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, letter);
            QCoreApplication::sendEvent(field, &press);
            QCoreApplication::sendEvent(field, &release);
            Fixture::untilPainted(counter, before);
            samples.push_back(msSince(start));
            cpu.push_back(bench::threadCpuMs() - cpuStart);
            Fixture::settle();
        }
        state.SetIterationTime(bench::percentile(samples, 0.5) / 1000.0);
    }
    field->clear();
    Fixture::settle();
    report(state, samples, cpu);
}
BENCHMARK(BM_KeystrokeToFieldPaint)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    // A private home, so the stores neither read nor write the user's files; no display needed.
    std::string templ = (fs::temp_directory_path() / "lumbra-mainwindow-bench-XXXXXX").string();
    if (!::mkdtemp(templ.data())) return 1;
    bench::useHome(templ);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    g_tree = bench::recentItemsTree(templ);
    if (g_tree.empty()) return 1;
    QApplication app(argc, argv);
    lumbra::startEngineServices();  // as the application brings the engine up
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Background work (thumbnails, stores) may still write into the home while it goes: a folder
    // that filled again is removed again, and what stays is named rather than ending the run.
    std::error_code ec;
    for (int attempt = 0; attempt < 5 && fs::exists(templ); ++attempt) fs::remove_all(templ, ec);
    if (fs::exists(templ)) std::fprintf(stderr, "bench: could not remove %s: %s\n", templ.c_str(), ec.message().c_str());
    return 0;
}
