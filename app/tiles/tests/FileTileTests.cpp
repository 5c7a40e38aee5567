// The file tile: its derived state as tables, its looks by offscreen grabs, the accessibility text
// with a folder count arriving later, and the rename field's outcomes.

#include "app/tiles/FileTile.h"
#include "app/tiles/RenameTextField.h"

#include "app/cache/DisplayDate.h"
#include "app/cache/FolderCountCache.h"
#include "app/model/LBCollectionCache.h"
#include "app/cache/RenameProgress.h"
#include "app/viewmodel/RenameService.h"
#include "Divodizara/core/tests/DateTestSupport.h"
#include "Pavane/foundation/Localization.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/testsupport/TempHome.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <future>
#include <QTest>
#include <QTextCursor>
#include <string>

#include <gtest/gtest.h>

namespace {

using lumbra::FileTile;
using lumbra::RecentFile;
using lumbra::SelectionHolder;
using platform::URL;

RecentFile tileRecord(const URL& url, const std::string& name, bool directory = false) {
    RecentFile r;
    r.url = url;
    r.name = name;
    r.isDirectory = directory;
    return r;
}

// A light-appearance tile's services reading types from `cache`, and a record of `name` used 700
// million seconds after the reference date: what the caption tests paint.
FileTile::Services captionServices(lumbra::LBCollectionCache& cache) {
    FileTile::Services services;
    services.cache = &cache;
    services.isLightAppearance = [] { return true; };
    return services;
}

RecentFile captionRecord(const URL& url, const std::string& name) {
    RecentFile record = tileRecord(url, name);
    record.lastUseDate = platform::Date(700'000'000);
    return record;
}

// The tile's name as a screen reader reads it: from its accessible interface.
QString spokenName(QWidget& tile) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&tile);
    return iface ? iface->text(QAccessible::Name) : QString();
}

QImage grabOf(FileTile& tile) {
    platform::test::drainMainQueue();
    QApplication::processEvents();
    return tile.grab().toImage();
}

}  // namespace

TEST(FileTileState, SelectionFallsBackToUrlsAndDropTargetWinsTheLook) {
    SelectionHolder holder;
    const URL url = URL::fileURLWithPath(platform::test::writeFile("a.txt", "x"), false);
    FileTile tile(url, holder, tileRecord(url, "a.txt"));
    EXPECT_FALSE(tile.isSelected());
    holder.selection.set({url});  // identities left empty: the URL set decides
    EXPECT_TRUE(tile.isSelected());

    // The thumbnail box (the caption keeps its selected name).
    const QRect box = tile.boxRect().adjusted(-3, -3, 3, 3).toAlignedRect();
    holder.dropTargetURL.set(url);
    const QImage both = grabOf(tile).copy(box);
    holder.selection.set({});
    const QImage dropOnly = grabOf(tile).copy(box);
    EXPECT_EQ(both, dropOnly) << "a drop target that is also selected shows the drop look only";
    holder.dropTargetURL.set(std::nullopt);
    EXPECT_NE(grabOf(tile).copy(box), dropOnly);
}

TEST(FileTileState, CaptionAndHighlightTable) {
    SelectionHolder holder;
    const URL shortURL = URL::fileURLWithPath("/x/a.txt", false);
    const URL longURL = URL::fileURLWithPath("/x/a-very-long-name-that-never-fits-on-one-line-of-a-tile.txt", false);
    std::string search;
    FileTile::Services services;
    services.filterStr = [&] { return search; };
    services.isLightAppearance = [] { return true; };
    FileTile shortTile(shortURL, holder, tileRecord(shortURL, shortURL.lastPathComponent()), services);
    FileTile longTile(longURL, holder, tileRecord(longURL, longURL.lastPathComponent()), services);
    EXPECT_EQ(longTile.captionKind(), FileTile::CaptionKind::nameAndDate) << "unselected: one line";
    holder.setSelection({shortURL, longURL});
    EXPECT_EQ(shortTile.captionKind(), FileTile::CaptionKind::nameAndDate);
    EXPECT_EQ(longTile.captionKind(), FileTile::CaptionKind::twoLines);

    struct Case {
        bool focus;
        const char* search;
        QColor expected;
    };
    QColor grey = shortTile.palette().color(QPalette::PlaceholderText);
    grey.setAlphaF(0.35f);
    for (const Case& c : {Case{false, "", grey}, Case{false, "q", grey},
                          Case{true, "q", QColor::fromRgbF(0.5f, 0.390625f, 0.78515625f)},
                          Case{true, "", QColor::fromRgbF(0.0f, 0.390625f, 0.87890625f)}}) {
        holder.gridHasKeyboardFocus.set(c.focus);
        search = c.search;
        EXPECT_EQ(shortTile.nameHighlight(), c.expected) << c.focus << " '" << c.search << "'";
    }
    EXPECT_FALSE(shortTile.displayDate()) << "no last-use date and no pack folder: the date line shows \"-\"";
}

TEST(FileTileState, BadgesTable) {
    SelectionHolder holder;
    lumbra::EjectProgress ejects;  // the tiles' own: nothing of the process's to reset
    struct Case {
        const char* name;
        bool volume, selected, ejecting;
        bool cloud, eject;
    };
    const Case cases[] = {
        {".a.icloud", false, false, false, true, false},   {"..icloud", false, false, false, false, false},
        {".icloud", false, false, false, false, false},    {"Disk", true, false, false, false, false},
        {"Disk", true, true, false, false, true},           {"Disk", true, false, true, false, true},
    };
    for (const auto& c : cases) {
        const URL url = URL::fileURLWithPath(std::string("/media/u/") + c.name, c.volume);
        RecentFile r = tileRecord(url, c.name, c.volume);
        r.isExternalVolume = c.volume;
        FileTile::Services services;
        services.isReadable = [](const URL&) { return true; };
        services.ejectProgress = &ejects;
        FileTile tile(url, holder, r, services);
        holder.setSelection(c.selected ? SelectionHolder::URLSet{url} : SelectionHolder::URLSet{});
        ejects.inFlight.set(c.ejecting ? std::set<std::string>{url.path()} : std::set<std::string>{});
        EXPECT_EQ(tile.isCloudPlaceholder(), c.cloud) << c.name;
        EXPECT_EQ(tile.showsEjectButton(), c.eject) << c.name << c.selected << c.ejecting;
        EXPECT_FALSE(tile.showsAccessButton());
    }

    // An unreadable volume shows the lock whatever its selection; a click asks for access.
    const URL volume = URL::fileURLWithPath("/media/u/Locked", true);
    RecentFile r = tileRecord(volume, "Locked", true);
    r.isExternalVolume = true;
    std::vector<URL> asked;
    FileTile::Services services;
    services.isReadable = [](const URL&) { return false; };
    services.askAccess = [&](const URL& u) { asked.push_back(u); };
    FileTile tile(volume, holder, r, services);
    EXPECT_TRUE(tile.showsAccessButton());
    QTest::mouseClick(&tile, Qt::LeftButton, {}, tile.accessButtonRect().center().toPoint());
    EXPECT_EQ(asked, std::vector<URL>{volume});
}

// The tile reads the stores it was given: its picture model is its data cache's entry, and a rename
// under way in its own progress set shows the spinner while one in the process's set does not.
TEST(FileTileState, RenameSpinnerFollowsTheTilesOwnProgress) {
    SelectionHolder holder;
    lumbra::RenameProgress renames;
    lumbra::LBCollectionCache cache;
    const URL url = URL::fileURLWithPath("/x/draft.txt", false), renamed = URL::fileURLWithPath("/x/final.txt", false);
    FileTile::Services services;
    services.renameProgress = &renames;
    services.cache = &cache;
    services.reduceMotion = true;  // a still spinner: grabs compare
    FileTile tile(url, holder, tileRecord(url, "draft.txt"), services);
    EXPECT_EQ(tile.preview(), lumbra::FilePreviewVM::cached(url, cache));
    const QImage idle = grabOf(tile);

    lumbra::RenameProgress::shared().begin(url, renamed);
    EXPECT_FALSE(tile.isRenameInFlight());
    EXPECT_EQ(grabOf(tile), idle);
    lumbra::RenameProgress::shared().finish(url, renamed);

    renames.begin(url, renamed);
    EXPECT_TRUE(tile.isRenameInFlight());
    EXPECT_NE(grabOf(tile), idle);
    renames.finish(url, renamed);
    EXPECT_EQ(grabOf(tile), idle);
}

namespace {

// A folder "Box" of three files in a fresh home, and its tile's record dated now.
std::pair<URL, RecentFile> boxFolderDatedNow() {
    const std::string home = platform::test::tempHome();
    for (const char* name : {"Box/a", "Box/b", "Box/c"}) platform::test::writeFile(name, "x");
    const URL folder = URL::fileURLWithPath(home + "/Box", true);
    RecentFile record = tileRecord(folder, "Box", true);
    record.lastUseDate = platform::Date::now();
    return {folder, record};
}

}  // namespace

TEST(FileTileState, AccessibilityTextGetsTheCountOnceStored) {
    SelectionHolder holder;
    const auto [folder, r] = boxFolderDatedNow();
    // Hold the counting queue so the first evaluation surely finds no count.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    lumbra::FolderCountCache counts;
    lumbra::LBCollectionCache cache;
    counts.queue()->async([opened] { opened.wait(); });
    FileTile::Services services;
    services.folderCounts = &counts;
    services.cache = &cache;
    FileTile tile(folder, holder, r, services);
    const std::string before = tile.accessibilityText();
    gate.set_value();
    EXPECT_EQ(before.find("items"), std::string::npos);
    EXPECT_EQ(before.rfind("Box, folder, ", 0), 0u) << before;
    counts.queue()->sync([] {});
    EXPECT_NE(tile.accessibilityText().find("Box, folder, 3 items, "), std::string::npos) << tile.accessibilityText();
    EXPECT_EQ(tile.infoRowKind(), FileTile::InfoRowKind::folder);
    EXPECT_EQ(tile.groupingSymbol().second, "Auto grouping");
    EXPECT_TRUE(tile.newItemsBadgeText().isEmpty());
}

// A tile's spoken text is in the interface language: the kind, the count and the day word, while
// the caption shown keeps its plain "Today".
TEST(FileTileState, AccessibilityTextSpeaksTheInterfaceLanguage) {
    SelectionHolder holder;
    const auto [folder, r] = boxFolderDatedNow();
    lumbra::FolderCountCache counts;
    lumbra::LBCollectionCache cache;
    FileTile::Services services;
    services.folderCounts = &counts;
    services.cache = &cache;
    FileTile tile(folder, holder, r, services);
    counts.queue()->sync([] {});
    struct Case {
        const char* language;
        const char* spoken;
    } cases[] = {
        {"en", "Box, folder, 3 items, Today, "},
        {"de", "Box, Ordner, 3 Objekte, Heute, "},
        {"es", "Box, carpeta, 3 elementos, Hoy, "},
        {"ru", "Box, папка, Объектов: 3, Сегодня, "},
        {"uk", "Box, тека, Об’єктів: 3, Сьогодні, "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        pavane::setForceCurrentLocale(std::string(c.language));
        EXPECT_EQ(tile.accessibilityText().rfind(c.spoken, 0), 0u) << tile.accessibilityText();
        EXPECT_EQ(lumbra::displayText(*tile.displayDate()).rfind("Today, ", 0), 0u) << "the caption shown";
    }
    pavane::setForceCurrentLocale(std::nullopt);
}

// A name with line breaks and a tab is spoken on one line (a screen reader read the break as the
// end of the tile's text); a name that is not UTF-8 is spoken with U+FFFD for its stray bytes
// while the tile keeps naming the file by its bytes.
TEST(FileTileState, NamesWithLineBreaksAreSpokenOnOneLine) {
    struct Case {
        std::string name;
        QString spoken;
    } cases[] = {
        {"two\nlines\r\tand\u2028more.txt", QStringLiteral("two lines  and more.txt")},
        {"caf\xE9 menu.txt", QStringLiteral("caf\uFFFD menu.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spoken.toStdString());
        SelectionHolder holder;
        const URL url = URL::fileURLWithPath(platform::test::writeFile(c.name, "x"), false);
        FileTile tile(url, holder, tileRecord(url, c.name));
        EXPECT_TRUE(spokenName(tile).startsWith(c.spoken)) << spokenName(tile).toStdString();
        EXPECT_FALSE(spokenName(tile).contains(QLatin1Char('\n')));
        EXPECT_EQ(tile.url().lastPathComponent(), c.name);
    }
}

// Return on an untouched field commits the very name, bytes and all: before, a name that is not
// UTF-8 came back with U+FFFD (and a carriage return as a line feed), so the file was renamed.
TEST(FileTileRename, AnUntouchedNameCommitsItsOwnBytes) {
    for (const std::string& name : {std::string("caf\xE9 menu.txt"), std::string("two\rlines\u2028.txt"), std::string("plain.txt")}) {
        SCOPED_TRACE(name);
        SelectionHolder holder;
        const URL url = URL::fileURLWithPath("/x/" + name, false);
        std::vector<std::string> commits;
        FileTile::Services services;
        services.commitRename = [&](const URL&, const std::string& committed) { commits.push_back(committed); };
        FileTile tile(url, holder, tileRecord(url, name), services);
        tile.show();
        holder.renamingURL.set(url);
        ASSERT_TRUE(platform::test::runMainUntil([&] { return tile.renameField() && tile.renameField()->didFocus(); }));
        QTest::keyClick(tile.renameField(), Qt::Key_Return);
        EXPECT_EQ(commits, std::vector<std::string>{name});
    }
}

// The field shows one U+FFFD for each byte of the name that does not decode, the text the rename
// maps an edit back to the name's bytes from: typing before the extension keeps them, typing over
// them is asked about first. Before, the field's U+FFFD replaced them.
TEST(FileTileRename, AnEditedNameKeepsTheBytesTheEditLeftAlone) {
    const QString r(QChar(0xFFFD));
    struct Case {
        std::string name;
        QString shown;
        bool replaceBaseName;  // else typed at the end of the base name
        QString typed;
        std::string destination;
        bool asks;
    } cases[] = {
        {"caf\xE9 L1.txt", "caf" + r + " L1.txt", false, " 2", "caf\xE9 L1 2.txt", false},
        {"\xE9\x80 menu.txt", r + r + " menu.txt", false, " 2", "\xE9\x80 menu 2.txt", false},
        {"caf\xE9 L3.txt", "caf" + r + " L3.txt", true, "Menu", "Menu.txt", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        SelectionHolder holder;
        // No file: a shown tile would make thumbnails of it after the test.
        const URL url = URL::fileURLWithPath("/x/" + c.name, false);
        std::vector<std::string> commits;
        FileTile::Services services;
        services.commitRename = [&](const URL&, const std::string& committed) { commits.push_back(committed); };
        FileTile tile(url, holder, tileRecord(url, c.name), services);
        tile.show();
        holder.renamingURL.set(url);
        ASSERT_TRUE(platform::test::runMainUntil([&] { return tile.renameField() && tile.renameField()->didFocus(); }));
        auto* field = tile.renameField();
        EXPECT_EQ(field->toPlainText(), c.shown);
        if (!c.replaceBaseName) {
            QTextCursor cursor = field->textCursor();
            cursor.setPosition(cursor.selectionEnd());
            field->setTextCursor(cursor);
        }
        QTest::keyClicks(field, c.typed);
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_EQ(commits.size(), 1u);
        const auto verdict = lumbra::RenameService::verdict(url, commits[0]);
        ASSERT_EQ(verdict.kind, lumbra::RenameService::Verdict::Kind::rename);
        EXPECT_EQ(verdict.destination.lastPathComponent(), c.destination);
        EXPECT_EQ(verdict.dropsUnreadableBytes, c.asks);
    }
}

TEST(FileTileRename, FieldCommitsOnceAndEscapeCancelsOnce) {
    EXPECT_EQ(lumbra::RenameTextField::baseNameLength("photo.jpeg"), 5);
    EXPECT_EQ(lumbra::RenameTextField::baseNameLength("archive.tar.gz"), 11);
    EXPECT_EQ(lumbra::RenameTextField::baseNameLength("README"), 6);
    EXPECT_EQ(lumbra::RenameTextField::baseNameLength(""), 0);

    SelectionHolder holder;
    const URL url = URL::fileURLWithPath("/x/photo.jpeg", false);
    std::vector<std::string> commits;
    int focusBack = 0;
    FileTile::Services services;
    services.commitRename = [&](const URL&, const std::string& name) { commits.push_back(name); };
    services.focusGrid = [&] { ++focusBack; };
    FileTile tile(url, holder, tileRecord(url, "photo.jpeg"), services);
    tile.show();
    holder.renamingURL.set(url);
    ASSERT_TRUE(platform::test::runMainUntil([&] { return tile.renameField() && tile.renameField()->didFocus(); }));
    EXPECT_EQ(tile.captionKind(), FileTile::CaptionKind::hidden);
    EXPECT_EQ(tile.renameField()->size(), QSize(130, 46)) << "145 wide, held in the cell";
    EXPECT_EQ(tile.renameField()->textCursor().selectedText(), "photo");
    QTest::keyClick(tile.renameField(), Qt::Key_Return);
    QTest::keyClick(tile.renameField(), Qt::Key_Return);
    tile.renameField()->clearFocus();
    EXPECT_EQ(commits, std::vector<std::string>{"photo.jpeg"});

    holder.renamingURL.set(std::nullopt);
    ASSERT_TRUE(platform::test::runMainUntil([&] { return !tile.renameField(); }));
    holder.renamingURL.set(url);
    ASSERT_TRUE(platform::test::runMainUntil([&] { return tile.renameField() && tile.renameField()->didFocus(); }));
    QTest::keyClick(tile.renameField(), Qt::Key_Escape);
    ASSERT_TRUE(platform::test::runMainUntil([&] { return !tile.renameField(); }));
    EXPECT_EQ(commits.size(), 1u) << "the end of editing after Escape commits nothing";
    EXPECT_EQ(focusBack, 1);
    EXPECT_FALSE(holder.renamingURL.get());
}

namespace {
std::vector<std::pair<QObject*, bool>> selectionAnnouncements;
void recordSelectionAnnouncement(QAccessibleEvent* event) {
    if (event->type() != QAccessible::StateChanged) return;
    if (static_cast<QAccessibleStateChangeEvent*>(event)->changedStates().selected)
        selectionAnnouncements.emplace_back(event->object(), true);
}
}  // namespace

// A screen reader finds a tile as a button that can be selected, reads whether it is, is told
// when that flips, and still reaches the rename editor inside it.
TEST(FileTileState, AScreenReaderSeesASelectableButtonAndItsSelectionFlips) {
    SelectionHolder holder;
    platform::test::tempHome();
    const URL file = URL::fileURLWithPath(platform::test::writeFile("report.txt", "x"), false);
    lumbra::LBCollectionCache cache;
    FileTile::Services services;
    services.cache = &cache;
    FileTile tile(file, holder, tileRecord(file, "report.txt"), services);
    const auto previous = QAccessible::installUpdateHandler(recordSelectionAnnouncement);
    QAccessible::setActive(true);
    selectionAnnouncements.clear();

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&tile);
    ASSERT_TRUE(iface);
    EXPECT_EQ(iface->role(), QAccessible::Button);
    EXPECT_TRUE(iface->state().selectable);
    EXPECT_FALSE(iface->state().selected);
    EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), tile.accessibilityText());
    EXPECT_TRUE(iface->text(QAccessible::Name).startsWith(QStringLiteral("report.txt")));

    // Announcements reach the handler only where a bridge to assistive technologies is up (the
    // end-to-end run's AT-SPI); offscreen the state is read on demand.
    const bool bridged = QAccessible::isActive();
    holder.setSelection({file});
    grabOf(tile);
    EXPECT_TRUE(iface->state().selected);
    if (bridged) {
        EXPECT_EQ(selectionAnnouncements, (std::vector<std::pair<QObject*, bool>>{{&tile, true}}));
    }
    holder.setSelection({});
    grabOf(tile);
    EXPECT_FALSE(iface->state().selected);
    if (bridged) {
        EXPECT_EQ(selectionAnnouncements.size(), 2u);
    }
    holder.setSelection({});
    grabOf(tile);
    if (bridged) {
        EXPECT_EQ(selectionAnnouncements.size(), 2u) << "an unchanged state is not announced";
    }

    holder.renamingURL.set(file);
    grabOf(tile);
    ASSERT_TRUE(tile.renameField());
    bool editorReachable = false;
    for (int i = 0; i < iface->childCount(); ++i)
        editorReachable |= iface->child(i) && iface->child(i)->object() == tile.renameField();
    EXPECT_TRUE(editorReachable);

    QAccessible::setActive(false);
    QAccessible::installUpdateHandler(previous);
}

// The date caption is kept between paints; it still follows the day of now, the locale and the
// time zone at once, as formatting it afresh does.
TEST(FileTileState, TheDateCaptionFollowsTheDayTheLocaleAndTheZone) {
    using divodizara::test::instant;
    using divodizara::test::ScopedEnvironment;
    divodizara::test::ScopedZoneAndLocale berlin("Europe/Berlin", "en_US.UTF-8");
    platform::ScopedManualClock clock(instant("2025-01-31T22:59:30Z"));  // 23:59:30 in Berlin
    SelectionHolder holder;
    const URL url = URL::fileURLWithPath("/x/report.txt", false);
    RecentFile r = tileRecord(url, "report.txt");
    r.lastUseDate = instant("2025-01-31T20:05:00Z");  // 21:05 in Berlin, 15:05 in New York
    FileTile tile(url, holder, r);
    const auto caption = [&] {
        const std::string text = tile.accessibilityText();
        return text.substr(text.find(", ") + 2);
    };

    EXPECT_EQ(caption(), "Today, 9:05 PM");
    clock->advanceSeconds(40);  // past midnight in Berlin
    EXPECT_EQ(caption(), "Yesterday, 9:05 PM");
    ScopedEnvironment newYork({{"TZ", "America/New_York"}});  // the same minute: 18:00 there
    EXPECT_EQ(caption(), "Today, 3:05 PM");
    ScopedEnvironment german({{"LC_ALL", "de_DE.UTF-8"}});  // the same minute again
    EXPECT_EQ(caption(), "Today, 15:05");
    EXPECT_EQ(caption(), lumbra::displayText(*r.lastUseDate));
    ScopedEnvironment systemZone({{"TZ", nullptr}});  // the system's zone, still the same minute
    EXPECT_EQ(caption(), lumbra::displayText(*r.lastUseDate));
}

// A tile the grid reuses for another item shows what a tile made for that item shows: the
// rebound tile had a selection, a hovered eject button and an open rename field behind it.
TEST(FileTileRebind, AReboundTileMatchesAFreshOne) {
    platform::test::tempHome();
    SelectionHolder holder;
    lumbra::LBCollectionCache cache;
    std::vector<std::pair<URL, std::string>> commits;
    int cancels = 0;
    FileTile::Services services;
    services.cache = &cache;
    services.isReadable = [](const URL&) { return true; };
    services.isLightAppearance = [] { return true; };
    services.reduceMotion = true;
    services.commitRename = [&](const URL& u, const std::string& name) { commits.emplace_back(u, name); };
    services.focusGrid = [&] { ++cancels; };
    auto volume = [](const std::string& name) {
        const URL url = URL::fileURLWithPath("/media/u/" + name, true);
        RecentFile r = tileRecord(url, name, true);
        r.isExternalVolume = true;
        return std::pair{url, r};
    };
    auto file = [](const std::string& name) {
        const URL url = URL::fileURLWithPath("/x/" + name, false);
        return std::pair{url, tileRecord(url, name)};
    };

    // The used tile: a selected volume with its eject button hovered, then renamed.
    auto [diskA, diskARecord] = volume("DiskA");
    FileTile used(diskA, holder, diskARecord, services);
    used.show();
    holder.setSelection({diskA});
    grabOf(used);
    ASSERT_TRUE(used.showsEjectButton());
    const QImage unhovered = grabOf(used);
    const QPointF over = used.ejectButtonRect().center();
    QMouseEvent move(QEvent::MouseMove, over, used.mapToGlobal(over), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&used, &move);
    ASSERT_NE(grabOf(used), unhovered) << "the eject button shows its hover";
    holder.renamingURL.set(diskA);
    ASSERT_TRUE(platform::test::runMainUntil([&] { return used.renameField() && used.renameField()->didFocus(); }));
    QTest::keyClicks(used.renameField(), "typed");

    struct Case {
        const char* what;
        std::pair<URL, RecentFile> item;
        bool selected;
    };
    const Case cases[] = {
        {"another selected volume", volume("DiskB"), true},
        {"a file with a long name", file("a-very-long-name-that-never-fits-on-one-line-of-a-tile.txt"), false},
        {"the same long name selected", file("a-very-long-name-that-never-fits-on-one-line-of-a-tile.txt"), true},
        {"a short name", file("Box"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto& [url, record] = c.item;
        holder.setSelection(c.selected ? SelectionHolder::URLSet{url} : SelectionHolder::URLSet{});
        used.rebind(url, record);
        FileTile fresh(url, holder, record, services);
        fresh.show();
        EXPECT_EQ(used.url(), url);
        EXPECT_EQ(used.preview(), fresh.preview());
        EXPECT_FALSE(used.renameField()) << "the field of the item shown before is closed";
        EXPECT_EQ(used.isSelected(), c.selected);
        EXPECT_EQ(used.captionKind(), fresh.captionKind());
        EXPECT_EQ(spokenName(used), spokenName(fresh));
        // The picture settles first (the file has none: its fallback icon replaces the placeholder).
        ASSERT_TRUE(platform::test::runMainUntil([&] {
            const auto& load = used.preview()->loadOperation();
            return load && load->isFinished();
        }));
        EXPECT_EQ(grabOf(used), grabOf(fresh));
    }
    EXPECT_TRUE(commits.empty()) << "a field closed by a rebind commits nothing";
    EXPECT_EQ(cancels, 0);
    EXPECT_EQ(holder.renamingURL.get(), std::optional<URL>(diskA)) << "nor ends the rename it was opened for";
}

// A rebind to the item being renamed opens its field as a new tile would; a rebind to the same item
// (a reload of the cell) keeps what was typed, and the field still commits once, for its item.
TEST(FileTileRebind, TheRenameFieldFollowsTheItemShown) {
    SelectionHolder holder;
    lumbra::LBCollectionCache cache;
    std::vector<std::pair<URL, std::string>> commits;
    FileTile::Services services;
    services.cache = &cache;
    services.commitRename = [&](const URL& u, const std::string& name) { commits.emplace_back(u, name); };
    const URL first = URL::fileURLWithPath("/x/first.txt", false), draft = URL::fileURLWithPath("/x/draft.txt", false);
    FileTile tile(first, holder, tileRecord(first, "first.txt"), services);
    tile.show();
    holder.renamingURL.set(draft);
    grabOf(tile);
    EXPECT_FALSE(tile.renameField());

    tile.rebind(draft, tileRecord(draft, "draft.txt"));
    ASSERT_TRUE(platform::test::runMainUntil([&] { return tile.renameField() && tile.renameField()->didFocus(); }));
    EXPECT_EQ(tile.renameField()->toPlainText(), "draft.txt");
    QTest::keyClicks(tile.renameField(), "final");
    tile.rebind(draft, tileRecord(draft, "draft.txt"));
    ASSERT_TRUE(tile.renameField());
    EXPECT_EQ(tile.renameField()->toPlainText(), "final.txt");
    QTest::keyClick(tile.renameField(), Qt::Key_Return);
    EXPECT_EQ(commits, (std::vector<std::pair<URL, std::string>>{{draft, "final.txt"}}));
}

// The tile keeps its laid-out caption between paints. A new name or date for the item it shows, an
// application font change and a new width each paint (and are spoken) as a tile made afresh paints
// (and speaks) them.
TEST(FileTileRebind, TheKeptCaptionFollowsTheNameTheDateTheFontAndTheWidth) {
    platform::test::tempHome();
    SelectionHolder holder;
    lumbra::LBCollectionCache cache;
    const FileTile::Services services = captionServices(cache);
    const URL url = URL::fileURLWithPath("/x/draft.txt", false);
    RecentFile record = captionRecord(url, "draft.txt");
    FileTile kept(url, holder, record, services);
    kept.show();
    const auto matchesFresh = [&] {
        FileTile fresh(url, holder, kept.recent(), services);
        fresh.resize(kept.size());
        fresh.show();
        return grabOf(kept) == grabOf(fresh) && spokenName(kept) == spokenName(fresh);
    };
    ASSERT_TRUE(platform::test::runMainUntil([&] {
        const auto& load = kept.preview()->loadOperation();
        return load && load->isFinished();
    }));
    const QImage first = grabOf(kept);
    ASSERT_TRUE(matchesFresh());

    record.name = "the final report, renamed in place.txt";
    kept.rebind(url, record);
    EXPECT_NE(grabOf(kept), first);
    EXPECT_TRUE(matchesFresh()) << "a new name of the same item";

    record.lastUseDate = platform::Date(710'000'000);
    const QImage beforeDate = grabOf(kept);
    kept.rebind(url, record);
    EXPECT_NE(grabOf(kept), beforeDate);
    EXPECT_TRUE(matchesFresh()) << "a new date";

    const QFont applicationFont = QApplication::font();
    QFont italic = applicationFont;
    italic.setItalic(true);
    const QImage beforeFont = grabOf(kept);
    QApplication::setFont(italic);
    EXPECT_NE(grabOf(kept), beforeFont);
    EXPECT_TRUE(matchesFresh()) << "another application font";
    QApplication::setFont(applicationFont);

    const QImage beforeWidth = grabOf(kept);
    kept.resize(96, FileTile::cellSize.height());
    EXPECT_NE(grabOf(kept).copy(0, 128, 96, 45), beforeWidth.copy(0, 128, 96, 45));
    EXPECT_TRUE(matchesFresh()) << "a narrower tile";
}

// Tiles share their laid-out captions, but only for the same name, width and fonts: a tile of
// another width, or one painted after a font change, lays its caption out as a tile painted first
// would. (A font change makes every caption anew, which gives the first paints to compare with.)
TEST(FileTileRebind, CaptionsAreSharedOnlyForTheSameNameWidthAndFonts) {
    platform::test::tempHome();
    SelectionHolder holder;
    lumbra::LBCollectionCache cache;
    const FileTile::Services services = captionServices(cache);
    const URL url = URL::fileURLWithPath("/x/shared.txt", false);
    RecentFile record = captionRecord(url, "a name long enough to be cut at either width, shared.txt");
    const QFont applicationFont = QApplication::font();
    QFont italic = applicationFont;
    italic.setItalic(true);
    const auto captionAt = [&](int width, const RecentFile& shown) {
        FileTile tile(url, holder, shown, services);
        tile.resize(width, FileTile::cellSize.height());
        tile.show();
        return grabOf(tile).copy(0, 128, width, 45);
    };
    const auto newFonts = [&](const QFont& font) {
        QApplication::setFont(font);
        (void)captionAt(130, tileRecord(url, "other.txt"));  // a paint takes the new fonts
    };
    newFonts(italic);
    const QImage wideFirst = captionAt(130, record);
    newFonts(applicationFont);
    newFonts(italic);
    (void)captionAt(96, record);
    EXPECT_EQ(captionAt(130, record), wideFirst) << "laid out at its own width, after a narrower tile";
    newFonts(applicationFont);
    EXPECT_NE(captionAt(130, record), wideFirst) << "laid out in the new fonts";
    QApplication::setFont(applicationFont);
}

// The picture is scaled to its place once and copied on later paints: its pixels are those of
// scaling it on every paint, at each pixel ratio, and a new picture replaces it.
TEST(FileTileState, TheKeptPictureHasThePixelsOfOneScaledOnThePaint) {
    platform::test::tempHome();
    SelectionHolder holder;
    lumbra::LBCollectionCache cache;
    FileTile::Services services;
    services.cache = &cache;
    const URL url = URL::fileURLWithPath("/x/photo.png", false);
    FileTile tile(url, holder, tileRecord(url, "photo.png"), services);  // never shown: no load replaces the pictures
    const auto picture = [](QColor color) {
        QImage image(125, 90, QImage::Format_ARGB32_Premultiplied);  // fitted to fractional edges
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(color);
        p.drawEllipse(QRectF(4.5, 3, 110, 80));
        return image;
    };
    for (const QColor color : {QColor(200, 40, 40), QColor(30, 90, 220, 160)}) {
        const QImage image = picture(color);
        tile.preview()->thumbnail.set(image);
        for (const qreal ratio : {1.0, 2.0, 1.5}) {
            SCOPED_TRACE(::testing::Message() << color.name().toStdString() << " at " << ratio);
            const auto canvas = [&] {
                QImage out(tile.size() * ratio, QImage::Format_ARGB32_Premultiplied);
                out.setDevicePixelRatio(ratio);
                out.fill(Qt::transparent);
                return out;
            };
            QImage expected = canvas();
            {
                QPainter p(&expected);
                p.setRenderHint(QPainter::Antialiasing);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                QSizeF size = image.size();
                size.scale(tile.boxRect().size(), Qt::KeepAspectRatio);
                QRectF fit(QPointF(), size);
                fit.moveCenter(tile.boxRect().center());
                p.drawImage(fit, image);
            }
            const QRect box((tile.boxRect().topLeft() * ratio).toPoint(), (tile.boxRect().size() * ratio).toSize());
            for (const char* paint : {"first paint", "kept"}) {
                QImage painted = canvas();
                tile.render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);  // no window background
                EXPECT_TRUE(painted.copy(box) == expected.copy(box)) << paint;
            }
        }
    }
}
