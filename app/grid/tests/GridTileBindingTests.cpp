// The grid's cells with the panel's tiles while lists arrive: a tile follows its item to the cell
// the new list puts it in, and every cell shows what a tile made for its item shows.

#include "app/grid/LBCItemView.h"
#include "app/grid/LBCollectionView.h"
#include "app/grid/tests/GridTestSupport.h"
#include "app/model/LBCollectionCache.h"
#include "app/tiles/FilePreviewVM.h"
#include "app/tiles/FileTile.h"
#include "app/tiles/ThumbnailLoader.h"

#include "platform/dispatch/DispatchTesting.h"
#include "platform/testsupport/TempHome.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <set>
#include <string>

using namespace lumbra;
using platform::URL;

namespace {

class GridTiles : public lumbra::test::GridHarness {
protected:
    // The tiles' pictures come from a loader of the test's own that pictures nothing, and every
    // load has ended before the test's home goes.
    void SetUp() override {
        GridHarness::SetUp();
        tileCache.setPreviewFactory([this](const URL& url) -> std::shared_ptr<TilePreview> {
            return std::make_shared<FilePreviewVM>(url, &loader);
        });
    }
    void TearDown() override {
        delete grid;
        grid = nullptr;
        EXPECT_TRUE(platform::test::runMainUntil([&] { return loader.operationCount() == 0; }));
        GridHarness::TearDown();
    }
    URL file(const std::string& name) {
        return URL::fileURLWithPath(platform::test::writeFile("tiles/" + name, "x"), false);
    }
    // The cell builder of the main window: a tile per cell, rebound when the cell shows another item.
    void make(std::vector<URL> first) {
        displayed = std::move(first);
        auto config = gridConfig();
        config.services.tileCache = &tileCache;
        config.model.filterText = [] { return std::string(); };
        config.factory = [this](const std::optional<URL>& url, int index, SelectionHolder& h, QWidget* reusable) -> QWidget* {
            if (!url) return LBCollectionView::leastTile(url, index, h, reusable);
            if (auto* tile = dynamic_cast<FileTile*>(reusable)) {
                tile->rebind(*url, tileCache.meta(*url));
                return tile;
            }
            return new FileTile(*url, h, tileCache.meta(*url), tileServices());
        };
        show(std::move(config));
    }
    FileTile::Services tileServices() {
        FileTile::Services services;
        services.cache = &tileCache;
        services.commitRename = [this](const URL& url, const std::string& name) { commits.emplace_back(url, name); };
        return services;
    }
    void replace(std::vector<URL> list) {
        displayed = list;
        replaced.send(list);
        platform::test::drainMainQueue();
    }
    FileTile* tileAt(int index) {
        auto* cell = qobject_cast<LBCItemView*>(grid->collectionView()->cellForIndex(index));
        return cell ? dynamic_cast<FileTile*>(cell->content()) : nullptr;
    }
    static QString spoken(QWidget& tile) { return QAccessible::queryAccessibleInterface(&tile)->text(QAccessible::Name); }

    // The picture maker: no picture for any file, except that the files in `slow` run out of time
    // the first time they are asked and are pictured the next. It counts the asks per file.
    platform::Result<QImage> makePicture(const platform::ThumbnailCache::Source& s) {
        std::lock_guard guard(askedLock);
        const int ask = ++asked[s.path];
        if (!slow.contains(s.path)) return platform::Error::posix(ENOTSUP, "no picture: " + s.path);
        if (ask == 1) return platform::Error::posix(ETIMEDOUT, "ran out of time: " + s.path);
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return image;
    }
    int asks(const URL& url) {
        std::lock_guard guard(askedLock);
        return asked[url.path()];
    }
    std::mutex askedLock;
    std::map<std::string, int> asked;
    std::set<std::string> slow;

    std::shared_ptr<platform::ThumbnailCache> pictures = std::make_shared<platform::ThumbnailCache>(
        platform::test::tempHome() + "/.cache/thumbnails",
        [this](const platform::ThumbnailCache::Source& s) { return makePicture(s); });
    ThumbnailLoader loader{pictures};
    LBCollectionCache tileCache;
    std::vector<std::pair<URL, std::string>> commits;
};

}  // namespace

// Each tick puts new files on top (every item moves to another cell), renames a file in place and
// gives another a new date. Every live cell then shows its item's current record, picture,
// selection and spoken text, as a tile made for it would; an item still shown keeps the tile that
// showed it before (rebound only when its record changed).
TEST_F(GridTiles, TilesFollowTheirItemsAndEveryCellShowsItsItemAsAFreshTileWould) {
    std::vector<URL> list;
    for (int i = 0; i < 80; ++i) list.push_back(file("f" + std::to_string(i) + ".txt"));
    make(list);
    holder.setSelection({list[4], list[20]});
    platform::test::drainMainQueue();
    auto* view = grid->collectionView();
    ASSERT_GT(view->visibleIndexes().size(), 12u);

    for (int tick = 0; tick < 3; ++tick) {
        SCOPED_TRACE(tick);
        std::map<std::string, FileTile*> tileOf;  // by path, before the tick
        for (int i : view->visibleIndexes())
            if (FileTile* tile = tileAt(i)) tileOf[tile->url().path()] = tile;

        std::vector<URL> next;
        for (int i = 0; i < 3; ++i) next.push_back(file("new" + std::to_string(tick) + "-" + std::to_string(i) + ".txt"));
        next.insert(next.end(), displayed.begin(), displayed.end() - 3);
        const URL renamedFrom = next[7];
        next[7] = file("renamed" + std::to_string(tick) + ".txt");
        const URL redated = next[10];
        RecentFile record = tileCache.meta(redated);
        record.lastUseDate = platform::Date(720'000'000 + tick);
        tileCache.setMeta(record, redated);
        replace(next);

        for (int i : view->visibleIndexes()) {
            SCOPED_TRACE(i);
            const URL& item = displayed[std::size_t(i)];
            FileTile* tile = tileAt(i);
            ASSERT_TRUE(tile);
            FileTile fresh(item, holder, tileCache.meta(item), tileServices());
            EXPECT_EQ(tile->url(), item);
            EXPECT_TRUE(FileTile::sameShownFacts(tile->recent(), fresh.recent()));
            EXPECT_EQ(tile->preview(), fresh.preview());
            EXPECT_EQ(tile->isSelected(), fresh.isSelected());
            EXPECT_EQ(spoken(*tile), spoken(fresh));
            const auto before = tileOf.find(item.path());
            if (before != tileOf.end()) {
                EXPECT_EQ(tile, before->second) << "the tile followed its item";
            }
        }
        EXPECT_EQ(tileAt(7)->recent().name, "renamed" + std::to_string(tick) + ".txt");
        EXPECT_NE(tileAt(7)->recent().name, renamedFrom.lastPathComponent());
        EXPECT_EQ(tileAt(10)->recent().lastUseDate, platform::Date(720'000'000 + tick));
    }
}

// A list that moves the item being renamed inline keeps what was typed: the field moves with its
// item (the same field, its text, cursor and selection, and the keyboard focus), or, pushed off the
// cells on screen by many new items, the grid follows the item and its field there goes on from the
// text and cursor. Return then commits what was typed for the item it was opened on, once. Before,
// the cell keeping the focused tile was given another item, which dropped the field, and the item's
// new cell opened one with its old name.
TEST_F(GridTiles, ARenameFieldKeepsWhatWasTypedWhenAListMovesItsItem) {
    int round = 0;
    for (const int arrivals : {2, 60}) {
        SCOPED_TRACE(arrivals);
        const std::string prefix = "m" + std::to_string(round++) + "-";
        std::vector<URL> list;
        for (int i = 0; i < 40; ++i) list.push_back(file(prefix + std::to_string(i) + ".txt"));
        delete grid;
        commits.clear();
        holder.renamingURL.set(std::nullopt);
        make(list);
        holder.renamingURL.set(list[5]);
        ASSERT_TRUE(platform::test::runMainUntil([&] { return tileAt(5)->renameField() && tileAt(5)->renameField()->didFocus(); }));
        QPointer<RenameTextField> field = tileAt(5)->renameField();
        field->insertPlainText(QStringLiteral("half"));
        QTextCursor cursor = field->textCursor();
        cursor.setPosition(1);
        cursor.setPosition(3, QTextCursor::KeepAnchor);
        field->setTextCursor(cursor);

        std::vector<URL> next;
        for (int i = 0; i < arrivals; ++i) next.push_back(file(prefix + "new " + std::to_string(i) + ".txt"));
        next.insert(next.end(), list.begin(), list.end());
        replace(next);
        EXPECT_TRUE(commits.empty()) << "nothing typed is committed by a new list";
        const int at = 5 + arrivals;
        auto* view = grid->collectionView();
        EXPECT_TRUE(view->visibleRect().contains(view->itemRect(at))) << "the item is in view";
        ASSERT_TRUE(platform::test::runMainUntil([&] {
            return tileAt(at) && tileAt(at)->renameField() && tileAt(at)->renameField()->didFocus();
        }));
        EXPECT_EQ(tileAt(at)->url(), list[5]);
        if (arrivals == 2) {
            EXPECT_EQ(tileAt(at)->renameField(), field.data()) << "the field moved with its item";
        }
        RenameTextField* now = tileAt(at)->renameField();
        EXPECT_EQ(now->toPlainText(), QStringLiteral("half.txt"));
        EXPECT_EQ(now->textCursor().anchor(), 1);
        EXPECT_EQ(now->textCursor().position(), 3);
        EXPECT_EQ(grid->window()->focusWidget(), now);
        for (int i : view->visibleIndexes()) {
            if (i != at && tileAt(i)) {
                EXPECT_FALSE(tileAt(i)->renameField()) << i;
            }
        }

        // Typed on over the selection kept, then Return, as the keyboard gives them.
        for (const auto& [key, text] : {std::pair{int(Qt::Key_X), QStringLiteral("X")}, std::pair{int(Qt::Key_Return), QStringLiteral("\r")}}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
            QApplication::sendEvent(grid->window()->focusWidget(), &press);
        }
        ASSERT_EQ(commits.size(), 1u);
        EXPECT_EQ(commits[0].first, list[5]);
        EXPECT_EQ(commits[0].second, "hXf.txt");
    }
}

// The grid's focus asked for while a name is edited in place (the request a show of the panel sends
// a moment later, read after F2 on a busy machine) leaves the field open with the keyboard and
// commits nothing; once the rename has ended, the same request focuses the grid.
TEST_F(GridTiles, AskingForTheGridsFocusDuringARenameLeavesTheFieldOpen) {
    std::vector<URL> list;
    for (int i = 0; i < 4; ++i) list.push_back(file("focus-" + std::to_string(i) + ".txt"));
    make(list);
    holder.renamingURL.set(list[1]);
    ASSERT_TRUE(platform::test::runMainUntil([&] { return tileAt(1)->renameField() && tileAt(1)->renameField()->didFocus(); }));
    QPointer<RenameTextField> field = tileAt(1)->renameField();
    field->insertPlainText(QStringLiteral("typed"));

    grid->execute(LBCAction::MakeFirstResponder());
    grid->execute(LBCAction::ScrollToTopAndMakeFirstResponder());
    platform::test::drainMainQueue();
    QApplication::processEvents();
    ASSERT_TRUE(field);
    EXPECT_EQ(grid->window()->focusWidget(), field.data());
    EXPECT_EQ(holder.renamingURL.get(), list[1]);
    EXPECT_TRUE(commits.empty());

    holder.renamingURL.set(std::nullopt);
    platform::test::drainMainQueue();
    grid->execute(LBCAction::MakeFirstResponder());
    platform::test::drainMainQueue();
    EXPECT_EQ(grid->window()->focusWidget(), grid->collectionView());
}

// The panel closed and opened again shows its tiles again, and a tile whose picture ran out of time
// the first time asks for it again once the pause after that timeout is over: the picture comes in
// the same run. Shown again sooner, it asks nothing; a file that cannot be pictured is never asked
// again.
TEST_F(GridTiles, APictureThatRanOutOfTimeComesWhenThePanelShowsAgainAfterThePause) {
    const std::vector<URL> list{file("clip.mp4"), file("talk.pdf"), file("data.bin")};
    slow = {list[0].path(), list[1].path()};
    make(list);
    auto settle = [&] {
        ASSERT_TRUE(platform::test::runMainUntil([&] { return loader.operationCount() == 0; }));
        platform::test::drainMainQueue();
    };
    auto reopenAfter = [&](double seconds) {
        grid->hide();
        clock->advanceSeconds(seconds);
        grid->show();
        settle();
    };
    settle();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(tileAt(i));
        EXPECT_EQ(asks(list[std::size_t(i)]), 1) << i;
        EXPECT_FALSE(tileAt(i)->preview()->thumbnail.get().isNull()) << i << ": the kind's icon";
    }
    EXPECT_TRUE(tileAt(0)->preview()->awaitsRetry());

    reopenAfter(30);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(asks(list[std::size_t(i)]), 1) << i << ": shown again within the pause";

    reopenAfter(31);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(asks(list[std::size_t(i)]), 2);
        const auto& preview = tileAt(i)->preview();
        EXPECT_FALSE(preview->isPlaceholder());
        EXPECT_EQ(preview->thumbnail.get().pixelColor(0, 0), QColor(Qt::red));
    }
    EXPECT_EQ(asks(list[2]), 1) << "a file without a picture is not asked again";
    EXPECT_TRUE(tileAt(2)->preview()->thumbnail.get().pixelColor(0, 0) != QColor(Qt::red));
}
