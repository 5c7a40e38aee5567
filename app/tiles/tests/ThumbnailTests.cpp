// Thumbnail models and their queue: one load at a time per model, stale answers dropped, a second
// ask for text-like files, six loads at most and higher priority first, cancels and loads let go
// of while they run, and the shared fallback icons.

#include "app/tiles/FilePreviewVM.h"
#include "app/tiles/GenericIconCache.h"
#include "app/tiles/IconCache.h"
#include "app/tiles/ThumbnailLoader.h"

#include "platform/core/Clock.h"
#include "platform/core/FileOps.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/testsupport/TempHome.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace {

using lumbra::FilePreviewVM;
using lumbra::ThumbnailLoader;
using lumbra::ThumbnailOperation;
using platform::URL;

// A generator that holds every call until released, counting how many run at once.
struct GateGenerator {
    std::mutex lock;
    std::condition_variable changed;
    int active = 0, maxActive = 0, calls = 0;
    bool open = false;
    std::vector<std::string> order;
    QColor color = Qt::red;

    platform::ThumbnailCache::Generator fn() {
        return [this](const platform::ThumbnailCache::Source& s) -> platform::Result<QImage> {
            std::unique_lock guard(lock);
            ++calls;
            order.push_back(URL::fileURLWithPath(s.path, false).lastPathComponent());
            maxActive = std::max(maxActive, ++active);
            changed.notify_all();
            changed.wait(guard, [&] { return open; });
            --active;
            QImage image(8, 8, QImage::Format_ARGB32);
            image.fill(color);
            return image;
        };
    }
    void release() {
        std::lock_guard guard(lock);
        open = true;
        changed.notify_all();
    }
    void waitForActive(int n) {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return active >= n; });
    }
};

struct ThumbFixture {
    GateGenerator gate;
    std::shared_ptr<platform::ThumbnailCache> cache =
        std::make_shared<platform::ThumbnailCache>(platform::test::tempHome() + "/.cache/thumbnails", gate.fn());
    ThumbnailLoader loader{cache};

    // A loader must outlive its operations, and the gate its generator calls: an operation
    // cancelled while it runs still runs to its end on a worker.
    ~ThumbFixture() {
        gate.release();
        EXPECT_TRUE(platform::test::runMainUntil([&] { return loader.operationCount() == 0; }));
    }

    URL file(const std::string& name) { return URL::fileURLWithPath(platform::test::writeFile("t/" + name, "x"), false); }
};

}  // namespace

TEST(TileThumbnails, OneLoadPerModelAndStaleAnswersAreDropped) {
    ThumbFixture f;
    auto model = std::make_shared<FilePreviewVM>(f.file("photo.jpg"), &f.loader);
    model->loadThumbnail(0);
    const auto firstRequest = model->currentRequestID();
    const auto firstOperation = model->loadOperation();
    model->loadThumbnail(0);
    EXPECT_EQ(model->loadOperation(), firstOperation) << "the second call found the load running";
    EXPECT_EQ(model->currentRequestID(), firstRequest);

    // The grid's cancel-prefetch, then a new load: a new request; the old answer is not shown.
    // The old load, under way, is not thrown away: it ends, and the new one reads its picture.
    model->cancelLoad();
    f.gate.color = Qt::blue;
    model->loadThumbnail(0);
    EXPECT_NE(model->currentRequestID(), firstRequest);
    f.gate.release();
    ASSERT_TRUE(platform::test::runMainUntil([&] { return !model->isPlaceholder(); }));
    ASSERT_TRUE(platform::test::runMainUntil([&] { return f.loader.operationCount() == 0; }));
    platform::test::drainMainQueue();
    EXPECT_FALSE(model->thumbnail.get().isNull());
    EXPECT_FALSE(firstOperation->isCancelled());
    EXPECT_EQ(f.gate.calls, 1) << "the file's picture was made once";

    // Final: a later call starts nothing.
    const auto finalOperation = model->loadOperation();
    model->loadThumbnail(8);
    EXPECT_EQ(model->loadOperation(), finalOperation);
}

TEST(TileThumbnails, TextLikeFilesAreAskedTwice) {
    platform::ScopedManualClock clock;
    struct Case {
        const char* name;
        int pictures;  // placeholder, first picture, and the second answer for text-like names
    };
    for (const Case& c : {Case{"report.txt", 3}, Case{"photo.jpg", 2}, Case{"NOTES.TXT", 2}}) {
        ThumbFixture f;
        f.gate.release();
        auto model = std::make_shared<FilePreviewVM>(f.file(c.name), &f.loader);
        int sets = -1;  // the publisher hands out the current value first
        auto token = model->thumbnail.publisher().sink([&](const QImage&) { ++sets; });
        model->loadThumbnail(0);
        ASSERT_TRUE(platform::test::runMainUntil([&] { return !model->isPlaceholder(); })) << c.name;
        clock->advanceSeconds(0.2);
        ASSERT_TRUE(platform::test::runMainUntil([&] { return f.loader.operationCount() == 0; })) << c.name;
        platform::test::drainMainQueue();
        EXPECT_EQ(sets, c.pictures) << c.name;
    }
}

TEST(TileThumbnails, SixAtATimeHigherPriorityFirst) {
    ThumbFixture f;
    std::vector<std::shared_ptr<ThumbnailOperation>> ops;
    int completed = 0;
    for (int i = 0; i < 9; ++i) {
        auto op = ThumbnailOperation::make(f.file("f" + std::to_string(i) + ".png"), [&](QImage) { ++completed; });
        ops.push_back(op);
        f.loader.add(op);
    }
    f.gate.waitForActive(6);
    EXPECT_EQ(f.gate.maxActive, 6);
    ops[6]->cancel();
    f.gate.release();
    ASSERT_TRUE(platform::test::runMainUntil([&] { return f.loader.operationCount() == 0; }));
    platform::test::drainMainQueue();
    EXPECT_EQ(f.gate.maxActive, 6);
    EXPECT_EQ(completed, 8) << "the cancelled one never completes";

    // One slot, so the start order shows: waiting loads go by priority, equal ones in order.
    ThumbFixture one;
    ThumbnailLoader single(one.cache, 1);
    for (const auto& [name, priority] : std::vector<std::pair<std::string, int>>{
             {"busy.png", 0}, {"low.png", -8}, {"normal1.png", 0}, {"high.png", 8}, {"normal2.png", 0}}) {
        auto op = ThumbnailOperation::make(one.file(name), [](QImage) {});
        op->queuePriority = priority;
        single.add(op);
    }
    one.gate.waitForActive(1);
    one.gate.release();
    ASSERT_TRUE(platform::test::runMainUntil([&] { return single.operationCount() == 0; }));
    EXPECT_EQ(one.gate.order, (std::vector<std::string>{"busy.png", "high.png", "normal1.png", "normal2.png", "low.png"}));
}

// The grid's visible order beats every queue priority (a warm-up of another tab's first tiles asks
// at the highest one); a tile that left the screen goes back to its priority.
TEST(TileThumbnails, TheTilesOnScreenStartFirstInReadingOrder) {
    ThumbFixture f;
    ThumbnailLoader single(f.cache, 1);
    std::map<std::string, URL> urls;
    for (const auto& [name, priority] : std::vector<std::pair<std::string, int>>{
             {"busy.png", 0}, {"warm.png", 8}, {"left.png", 4}, {"a.png", 0}, {"b.png", 0}, {"c.png", -4}}) {
        urls[name] = f.file(name);
        auto op = ThumbnailOperation::make(urls[name], [](QImage) {});
        op->queuePriority = priority;
        single.add(op);
    }
    f.gate.waitForActive(1);
    single.setVisibleOrder({urls["left.png"], urls["b.png"]});
    urls["late.png"] = f.file("late.png");
    single.setVisibleOrder({urls["c.png"], urls["a.png"], urls["c.png"], urls["late.png"]});  // the next scroll step
    // A tile on screen whose load is added after the step takes its place there too.
    auto late = ThumbnailOperation::make(urls["late.png"], [](QImage) {});
    late->queuePriority = -8;
    single.add(late);
    f.gate.release();
    ASSERT_TRUE(platform::test::runMainUntil([&] { return single.operationCount() == 0; }));
    EXPECT_EQ(f.gate.order,
              (std::vector<std::string>{"busy.png", "c.png", "a.png", "late.png", "warm.png", "left.png", "b.png"}));
}

TEST(TileThumbnails, CancelAllStopsEveryOperation) {
    ThumbFixture f;
    f.loader.cancelAll();  // empty: nothing to do
    int completed = 0;
    for (int i = 0; i < 8; ++i) f.loader.add(ThumbnailOperation::make(f.file("c" + std::to_string(i) + ".png"), [&](QImage) { ++completed; }));
    f.gate.waitForActive(6);
    f.loader.cancelAll();
    f.gate.release();
    ASSERT_TRUE(platform::test::runMainUntil([&] { return f.loader.operationCount() == 0; }));
    EXPECT_EQ(completed, 0);
}

// A tile scrolled away while its picture is made lets go of it without killing the maker: the run
// gives up its slot, ends, and its picture serves the tile when it comes back; a load that had not
// started is dropped. Fast tab switches made and killed the same helper over and over.
TEST(TileThumbnails, ALoadLetGoOfWhileItRunsEndsOutsideTheSlotsAndIsNotMadeAgain) {
    ThumbFixture f;
    ThumbnailLoader single(f.cache, 1);
    auto model = [&](const std::string& name) { return std::make_shared<FilePreviewVM>(f.file(name), &single); };
    auto left = model("left.png"), next = model("next.png"), never = model("never.png");
    left->loadThumbnail(0);
    f.gate.waitForActive(1);
    const auto leftLoad = left->loadOperation();
    next->loadThumbnail(0);
    never->loadThumbnail(0);
    const auto neverLoad = never->loadOperation();
    never->cancelLoad();
    EXPECT_TRUE(neverLoad->isCancelled()) << "a waiting load is dropped";

    left->cancelLoad();
    f.gate.waitForActive(2);  // the slot went to the next load while the first goes on
    EXPECT_FALSE(leftLoad->isCancelled());
    left->loadThumbnail(0);  // back on screen before its picture is made
    f.gate.release();
    ASSERT_TRUE(platform::test::runMainUntil([&] { return single.operationCount() == 0; }));
    platform::test::drainMainQueue();
    EXPECT_FALSE(left->isPlaceholder());
    EXPECT_FALSE(next->isPlaceholder());
    std::lock_guard guard(f.gate.lock);
    EXPECT_EQ(f.gate.order, (std::vector<std::string>{"left.png", "next.png"})) << "each made once, the dropped one never";
}

// As many released runs go on as there are slots; the oldest beyond that is killed, so scrolling
// through a long grid never piles up makers. Freeing the model releases its load too.
TEST(TileThumbnails, ReleasedRunsAreBoundedByTheSlots) {
    ThumbFixture f;
    ThumbnailLoader single(f.cache, 1);
    auto first = std::make_shared<FilePreviewVM>(f.file("first.png"), &single);
    first->loadThumbnail(0);
    f.gate.waitForActive(1);
    const auto firstLoad = first->loadOperation();
    first.reset();
    EXPECT_FALSE(firstLoad->isCancelled()) << "a freed model's running load ends";

    auto second = std::make_shared<FilePreviewVM>(f.file("second.png"), &single);
    second->loadThumbnail(0);
    f.gate.waitForActive(2);
    const auto secondLoad = second->loadOperation();
    second->cancelLoad();
    EXPECT_TRUE(firstLoad->isCancelled()) << "two released runs with one slot: the oldest is killed";
    EXPECT_FALSE(secondLoad->isCancelled());
    f.gate.release();
    ASSERT_TRUE(platform::test::runMainUntil([&] { return single.operationCount() == 0; }));
}

// A file that gives no picture (here a photo cut short) ends in its kind's icon, final like a
// picture, and is not made again when asked once more.
TEST(TileThumbnails, AFileWithoutAPictureGetsItsKindIcon) {
    const std::string home = platform::test::tempHome();
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(Qt::green);
    ASSERT_TRUE(photo.save(QString::fromStdString(home + "/whole.jpg"), "jpeg"));
    const std::string whole = platform::FileOps::readFile(home + "/whole.jpg").value();
    const std::string cut = platform::test::writeFile("cut.jpg", whole.substr(0, whole.size() / 2));
    auto cache = std::make_shared<platform::ThumbnailCache>(home + "/.cache/thumbnails");
    ThumbnailLoader loader(cache);
    auto model = std::make_shared<FilePreviewVM>(URL::fileURLWithPath(cut, false), &loader);
    model->loadThumbnail(0);
    ASSERT_TRUE(platform::test::runMainUntil([&] { return !model->isPlaceholder() && loader.operationCount() == 0; }));
    EXPECT_EQ(model->thumbnail.get().cacheKey(), lumbra::IconCache::fallbackIcon(cut).cacheKey());
    EXPECT_TRUE(platform::FileOps::attributes(cache->failPathFor(cut)));
}

TEST(TileIcons, SharedFallbacksAndPlaceholders) {
    const std::string a = platform::test::writeFile("one/.DS_Store", "x");
    const std::string b = platform::test::writeFile("two/.DS_Store", "y");
    EXPECT_EQ(lumbra::IconCache::fallbackIcon(a).cacheKey(), lumbra::IconCache::fallbackIcon(b).cacheKey());
    // Other fallbacks are one per type too.
    const std::string c = platform::test::writeFile("one/a.bin", std::string("\x01\x02", 2));
    const std::string d = platform::test::writeFile("two/b.bin", std::string("\x03\x04", 2));
    EXPECT_EQ(lumbra::IconCache::fallbackIcon(c).cacheKey(), lumbra::IconCache::fallbackIcon(d).cacheKey());
    EXPECT_FALSE(lumbra::GenericIconCache::folderIcon().isNull());
    auto pdf = lumbra::GenericIconCache::icon("PDF");
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->cacheKey(), lumbra::GenericIconCache::icon("pdf")->cacheKey());

    // A directory URL (final slash) gets the folder icon; without the slash it goes by extension.
    FilePreviewVM folder(URL::fileURLWithPath(platform::test::tempHome() + "/Pics.d", true));
    EXPECT_EQ(folder.fallbackIcon().cacheKey(), lumbra::GenericIconCache::folderIcon().cacheKey());
}

// The type of a file the cache could not picture is looked up by the worker, which may read the
// file, and the main thread only takes the kind's icon: a file gone before the main queue ran still
// gets the icon of what it held (a nameless text file here, typed by its content).
TEST(TileThumbnails, AFailedPictureIsTypedOnTheWorker) {
    const std::string home = platform::test::tempHome();
    auto cache = std::make_shared<platform::ThumbnailCache>(
        home + "/.cache/thumbnails", [](const platform::ThumbnailCache::Source& s) -> platform::Result<QImage> {
            return platform::Error::posix(ENOTSUP, "no picture: " + s.path);
        });
    ThumbnailLoader loader(cache);
    const std::string path = platform::test::writeFile("typed/notes", "Shopping list\nmilk\nbread\n");
    const auto kind = lumbra::IconCache::fallbackKind(path);
    ASSERT_NE(kind.mimeType, "application/octet-stream");
    QImage shown;
    loader.add(ThumbnailOperation::make(URL::fileURLWithPath(path, false), [&](QImage image) { shown = image; }));
    // The failure marker is written after the worker handed its answer on; the main queue has not
    // run yet.
    for (int spins = 0; !platform::FileOps::attributes(cache->failPathFor(path)) && spins < 5'000'000; ++spins)
        std::this_thread::yield();
    ASSERT_TRUE(platform::FileOps::attributes(cache->failPathFor(path)));
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_TRUE(platform::test::runMainUntil([&] { return loader.operationCount() == 0; }));
    EXPECT_EQ(shown.cacheKey(), lumbra::IconCache::fallbackIcon(kind).cacheKey());
}

namespace {

// A picture maker that answers each call from a script: a POSIX error code, or 0 for a picture.
// Calls beyond the script make pictures.
struct ScriptedGenerator {
    std::mutex lock;
    std::vector<int> script;
    int calls = 0;

    platform::ThumbnailCache::Generator fn() {
        return [this](const platform::ThumbnailCache::Source& s) -> platform::Result<QImage> {
            std::lock_guard guard(lock);
            const int code = calls < int(script.size()) ? script[std::size_t(calls)] : 0;
            ++calls;
            if (code != 0) return platform::Error::posix(code, "scripted: " + s.path);
            QImage image(8, 8, QImage::Format_ARGB32);
            image.fill(Qt::red);
            return image;
        };
    }
    int count() {
        std::lock_guard guard(lock);
        return calls;
    }
};

}  // namespace

// A picture that ran out of time is not the file's verdict: the kind's icon stands in, and a load
// asked once the pause after it is over (the tile shown again) makes the picture in the same run.
// A load asked sooner starts nothing, whoever asks, and each further timeout doubles the pause. A
// file that cannot be pictured is never asked again.
TEST(TileThumbnails, APictureThatRanOutOfTimeIsMadeAgainAfterAPause) {
    platform::ScopedManualClock clock;
    const std::string home = platform::test::tempHome();
    struct Case {
        const char* name;
        std::vector<int> script;
        bool retried;
    };
    for (const Case& c : {Case{"late.pdf", {ETIMEDOUT}, true}, Case{"killed.mp4", {EAGAIN}, true},
                          Case{"unsupported.pdf", {ENOTSUP}, false}, Case{"broken.png", {EINVAL}, false}}) {
        SCOPED_TRACE(c.name);
        ScriptedGenerator maker;
        maker.script = c.script;
        auto cache = std::make_shared<platform::ThumbnailCache>(home + "/.cache/thumbnails", maker.fn());
        ThumbnailLoader loader(cache);
        const std::string path = platform::test::writeFile(std::string("retry/") + c.name, "x");
        auto model = std::make_shared<FilePreviewVM>(URL::fileURLWithPath(path, false), &loader);
        auto settle = [&] {
            ASSERT_TRUE(platform::test::runMainUntil([&] { return loader.operationCount() == 0; }));
            platform::test::drainMainQueue();
        };
        model->loadThumbnail(0);
        settle();
        EXPECT_EQ(maker.count(), 1);
        EXPECT_EQ(model->thumbnail.get().cacheKey(), lumbra::IconCache::fallbackIcon(path).cacheKey()) << "the kind's icon";
        EXPECT_EQ(model->isPlaceholder(), c.retried) << "a real failure is final";
        EXPECT_EQ(model->awaitsRetry(), c.retried);
        EXPECT_EQ(bool(platform::FileOps::attributes(cache->failPathFor(path))), !c.retried);

        // Shown again before the pause is over, and let go of and asked again by the prefetch.
        clock->advanceSeconds(59);
        model->loadThumbnail(0);
        model->cancelLoad();
        model->loadThumbnail(4);
        settle();
        EXPECT_EQ(maker.count(), 1) << "nothing is asked during the pause";

        clock->advanceSeconds(2);
        model->loadThumbnail(0);
        settle();
        if (!c.retried) {
            clock->advanceSeconds(7200);
            model->loadThumbnail(0);
            settle();
            EXPECT_EQ(maker.count(), 1) << "a file that cannot be pictured is not asked again";
            continue;
        }
        EXPECT_EQ(maker.count(), 2);
        EXPECT_FALSE(model->isPlaceholder());
        EXPECT_FALSE(model->awaitsRetry());
        EXPECT_EQ(model->thumbnail.get().pixelColor(0, 0), QColor(Qt::red)) << "the picture, in the same run";
        clock->advanceSeconds(7200);
        model->loadThumbnail(0);
        settle();
        EXPECT_EQ(maker.count(), 2) << "the picture is final";
    }

    // A file that runs out of time every time is asked after 60 s, then 120 s, then 240 s.
    ScriptedGenerator maker;
    maker.script = std::vector<int>(10, ETIMEDOUT);
    auto cache = std::make_shared<platform::ThumbnailCache>(home + "/.cache/thumbnails", maker.fn());
    ThumbnailLoader loader(cache);
    auto model = std::make_shared<FilePreviewVM>(URL::fileURLWithPath(platform::test::writeFile("retry/slow.mp4", "x"), false), &loader);
    auto askAfter = [&](double seconds) {
        clock->advanceSeconds(seconds);
        model->loadThumbnail(0);
        EXPECT_TRUE(platform::test::runMainUntil([&] { return loader.operationCount() == 0; }));
        platform::test::drainMainQueue();
        return maker.count();
    };
    EXPECT_EQ(askAfter(0), 1);
    EXPECT_EQ(askAfter(60), 2);
    EXPECT_EQ(askAfter(60), 2) << "the second pause is twice as long";
    EXPECT_EQ(askAfter(60), 3);
    EXPECT_EQ(askAfter(239), 3);
    EXPECT_EQ(askAfter(1), 4);
    EXPECT_TRUE(model->isPlaceholder());
}
