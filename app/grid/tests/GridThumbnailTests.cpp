// The grid and the thumbnail queue: the tiles on screen load first, in reading order, ahead of
// a warm-up of other tiles; a tile scrolled out of the grid's range stops its load.

#include "app/model/LBCollectionCache.h"
#include "app/gridstate/BatchUpdateController.h"
#include "app/gridstate/RefreshGate.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/grid/LBCollectionView.h"
#include "app/grid/tests/GridTestSupport.h"
#include "app/model/ExportAckRegistry.h"
#include "app/noise/FolderSeenStore.h"
#include "app/tiles/FilePreviewVM.h"
#include "app/tiles/ThumbnailLoader.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/reactive/PassthroughSubject.h"
#include "platform/testsupport/TempHome.h"

#include <QScrollBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

using namespace lumbra;
using platform::URL;

namespace {

// A thumbnail maker that holds every call until opened, noting the order of the files asked.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int active = 0;
    std::vector<std::string> order;

    platform::ThumbnailCache::Generator fn() {
        return [this](const platform::ThumbnailCache::Source& s) -> platform::Result<QImage> {
            std::unique_lock guard(lock);
            order.push_back(URL::fileURLWithPath(s.path, false).lastPathComponent());
            ++active;
            changed.notify_all();
            changed.wait(guard, [&] { return open; });
            --active;
            QImage image(8, 8, QImage::Format_ARGB32);
            image.fill(Qt::green);
            return image;
        };
    }
    void waitForActive() {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return active > 0; });
    }
    void release() {
        std::lock_guard guard(lock);
        open = true;
        changed.notify_all();
    }
};

// The tile's part in this: its picture model, loaded at normal priority when the cell shows.
class PictureCell : public QWidget {
public:
    explicit PictureCell(std::shared_ptr<FilePreviewVM> preview) : preview_(std::move(preview)) {}
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        preview_->loadThumbnail(0);
    }
    std::shared_ptr<FilePreviewVM> preview_;
};

// The grid of the harness, whose cells load their pictures through the fixture's loader.
class GridThumbnails : public lumbra::test::GridHarness {
protected:
    void SetUp() override {
        GridHarness::SetUp();
        tileCache.setPreviewFactory([this](const URL& url) -> std::shared_ptr<TilePreview> {
            return std::make_shared<FilePreviewVM>(url, &loader);
        });
        for (int i = 0; i < 300; ++i)
            displayed.push_back(URL::fileURLWithPath(platform::test::writeFile("g/t" + std::to_string(i) + ".png", "x"), false));
    }
    void TearDown() override {
        delete grid;
        grid = nullptr;
        maker.release();
        EXPECT_TRUE(platform::test::runMainUntil([&] { return loader.operationCount() == 0; }));
        GridHarness::TearDown();
    }
    std::shared_ptr<FilePreviewVM> preview(int i) { return FilePreviewVM::cached(displayed[std::size_t(i)], tileCache); }

    void make() {
        auto config = gridConfig();
        config.services.tileCache = &tileCache;
        config.services.thumbnails = &loader;
        config.factory = [this](const std::optional<URL>& url, int, SelectionHolder&, QWidget*) -> QWidget* {
            return url ? new PictureCell(FilePreviewVM::cached(*url, tileCache)) : new QWidget;
        };
        config.model.filterText = [] { return std::string(); };
        show(std::move(config));
    }
    std::vector<std::string> visibleNames() {
        std::vector<std::string> out;
        for (int i : grid->collectionView()->visibleIndexes()) out.push_back(displayed[std::size_t(i)].lastPathComponent());
        return out;
    }

    Gate maker;
    std::shared_ptr<platform::ThumbnailCache> cache =
        std::make_shared<platform::ThumbnailCache>(platform::test::tempHome() + "/.cache/thumbnails", maker.fn());
    ThumbnailLoader loader{cache, 1};  // one slot: the start order shows the queue's order
    LBCollectionCache tileCache;
};

}  // namespace

TEST_F(GridThumbnails, TheTilesOnScreenLoadFirstAndAScrolledAwayTileStopsItsLoad) {
    // A load holds the only slot, and a warm-up asks for tiles far down at the highest priority.
    preview(299)->loadThumbnail(0);
    maker.waitForActive();
    for (int i = 260; i < 290; ++i) preview(i)->loadThumbnail(8);
    make();
    const auto firstScreen = grid->collectionView()->visibleIndexes();
    ASSERT_FALSE(firstScreen.empty());

    // Scrolled down past the first screen's range before any of its loads could start.
    auto* bar = grid->collectionView()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    platform::test::drainMainQueue();
    const auto shown = visibleNames();
    ASSERT_FALSE(shown.empty());
    for (int i : firstScreen) {
        const auto operation = preview(i)->loadOperation();
        EXPECT_TRUE(!operation || operation->isCancelled()) << "tile " << i << " left the grid's range";
    }

    maker.release();
    ASSERT_TRUE(platform::test::runMainUntil([&] { return loader.operationCount() == 0; }));
    std::lock_guard guard(maker.lock);
    ASSERT_GT(maker.order.size(), shown.size());
    EXPECT_EQ(std::vector<std::string>(maker.order.begin() + 1, maker.order.begin() + 1 + long(shown.size())), shown)
        << "after the running load: the tiles on screen, in reading order";
    for (int i : firstScreen)
        EXPECT_EQ(std::count(maker.order.begin(), maker.order.end(), displayed[std::size_t(i)].lastPathComponent()), 0)
            << "tile " << i << " was never loaded";
    EXPECT_NE(std::find(maker.order.begin(), maker.order.end(), "t260.png"), maker.order.end()) << "the warm-up ran after";
}

TEST_F(GridThumbnails, ANewListStopsTheLoadsOfTheFilesItsCellsNoLongerShow) {
    // The only slot is busy, so the loads of the tiles on screen wait in the queue.
    preview(299)->loadThumbnail(0);
    maker.waitForActive();
    make();
    auto* bar = grid->collectionView()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    platform::test::drainMainQueue();
    const auto middle = grid->collectionView()->visibleIndexes();
    ASSERT_GT(middle.size(), 2u);
    for (int i : middle) ASSERT_TRUE(preview(i)->loadOperation()) << "tile " << i << " asked for its picture";

    // A filter leaves a short list: the first of the middle's files moves to the top, the others
    // are gone. The cells that showed them left the grid's range at positions the new list does
    // not have.
    const auto before = displayed;
    const int moved = middle.front();
    std::vector<URL> next{before[std::size_t(moved)]};
    next.insert(next.end(), displayed.begin(), displayed.begin() + 7);
    displayed = next;
    replaced.send(next);
    platform::test::drainMainQueue();
    ASSERT_EQ(grid->collectionView()->scrollOffset().y(), 0) << "one row, no scrolling";

    auto shown = FilePreviewVM::cached(next.front(), tileCache)->loadOperation();
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->isCancelled()) << "the file now on top keeps its load";
    for (int i : middle) {
        if (i == moved) continue;
        const URL& gone = before[std::size_t(i)];
        const auto operation = FilePreviewVM::cached(gone, tileCache)->loadOperation();
        EXPECT_TRUE(!operation || operation->isCancelled()) << gone.lastPathComponent() << " left the grid";
    }
}
