// Frame times of the recents grid with 5,000 tiles at the panel's size (1210 x 475), against the
// bare collection widget with the same cells and Qt's QListView in icon mode, measured in the same
// run. Run it in Release, under Xvfb or offscreen (the default when no platform is set).
//
//   scroll:  to the end and back, one 60 Hz step (120 points) per frame.
//   live:    the same, while every 100 ms (6 frames) a new displayed list of 5,000 URLs arrives
//            (50 new on top, 50 gone at the end), 50 displayed files are renamed and a burst of
//            file-system changes opens and closes (the batch-update bracket with the gate's lock).
//            The bare widget reloads its data and the renamed cells; QListView resets its model
//            and reports the renamed rows changed.
// A frame is one step's input (the scroll, the list, the renames) to the end of its paint: the
// main queue drained, posted events sent, the viewport and its cells painted.
// Counters: p50_ms, p99_ms, max_ms per run; cells_created and live_cells for the two collection
// widgets. The memory benchmark reports the heap the grid's bookkeeping takes per tile (heap after
// showing 5,000 tiles minus heap after showing none), the bare widget's beside it.
// The grid and the bare widget run twice: with the least cells (a name painted on a grey box) and
// with the panel's own tiles (FileTile, rebound when a cell is reused, as the main window's cell
// builder does), the latter named "... tiles".
// Goals: p99 within one 60 fps frame (16.7 ms) in both runs; the grid's p99 at most 1.5x the bare
// widget's; below QListView's if possible; with the panel's tiles, the grid's live CPU p99 within
// half a frame (8 ms); bookkeeping at most 1 KiB per tile; live cells do not grow with the list.
// The run has a home of its own (HOME and the XDG folders in a temporary folder, removed at the
// end): the tiles' thumbnail cache starts empty in every run and the user's stays untouched.

#include "bench/BenchHome.h"
#include "bench/ThreadCpu.h"

#include "app/grid/GridModel.h"
#include "app/grid/LBCollectionView.h"
#include "app/gridstate/BatchUpdateController.h"
#include "app/gridstate/RefreshGate.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/model/ItemID.h"
#include "app/model/LBCollectionCache.h"
#include "app/tiles/FileTile.h"
#include "app/viewmodel/DisplayedPositionIndex.h"
#include "app/viewmodel/SharedURLList.h"
#include "app/startup/EngineServices.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/reactive/PassthroughSubject.h"
#include "platform/ui/CollectionView.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPixmap>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using platform::URL;
using lumbra::ItemID;

constexpr int kTiles = 5000;
constexpr int kStep = 120;       // points per 60 Hz frame
constexpr int kTickFrames = 6;   // 100 ms at 60 Hz
constexpr int kNewPerTick = 50;  // 1% of the list
constexpr int kRenamesPerTick = 50;
const QSize kPanel(1210, 475);
constexpr auto kFrame = std::chrono::nanoseconds(16'666'667);

// ---- The lists: a base of 5,000 names, and every tick's list with 50 new ones on top and 50
// renamed in place.

// The tiles are real (empty) files, so their identities are the files' own, as in the panel.
std::string tempRoot() { return bench::tempRoot("grid-bench"); }

URL fileAt(const std::string& name) {
    const std::string path = tempRoot() + "/" + name;
    std::ofstream{path};
    return URL::fileURLWithPath(path);
}

std::vector<URL> firstList() {
    static const std::vector<URL> list = [] {
        std::vector<URL> made;
        made.reserve(kTiles);
        for (int i = 0; i < kTiles; ++i) made.push_back(fileAt("file " + std::to_string(i) + ".pdf"));
        return made;
    }();
    return list;
}

struct Tick {
    lumbra::SharedURLList list;
    std::vector<std::pair<URL, URL>> renames;  // applied in `list` already
};

// The next list after `current`: 50 new files on top (the last 50 drop out), then 50 of the
// displayed files renamed in place, spread over the whole list.
Tick nextTick(const std::vector<URL>& current, int tick) {
    Tick t;
    std::vector<URL> list;
    list.reserve(current.size());
    for (int i = 0; i < kNewPerTick; ++i)
        list.push_back(fileAt("new " + std::to_string(tick) + "-" + std::to_string(i) + ".png"));
    list.insert(list.end(), current.begin(), current.end() - kNewPerTick);
    for (int i = 0; i < kRenamesPerTick; ++i) {
        const std::size_t at = std::size_t((i * 97 + tick * 13) % kTiles);
        const URL renamed = fileAt("renamed " + std::to_string(tick) + "-" + std::to_string(i) + ".txt");
        t.renames.emplace_back(list[at], renamed);
        list[at] = renamed;
    }
    t.list = std::move(list);
    return t;
}

// ---- What is measured.

struct Result {
    double p50 = 0, p99 = 0, max = 0;           // wall time
    double cpuP50 = 0, cpuP99 = 0, cpuMax = 0;  // the main thread's CPU time (steadier on a loaded machine)
    int frames = 0;
};

std::map<std::string, Result>& results() {
    static std::map<std::string, Result> r;
    return r;
}

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(q * double(v.size() - 1) + 0.5))];
}

// One widget under test: its scroll area and what a tick does to it.
struct Subject {
    virtual ~Subject() = default;
    virtual QAbstractScrollArea* area() = 0;
    virtual void scrollTo(int y) { area()->verticalScrollBar()->setValue(y); }
    virtual int maximumScroll() { return area()->verticalScrollBar()->maximum(); }
    virtual void tick(const Tick& t) = 0;
};

Result scrollRun(Subject& subject, bool live, platform::ManualClock& clock) {
    std::vector<URL> current = firstList();
    std::vector<int> stops;
    const int end = subject.maximumScroll();
    for (int y = 0; y < end; y += kStep) stops.push_back(y);
    stops.push_back(end);
    for (int y = end - kStep; y > 0; y -= kStep) stops.push_back(y);
    stops.push_back(0);

    // The ticks are made before the run so a frame holds only what the widget does with them.
    std::vector<Tick> ticks;
    if (live) {
        for (std::size_t frame = 0, n = 0; frame < stops.size(); frame += kTickFrames, ++n) {
            ticks.push_back(nextTick(current, int(n)));
            current = ticks.back().list.urls();
        }
    }
    QImage canvas(subject.area()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times, cpu;
    times.reserve(stops.size());
    cpu.reserve(stops.size());
    for (std::size_t frame = 0; frame < stops.size(); ++frame) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = bench::threadCpuMs();
        subject.scrollTo(stops[frame]);
        if (live && frame % kTickFrames == 0) subject.tick(ticks[frame / kTickFrames]);
        clock.advance(kFrame);
        platform::test::drainMainQueue();
        QCoreApplication::sendPostedEvents();
        // The viewport and its cells painted into one reused image: the paint happens whatever the
        // platform's exposure rules (an offscreen or unmapped window may skip a repaint).
        subject.area()->viewport()->render(&canvas);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        cpu.push_back(bench::threadCpuMs() - cpuStart);
    }
    Result r;
    r.p50 = quantile(times, 0.5);
    r.p99 = quantile(times, 0.99);
    r.max = quantile(times, 1.0);
    r.cpuP50 = quantile(cpu, 0.5);
    r.cpuP99 = quantile(cpu, 0.99);
    r.cpuMax = quantile(cpu, 1.0);
    r.frames = int(times.size());
    return r;
}

void report(benchmark::State& state, const std::string& name, const Result& r) {
    results()[name] = r;
    state.counters["p50_ms"] = r.p50;
    state.counters["p99_ms"] = r.p99;
    state.counters["max_ms"] = r.max;
    state.counters["cpu_p50_ms"] = r.cpuP50;
    state.counters["cpu_p99_ms"] = r.cpuP99;
    state.counters["frames"] = r.frames;
}

// ---- The cells: the least tile, or the panel's tile made once per cell and rebound after.

enum class Cells { least, tiles };

QWidget* panelTile(const std::optional<URL>& url, int index, lumbra::SelectionHolder& holder, QWidget* reusable) {
    if (!url) return lumbra::LBCollectionView::leastTile(url, index, holder, reusable);
    auto& cache = lumbra::LBCollectionCache::shared();
    if (auto* reused = dynamic_cast<lumbra::FileTile*>(reusable)) {
        reused->rebind(*url, cache.meta(*url));
        return reused;
    }
    return new lumbra::FileTile(*url, holder, cache.meta(*url));
}

lumbra::GridCellFactory cellFactory(Cells cells) {
    if (cells == Cells::tiles) return &panelTile;
    return &lumbra::LBCollectionView::leastTile;
}

// ---- The full grid: the controller, the coordinator, the holder and the gate, with a model that
// publishes its lists as the recents model does.

struct GridSubject : Subject {
    lumbra::SelectionHolder holder;
    // Shared as the recents model holds it: a lookup or a publish hands on a pointer, never a copy
    // of the 5,000 entries.
    lumbra::SharedURLList displayed;
    lumbra::DisplayedPositionIndex positions;
    platform::PassthroughSubject<lumbra::SharedURLList> replaced;
    platform::PassthroughSubject<lumbra::GridRenames> renames;
    std::unique_ptr<lumbra::LBCollectionView> grid;

    explicit GridSubject(std::vector<URL> first, Cells cells = Cells::least) : displayed(std::move(first)) {
        auto& gate = lumbra::RefreshGate::shared();
        gate.activeLocks.clear();
        gate.holder = &holder;
        gate.displayed.urls = [this]() -> const std::vector<URL>& { return displayed; };
        gate.displayed.index = [this](const ItemID& id) { return index(id); };
        lumbra::LBCollectionView::Config config;
        config.items = lumbra::NSCollectionController::urlArrayFromSequence(displayed.urls());
        config.selectionHolder = &holder;
        config.model.displayed = [this]() -> const std::vector<URL>& { return displayed; };
        config.model.index = [this](const ItemID& id) { return index(id); };
        config.model.displayedReplaced = replaced.eraseToAnyPublisher();
        config.model.renames = renames.eraseToAnyPublisher();
        config.factory = cellFactory(cells);
        grid = std::make_unique<lumbra::LBCollectionView>(std::move(config));
        grid->resize(kPanel);
        grid->show();
        platform::test::drainMainQueue();
        QCoreApplication::sendPostedEvents();
        if (displayed.size() > 12) holder.setSelection({displayed[3], displayed[9], displayed[12]});
        platform::test::drainMainQueue();
    }
    ~GridSubject() override {
        grid.reset();
        platform::test::drainMainQueue();
        auto& gate = lumbra::RefreshGate::shared();
        gate.holder = nullptr;
        gate.displayed = {};
    }
    // The displayed position of an identity, from the recents model's own map, made lazily after
    // each list change.
    std::optional<long> index(const ItemID& id) { return positions.index(displayed, id); }
    QAbstractScrollArea* area() override { return grid->collectionView(); }
    void tick(const Tick& t) override {
        auto& batch = lumbra::BatchUpdateController::shared();
        batch.flushNow();  // the previous burst ends
        batch.beginBatch();
        positions.listReplaced(displayed);
        displayed = t.list;
        replaced.send(displayed);
        lumbra::GridRenames payload;
        for (const auto& [from, to] : t.renames) {
            payload.renamedIDs.push_back(ItemID(to));
            payload.mapping.emplace_back(from, to);
        }
        renames.send(payload);
        batch.scheduleFlush();
    }
};

// ---- The bare collection widget with the same cells.

struct BareSource : platform::CollectionViewDataSource {
    std::vector<URL> list;
    lumbra::SelectionHolder holder;
    lumbra::GridCellFactory factory = &lumbra::LBCollectionView::leastTile;
    int numberOfItems(platform::CollectionView&) override { return int(list.size()); }
    QWidget* cellForItem(platform::CollectionView& view, int index, QWidget* reused) override {
        QWidget* tile = factory(list[std::size_t(index)], index, holder, reused);
        if (!reused) tile->setParent(view.viewport());
        return tile;
    }
};

struct BareSubject : Subject {
    BareSource source;
    std::unique_ptr<platform::CollectionView> view;
    explicit BareSubject(std::vector<URL> first, Cells cells = Cells::least) {
        source.list = std::move(first);
        source.factory = cellFactory(cells);
        view = std::make_unique<platform::CollectionView>();
        view->setCollectionLayout(lumbra::LBCollectionView::Config{}.layout);
        view->setDataSource(&source);
        view->reloadData();
        view->resize(kPanel);
        view->show();
        QCoreApplication::sendPostedEvents();
        view->setSelectionIndexes({3, 9, 12});
    }
    ~BareSubject() override { view->setDataSource(nullptr); }
    QAbstractScrollArea* area() override { return view.get(); }
    void tick(const Tick& t) override {
        source.list = t.list.urls();
        view->reloadData();
        platform::IndexSet renamed;
        for (int i = 0; i < kRenamesPerTick; ++i) renamed.insert((i * 97) % kTiles);
        view->reloadItems(renamed);
    }
};

// ---- QListView in icon mode: names under one shared icon, the same grid pitch.

class NamesModel : public QAbstractListModel {
public:
    std::vector<QString> names;
    QPixmap icon;
    NamesModel() : icon(96, 96) { icon.fill(QColor(128, 128, 128, 60)); }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(names.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole) return names[std::size_t(index.row())];
        if (role == Qt::DecorationRole) return icon;
        return {};
    }
    void replace(const std::vector<URL>& list) {
        beginResetModel();
        names.clear();
        names.reserve(list.size());
        for (const auto& url : list) names.push_back(QString::fromStdString(url.lastPathComponent()));
        endResetModel();
    }
};

struct ListViewSubject : Subject {
    NamesModel model;
    std::unique_ptr<QListView> view;
    explicit ListViewSubject(const std::vector<URL>& first) {
        model.replace(first);
        view = std::make_unique<QListView>();
        view->setViewMode(QListView::IconMode);
        view->setMovement(QListView::Static);
        view->setResizeMode(QListView::Adjust);
        view->setUniformItemSizes(true);
        view->setIconSize(QSize(96, 96));
        view->setGridSize(QSize(148, 195));
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setModel(&model);
        view->resize(kPanel);
        view->show();
        QCoreApplication::sendPostedEvents();
        for (int row : {3, 9, 12}) view->selectionModel()->select(model.index(row), QItemSelectionModel::Select);
    }
    QAbstractScrollArea* area() override { return view.get(); }
    int maximumScroll() override {
        view->doItemsLayout();
        return view->verticalScrollBar()->maximum();
    }
    void tick(const Tick& t) override {
        model.replace(t.list);
        view->doItemsLayout();
        for (int i = 0; i < kRenamesPerTick; ++i) {
            const auto row = model.index((i * 97) % kTiles);
            Q_EMIT model.dataChanged(row, row);
        }
    }
};

template <class S>
void runScroll(benchmark::State& state, const char* name, bool live, Cells cells = Cells::least) {
    platform::ScopedManualClock clock;
    Result r;
    for (auto _ : state) {
        std::unique_ptr<S> subject;
        if constexpr (std::is_same_v<S, ListViewSubject>) subject = std::make_unique<S>(firstList());
        else subject = std::make_unique<S>(firstList(), cells);
        r = scrollRun(*subject, live, clock.clock());
        if constexpr (!std::is_same_v<S, ListViewSubject>) {
            auto* view = static_cast<platform::CollectionView*>(subject->area());
            state.counters["cells_created"] = view->cellsCreated();
            state.counters["live_cells"] = view->liveCellCount();
        }
    }
    report(state, name, r);
}

void BM_ScrollBare(benchmark::State& s) { runScroll<BareSubject>(s, "scroll bare", false); }
void BM_ScrollGrid(benchmark::State& s) { runScroll<GridSubject>(s, "scroll grid", false); }
void BM_ScrollListView(benchmark::State& s) { runScroll<ListViewSubject>(s, "scroll QListView", false); }
void BM_LiveBare(benchmark::State& s) { runScroll<BareSubject>(s, "live bare", true); }
void BM_LiveGrid(benchmark::State& s) { runScroll<GridSubject>(s, "live grid", true); }
void BM_LiveListView(benchmark::State& s) { runScroll<ListViewSubject>(s, "live QListView", true); }
void BM_ScrollBareTiles(benchmark::State& s) { runScroll<BareSubject>(s, "scroll bare tiles", false, Cells::tiles); }
void BM_ScrollGridTiles(benchmark::State& s) { runScroll<GridSubject>(s, "scroll grid tiles", false, Cells::tiles); }
void BM_LiveBareTiles(benchmark::State& s) { runScroll<BareSubject>(s, "live bare tiles", true, Cells::tiles); }
void BM_LiveGridTiles(benchmark::State& s) { runScroll<GridSubject>(s, "live grid tiles", true, Cells::tiles); }
BENCHMARK(BM_ScrollBare)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScrollGrid)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScrollListView)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LiveBare)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LiveGrid)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LiveListView)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Heap per tile: shown with 5,000 tiles minus shown with none (16 padding cells for the grid).

std::size_t heapInUse() {
    malloc_trim(0);
    return mallinfo2().uordblks;
}

template <class S>
double bytesPerTile() {
    const std::vector<URL> none, all = firstList();
    // Signed: background work may free more than a subject holds.
    const double base = double(heapInUse());
    double empty = 0, full = 0;
    {
        S subject(none);
        empty = double(heapInUse()) - base;
    }
    {
        S subject(all);
        full = double(heapInUse()) - base;
    }
    return (full - empty) / kTiles;
}

void BM_HeapPerTile(benchmark::State& state) {
    platform::ScopedManualClock clock;
    for (auto _ : state) {
        state.counters["grid_bytes_per_tile"] = bytesPerTile<GridSubject>();
        state.counters["bare_bytes_per_tile"] = bytesPerTile<BareSubject>();
    }
}
BENCHMARK(BM_HeapPerTile)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// The panel's tiles last: their picture loads go on in the background after their runs, which the
// heap measure above must not see.
BENCHMARK(BM_ScrollBareTiles)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScrollGridTiles)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LiveBareTiles)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LiveGridTiles)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void printSummary() {
    auto& r = results();
    const auto ratio = [&](const char* a, const char* b, bool cpu) {
        if (!r.count(a) || !r.count(b)) return 0.0;
        const double below = cpu ? r[b].cpuP99 : r[b].p99;
        return below > 0 ? (cpu ? r[a].cpuP99 : r[a].p99) / below : 0.0;
    };
    std::printf("\nframe times, ms (goal: p99 within 16.7):\n");
    for (const auto& [name, result] : r)
        std::printf("  %-18s wall p50 %6.2f p99 %6.2f max %7.2f | cpu p50 %6.2f p99 %6.2f max %7.2f  (%d frames)\n",
                    name.c_str(), result.p50, result.p99, result.max, result.cpuP50, result.cpuP99, result.cpuMax,
                    result.frames);
    for (bool cpu : {false, true}) {
        const char* what = cpu ? "cpu" : "wall";
        std::printf("%s p99, grid / bare (goal <= 1.5): scroll %.2fx, live %.2fx\n", what,
                    ratio("scroll grid", "scroll bare", cpu), ratio("live grid", "live bare", cpu));
        std::printf("%s p99, grid / QListView: scroll %.2fx, live %.2fx\n", what,
                    ratio("scroll grid", "scroll QListView", cpu), ratio("live grid", "live QListView", cpu));
        std::printf("%s p99 with the panel's tiles, grid / bare (goal <= 1.5): scroll %.2fx, live %.2fx\n", what,
                    ratio("scroll grid tiles", "scroll bare tiles", cpu), ratio("live grid tiles", "live bare tiles", cpu));
    }
    if (r.count("live grid tiles")) {
        const double p99 = r["live grid tiles"].cpuP99;
        std::printf("live grid tiles, cpu p99 %.2f ms (goal <= 8.0): %.2fx the goal\n", p99, p99 / 8.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    // A private home, set before Qt and the thumbnail cache start: the tiles' picture requests read
    // and write its own empty cache, never the user's, so every run starts from the same state.
    const std::string home = tempRoot() + "/home";
    fs::create_directories(home);
    bench::useHome(home);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    lumbra::startEngineServices();  // as the application brings the engine up
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    printSummary();
    // Picture loads may still write into the home while they finish: a folder that filled again is
    // removed again, and what stays is named rather than ending the run.
    std::error_code ec;
    for (int attempt = 0; attempt < 5 && fs::exists(tempRoot()); ++attempt) fs::remove_all(tempRoot(), ec);
    if (fs::exists(tempRoot())) std::fprintf(stderr, "bench: could not remove %s: %s\n", tempRoot().c_str(), ec.message().c_str());
    return 0;
}
