// The path bar: what it shows for the selection and the displayed list, clicks by kind (programs
// ask first), the crumb menu as a table, cloud names, and the hover expansion's delay.

#include "app/tiles/PathStackView.h"

#include "app/base/Config.h"
#include "app/model/LBCollectionCache.h"
#include "app/model/ExportAckRegistry.h"
#include "platform/basalt/ConfigUserDefaults.h"
#include "platform/core/Clock.h"
#include "platform/core/PlatformPaths.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/reactive/PassthroughSubject.h"
#include "platform/ui/Pasteboard.h"
#include "platform/testsupport/TempHome.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using lumbra::PathStackView;
using lumbra::SelectionHolder;
using platform::URL;

// The crumb widget showing a URL (its tooltip is the path).
QWidget* crumbWidget(PathStackView& bar, const URL& url) {
    for (auto* w : bar.findChildren<QWidget*>())
        if (w->toolTip() == QString::fromStdString(url.path())) return w;
    return nullptr;
}

// The widget over a crumb that takes the pointer (hover, clicks, drags).
QWidget* pointerTarget(QWidget* crumb) {
    return crumb ? crumb->findChild<QWidget*>(QStringLiteral("BreadcrumbInteractionView")) : nullptr;
}

void settle() {
    platform::test::drainMainQueue();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// To the crumb's pointer target, as the pointer over the crumb would.
void sendMouse(QWidget* crumb, QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods = {}) {
    QWidget* to = pointerTarget(crumb);
    ASSERT_TRUE(to);
    QMouseEvent event(type, QPointF(at), QPointF(to->mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, mods);
    QApplication::sendEvent(to, &event);
}

std::vector<std::string> pathMenuKeys(const std::vector<lumbra::CtxEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.kind == lumbra::CtxEntry::Kind::divider ? "-" : e.titleKey);
    return out;
}

}  // namespace

TEST(PathBar, ShowsCrumbsPlaceholderOrNothing) {
    const std::string home = platform::test::tempHome();
    const URL file = URL::fileURLWithPath(platform::test::writeFile("Docs/A/b.txt", "x"), false);
    SelectionHolder holder;
    std::vector<URL> displayed;
    PathStackView bar(holder, [&] { return displayed; }, {});
    EXPECT_EQ(bar.shown(), PathStackView::Shown::placeholder) << "an empty list";
    holder.setSelection({file});
    platform::test::drainMainQueue();
    EXPECT_EQ(bar.shown(), PathStackView::Shown::placeholder) << "whatever is selected";
    displayed = {URL::fileURLWithPath(home + "/other", false)};
    bar.refresh();
    EXPECT_EQ(bar.shown(), PathStackView::Shown::nothing) << "a selected item that is not displayed";
    displayed.push_back(file);
    bar.refresh();
    EXPECT_EQ(bar.shown(), PathStackView::Shown::crumbs);
    ASSERT_EQ(bar.crumbs().size(), 3u);
    EXPECT_EQ(bar.crumbs()[0].lastPathComponent(), "Docs");
    EXPECT_EQ(bar.crumbs()[2], file);
}

// In the wide footer every crumb shows its whole name; before, each was squeezed to "D…p" whatever
// the room. Only a path too long for the bar shortens crumbs.
TEST(PathBar, CrumbsShowWholeNamesWhenThereIsRoom) {
    platform::test::tempHome();
    const URL file = URL::fileURLWithPath(platform::test::writeFile("Desktop/Project Alpha/Quarterly report.txt", "x"), false);
    SelectionHolder holder;
    PathStackView bar(holder, [&] { return std::vector<URL>{file}; }, {});
    holder.setSelection({file});
    platform::test::drainMainQueue();
    ASSERT_EQ(bar.crumbs().size(), 3u);
    auto crumbWidgets = [&] {
        std::vector<QWidget*> out;
        for (const auto& url : bar.crumbs())
            for (auto* w : bar.findChildren<QWidget*>())
                if (w->toolTip() == QString::fromStdString(url.path())) out.push_back(w);
        return out;
    };
    for (int width : {1100, 160}) {
        SCOPED_TRACE(width);
        bar.resize(width, 30);
        bar.show();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the first refresh's crumbs
        const auto crumbs = crumbWidgets();
        ASSERT_EQ(crumbs.size(), 3u);
        int squeezed = 0;
        for (auto* crumb : crumbs) squeezed += crumb->width() < crumb->sizeHint().width();
        if (width == 1100) EXPECT_EQ(squeezed, 0);
        else EXPECT_GT(squeezed, 0);
    }
    // The window's font arrives after the crumbs were made (a wider family): they measure again.
    QFont wide(QStringLiteral("DejaVu Sans Mono"));
    wide.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    bar.setFont(wide);
    bar.resize(1100, 30);
    QApplication::processEvents();
    for (auto* crumb : crumbWidgets()) {
        const QString name = QString::fromStdString(URL::fileURLWithPath(crumb->toolTip().toStdString(), false).lastPathComponent());
        EXPECT_GE(crumb->width() - 26, QFontMetricsF(crumb->font()).horizontalAdvance(name)) << name.toStdString();
    }
}

// A crumb dragged out of the panel's strip hides the panel once per drag; without a strip (the
// panel hidden, or Wayland) nothing is followed. The drag follows the pointer on the clock.
TEST(PathBar, CrumbDragLeavingTheStripHidesThePanelOnce) {
    platform::test::tempHome();
    const URL file = URL::fileURLWithPath(platform::test::writeFile("Docs/b.txt", "x"), false);
    platform::ScopedManualClock clock;
    SelectionHolder holder;
    std::vector<std::string> hidden;
    std::optional<QRect> strip = QRect(100, 50, 1210, 475);
    std::vector<QPoint> path;  // where the pointer goes during each drag
    PathStackView::Services s;
    s.menu.hideMainWindow = [&](const std::string& reason) { hidden.push_back(reason); };
    s.dragExitFrame = [&] { return strip; };
    s.execDrag = [&](QDrag&, lumbra::DragOutActions) {
        for (const QPoint& at : path) {
            QCursor::setPos(at);
            clock->advanceSeconds(0.03);
            platform::test::drainMainQueue();
        }
        return Qt::IgnoreAction;
    };
    PathStackView bar(holder, [&] { return std::vector<URL>{file}; }, s);
    bar.setGeometry(100, 50, 1210, 475);  // the window's content is the strip
    bar.show();
    holder.setSelection({file});
    settle();
    auto drag = [&](std::vector<QPoint> points) {
        path = std::move(points);
        QWidget* crumb = crumbWidget(bar, file);
        ASSERT_TRUE(crumb);
        sendMouse(crumb, QEvent::MouseButtonPress, {5, 5});
        sendMouse(crumb, QEvent::MouseMove, {12, 5});
        sendMouse(crumb, QEvent::MouseButtonRelease, {12, 5});
        settle();
    };

    drag({{700, 300}, {100 + 1209, 50 + 474}});  // the last point inside
    EXPECT_TRUE(hidden.empty());
    drag({{700, 300}, {700, 50 + 475}, {700, 800}});  // the bottom edge is outside
    EXPECT_EQ(hidden, std::vector<std::string>{"draggingSession(_:movedTo:)"});
    drag({{20, 20}});  // the next drag may hide it again
    EXPECT_EQ(hidden.size(), 2u);
    strip.reset();
    drag({{20, 20}});
    EXPECT_EQ(hidden.size(), 2u) << "no strip: never hidden";
}

TEST(PathBar, ClicksOpenRevealAndAskBeforeRunningPrograms) {
    const std::string home = platform::test::tempHome();
    const URL script = URL::fileURLWithPath(platform::test::writeFile("Docs/run.sh", "#!/bin/sh\necho hi\n"), false);
    ASSERT_EQ(::chmod(script.path().c_str(), 0755), 0);
    SelectionHolder holder;
    std::vector<URL> displayed{script};
    std::vector<std::string> calls;
    bool allow = false;
    lumbra::LBCollectionCache cache;  // the bar's own: the process's cache gains no record
    PathStackView::Services s;
    s.cache = &cache;
    s.revealSelecting = [&](const URL& u) { calls.push_back("reveal " + u.lastPathComponent()); };
    s.openFolder = [&](const URL& u) { calls.push_back("folder " + u.lastPathComponent()); };
    s.openFile = [&](const URL& u) { calls.push_back("open " + u.lastPathComponent()); };
    s.confirmOpenProgram = [&](const URL& u) {
        calls.push_back("ask " + u.lastPathComponent());
        return allow;
    };
    PathStackView bar(holder, [&] { return displayed; }, s);
    holder.setSelection({script});
    platform::test::drainMainQueue();
    ASSERT_EQ(bar.crumbs().size(), 2u);
    EXPECT_TRUE(cache.existingMeta(script.path())) << "the selected item's record comes from the bar's cache";
    bar.clickCrumb(0, Qt::NoModifier);
    bar.clickCrumb(0, Qt::ControlModifier);
    bar.clickCrumb(1, Qt::NoModifier);
    allow = true;
    bar.clickCrumb(1, Qt::NoModifier);
    EXPECT_EQ(calls, (std::vector<std::string>{"folder Docs", "reveal Docs", "ask run.sh", "ask run.sh", "open run.sh"}));
    EXPECT_FALSE(lumbra::isProgramFile(platform::test::writeFile("Docs/notes.txt", "#!/bin/sh\n"))) << "no execute bit";
    EXPECT_TRUE(lumbra::isProgramFile(platform::test::writeFile("Docs/app.desktop", "[Desktop Entry]\n")));
}

TEST(PathBar, CrumbMenuTable) {
    const std::string home = platform::test::tempHome();
    platform::test::writeFile("Watched/Sub/f.txt", "x");
    platform::test::writeFile("Applications/x", "x");
    auto defaults = std::make_shared<platform::UserDefaults>(home + "/bar-defaults.json");
    lumbra::Config config{std::make_shared<basalt::ConfigUserDefaults>(defaults)};
    config.watchListJSON.setValue(*lumbra::Config::encodeURLs({URL::fileURLWithPath(home + "/Watched", true)}));
    SelectionHolder holder;
    PathStackView::Services s;
    s.menu.actions.config = &config;
    PathStackView bar(holder, [] { return std::vector<URL>{}; }, s);
    const std::vector<std::string> common = {"main_window_context_menu_show_in_finder", "main_window_context_menu_get_info", "-",
                                             "main_window_context_copy", "main_window_context_copy_path"};
    auto with = [&](std::vector<std::string> head, std::vector<std::string> tail) {
        head.insert(head.end(), common.begin(), common.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    struct Case {
        std::string path;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {home + "/Watched", with({}, {"main_window_context_remove_from_watch_list", "-", "main_window_context_move_to_bin"})},
        {home + "/Watched/Sub", with({"main_window_context_grouping", "-"},
                                     {"main_window_context_path_ignore_this_folder", "-", "main_window_context_move_to_bin"})},
        {home + "/Watched/Sub/f.txt", with({}, {"main_window_context_path_ignore_this_file", "-", "main_window_context_move_to_bin"})},
        {home + "/Watched/gone", with({}, {"main_window_context_path_ignore_this_file", "-", "main_window_context_move_to_bin"})},
        {home + "/Applications/x", common},
        {platform::PlatformPaths::applicationFolders().front() + "/x.desktop", common},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pathMenuKeys(bar.BreadcrumbContextMenuActions(URL::fileURLWithPath(c.path, false))), c.keys) << c.path;
}

TEST(PathBar, CloudNamesAndHoverDelay) {
    struct Case {
        std::string path;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"/home/u/Library/CloudStorage/GoogleDrive-ann@example.org", "Google Drive"},
        {"/home/u/Library/CloudStorage/Foo-Account (Work)", "Foo"},
        {"/home/u/Library/CloudStorage/-", std::nullopt},
        {"/home/u/Library/Mobile Documents/com~apple~CloudDocs", "iCloud Drive"},
        {"/home/u/Documents", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(lumbra::cloudDisplayName(c.path), c.name) << c.path;

    platform::ScopedManualClock clock;
    lumbra::HoverExpansionManager hover;
    const URL a = URL::fileURLWithPath("/a", true), b = URL::fileURLWithPath("/b", true);
    hover.scheduleExpand(a);
    clock->advanceSeconds(0.05);
    platform::test::drainMainQueue();
    hover.scheduleExpand(b);  // passed over a in less than 0.1 s
    clock->advanceSeconds(0.1);
    platform::test::drainMainQueue();
    EXPECT_EQ(hover.expandedURL.get(), b);
    hover.reset();
    EXPECT_EQ(hover.expandedURL.get(), std::nullopt);
}

// A new list reaches the bar: a filter that hides the selected item empties it, an empty list
// shows the placeholder, and the item back in the list shows its crumbs again.
TEST(PathBar, FollowsTheDisplayedList) {
    platform::test::tempHome();
    const URL file = URL::fileURLWithPath(platform::test::writeFile("Docs/A/b.txt", "x"), false);
    const URL other = URL::fileURLWithPath(platform::test::writeFile("Docs/c.txt", "x"), false);
    SelectionHolder holder;
    std::vector<URL> displayed{file, other};
    platform::PassthroughSubject<lumbra::SharedURLList> replaced;
    PathStackView::Services s;
    s.displayedReplaced = replaced.eraseToAnyPublisher();
    PathStackView bar(holder, [&] { return displayed; }, s);
    holder.setSelection({file});
    settle();
    ASSERT_EQ(bar.shown(), PathStackView::Shown::crumbs);
    struct Step {
        std::vector<URL> list;
        PathStackView::Shown shown;
    } steps[] = {
        {{other}, PathStackView::Shown::nothing},
        {{}, PathStackView::Shown::placeholder},
        {{other, file}, PathStackView::Shown::crumbs},
    };
    for (const auto& step : steps) {
        displayed = step.list;
        replaced.send(step.list);
        settle();
        EXPECT_EQ(bar.shown(), step.shown) << step.list.size();
    }
}

// Resting on a crumb expands it in place: the crumb under the pointer stays the same widget, so
// its expansion starts no further hover and no rebuild.
TEST(PathBar, AHoveredCrumbSurvivesItsExpansion) {
    platform::test::tempHome();
    const URL file = URL::fileURLWithPath(platform::test::writeFile("Docs/A/b.txt", "x"), false);
    platform::ScopedManualClock clock;
    SelectionHolder holder;
    PathStackView bar(holder, [&] { return std::vector<URL>{file}; }, {});
    holder.setSelection({file});
    bar.resize(1100, 30);
    bar.show();
    QApplication::setActiveWindow(&bar);
    settle();
    ASSERT_EQ(bar.crumbs().size(), 3u);
    const URL folder = bar.crumbs()[1];
    QPointer<QWidget> crumb = crumbWidget(bar, folder);
    ASSERT_TRUE(crumb);
    QEvent enter(QEvent::HoverEnter);
    QApplication::sendEvent(pointerTarget(crumb), &enter);
    clock->advanceSeconds(0.1);
    settle();
    EXPECT_EQ(bar.hoverManager().expandedURL.get(), folder);
    EXPECT_TRUE(crumb) << "the crumb under the pointer is kept";
    EXPECT_EQ(crumbWidget(bar, folder), crumb.data());
    clock->advanceSeconds(1.0);
    settle();
    EXPECT_TRUE(crumb);
    EXPECT_EQ(bar.hoverManager().expandedURL.get(), folder);
}

// A crumb's drag starts on a move of more than 2 points since the previous event and offers a
// move only with Shift alone. A selection set during the drag (announced even when equal) waits
// for its end: the dragged crumb is not deleted under the drag, and the row follows afterwards.
TEST(PathBar, ACrumbDragOffersWhatTheModifiersAllowAndTheRowWaitsForItsEnd) {
    platform::test::tempHome();
    const URL file = URL::fileURLWithPath(platform::test::writeFile("Docs/A/b.txt", "x"), false);
    const URL other = URL::fileURLWithPath(platform::test::writeFile("Other/c.txt", "x"), false);
    SelectionHolder holder;
    lumbra::ExportAckRegistry acks;
    PathStackView::Services s;
    s.exportAcks = &acks;
    s.dragExitFrame = [] { return std::optional<QRect>(); };
    std::optional<lumbra::DragOutActions> offered;
    QPointer<QWidget> dragged;
    QByteArray carried;
    bool survived = false;
    QPointer<QDrag> lastDrag;
    s.execDrag = [&](QDrag& drag, lumbra::DragOutActions actions) {
        offered = actions;
        lastDrag = &drag;
        carried = drag.mimeData()->data("text/uri-list");
        holder.setSelection(holder.selection.get());
        holder.setSelection({other});
        settle();
        survived = !dragged.isNull();
        return Qt::IgnoreAction;
    };
    PathStackView bar(holder, [&] { return std::vector<URL>{file, other}; }, s);
    bar.resize(1100, 30);
    bar.show();
    struct Case {
        const char* what;
        Qt::KeyboardModifiers mods;
        lumbra::DragOutActions offered;
    } cases[] = {
        {"nothing held", {}, {Qt::CopyAction, Qt::CopyAction}},
        {"Ctrl", Qt::ControlModifier, {Qt::CopyAction, Qt::CopyAction}},
        {"Ctrl+Shift", Qt::ControlModifier | Qt::ShiftModifier, {Qt::CopyAction, Qt::CopyAction}},
        {"Shift+Alt", Qt::ShiftModifier | Qt::AltModifier, {Qt::CopyAction, Qt::CopyAction}},
        {"Shift alone", Qt::ShiftModifier, {Qt::CopyAction | Qt::MoveAction, Qt::MoveAction}},
    };
    for (const auto& c : cases) {
        holder.setSelection({file});
        settle();
        ASSERT_EQ(bar.crumbs().back(), file) << c.what;
        dragged = crumbWidget(bar, file);
        ASSERT_TRUE(dragged) << c.what;
        offered.reset();
        survived = false;
        sendMouse(dragged, QEvent::MouseButtonPress, {5, 5}, c.mods);
        sendMouse(dragged, QEvent::MouseMove, {7, 5}, c.mods);
        sendMouse(dragged, QEvent::MouseMove, {9, 7}, c.mods);  // 2 points at a time: no drag
        EXPECT_FALSE(offered) << c.what;
        sendMouse(dragged, QEvent::MouseMove, {12, 7}, c.mods);
        ASSERT_TRUE(offered) << c.what;
        EXPECT_EQ(*offered, c.offered) << c.what;
        EXPECT_TRUE(survived) << c.what;
        EXPECT_EQ(carried, QByteArray::fromStdString(file.absoluteString() + "\r\n")) << c.what;
        if (dragged) sendMouse(dragged, QEvent::MouseButtonRelease, {12, 7}, c.mods);
        settle();
        EXPECT_EQ(bar.crumbs().back(), other) << c.what << ": the selection set during the drag shows after it";
        // A target on X11 asks for the data after the drop, when the drag has returned and the
        // row may have been rebuilt: the drag and its data are still there.
        ASSERT_TRUE(lastDrag) << c.what;
        EXPECT_EQ(lastDrag->mimeData()->data("text/uri-list"), carried) << c.what;
    }
}

// Short of room the ancestors give up their width first, then the item's own crumb; the expanded
// crumb keeps its whole name longest.
TEST(PathBar, ShortOfRoomTheAncestorsShrinkFirstAndTheExpandedCrumbLast) {
    platform::test::tempHome();
    const URL file =
        URL::fileURLWithPath(platform::test::writeFile("Docs/Projects Folder/A rather long item name.txt", "x"), false);
    SelectionHolder holder;
    PathStackView bar(holder, [&] { return std::vector<URL>{file}; }, {});
    holder.setSelection({file});
    bar.resize(2000, 30);
    bar.show();
    settle();
    ASSERT_EQ(bar.crumbs().size(), 3u);
    bar.hoverManager().expandedURL.set(bar.crumbs()[0]);
    settle();
    std::vector<QWidget*> crumbs;
    std::vector<int> full;
    for (const auto& url : bar.crumbs()) {
        crumbs.push_back(crumbWidget(bar, url));
        ASSERT_TRUE(crumbs.back());
        full.push_back(crumbs.back()->sizeHint().width());
    }
    const int between = 2 * (6 + 2 * 8);  // two chevrons and the spacing around them
    const int whole = full[0] + full[1] + full[2] + between;
    auto widths = [&] {
        QApplication::processEvents();  // the row's layout runs
        return std::vector<int>{crumbs[0]->width(), crumbs[1]->width(), crumbs[2]->width()};
    };

    bar.resize(whole, 30);
    EXPECT_EQ(widths(), full) << "room for every whole name";
    bar.resize(whole - 5, 30);
    EXPECT_EQ(widths(), (std::vector<int>{full[0], full[1] - 5, full[2]})) << "the ancestor gives first";
    bar.resize(whole - full[1], 30);
    const auto squeezed = widths();
    EXPECT_EQ(squeezed[0], full[0]) << "the expanded crumb keeps its name";
    EXPECT_LT(squeezed[1], full[1] - 5);
    EXPECT_LT(squeezed[2], full[2]) << "the item gives once the ancestor reached its short form";
    EXPECT_EQ(squeezed[0] + squeezed[1] + squeezed[2] + between, whole - full[1]);
}

// Resting on a crumb eases the row to its new widths over 0.25 s on the clock, and leaving it
// eases them back; a reset (another item selected) jumps, and so does everything under reduced
// motion.
TEST(PathBar, TheExpansionAnimatesUnlessResetOrMotionIsReduced) {
    platform::test::tempHome();
    const URL file = URL::fileURLWithPath(
        platform::test::writeFile("Projects Folder Somewhat Long/Another Rather Long Folder Name/x.txt", "x"), false);
    platform::ScopedManualClock clock;
    for (bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        SelectionHolder holder;
        PathStackView::Services s;
        s.reduceMotion = [reduced] { return reduced; };
        PathStackView bar(holder, [&] { return std::vector<URL>{file}; }, s);
        bar.resize(330, 30);
        bar.show();
        holder.setSelection({file});
        settle();
        ASSERT_EQ(bar.crumbs().size(), 3u);
        const URL root = bar.crumbs()[0];
        QWidget* crumb = crumbWidget(bar, root);
        ASSERT_TRUE(crumb);
        const int collapsed = crumb->maximumWidth();
        auto& hover = bar.hoverManager();
        auto at = [&](double seconds) {
            clock->advanceSeconds(seconds);
            settle();
            return crumb->maximumWidth();
        };

        hover.scheduleExpand(root);
        const int start = at(0.1);
        const int middle = at(0.125);
        const int expanded = at(0.2);
        ASSERT_GT(expanded, collapsed) << "the bar is short of room: the expanded crumb gains";
        EXPECT_FALSE(bar.isExpansionAnimating());
        if (reduced) {
            EXPECT_EQ(start, expanded);
            EXPECT_EQ(middle, expanded);
        } else {
            EXPECT_EQ(start, collapsed);
            EXPECT_GT(middle, collapsed);
            EXPECT_LT(middle, expanded);
        }
        hover.collapse();
        settle();  // the row learns of it at once
        const int leaving = at(0.125);
        if (reduced) EXPECT_EQ(leaving, collapsed);
        else EXPECT_TRUE(leaving > collapsed && leaving < expanded) << leaving;
        EXPECT_EQ(at(0.2), collapsed);

        hover.scheduleExpand(root);
        at(0.1);
        EXPECT_EQ(at(0.3), expanded);
        hover.reset();
        EXPECT_EQ(at(0), collapsed) << "a reset jumps";
        EXPECT_FALSE(bar.isExpansionAnimating());
    }
}

// A name that is not UTF-8 keeps its bytes wherever the file is named to the system (the crumb's
// URL, the drag's text/uri-list) and reads with U+FFFD where it is shown.
TEST(PathBar, ANameThatIsNotUTF8KeepsItsBytes) {
    platform::test::tempHome();
    const std::string name = "caf\xe9 r\xe9sum\xe9.txt";  // Latin-1, invalid as UTF-8
    const URL file = URL::fileURLWithPath(platform::test::writeFile("Docs/" + name, "x"), false);
    SelectionHolder holder;
    QByteArray carried;
    PathStackView::Services s;
    s.dragExitFrame = [] { return std::optional<QRect>(); };
    s.execDrag = [&](QDrag& drag, lumbra::DragOutActions) {
        carried = drag.mimeData()->data("text/uri-list");
        return Qt::IgnoreAction;
    };
    PathStackView bar(holder, [&] { return std::vector<URL>{file}; }, s);
    holder.setSelection({file});
    settle();
    ASSERT_EQ(bar.crumbs().size(), 2u);
    EXPECT_EQ(bar.crumbs().back().lastPathComponent(), name);
    QWidget* crumb = crumbWidget(bar, file);
    ASSERT_TRUE(crumb);
    EXPECT_TRUE(crumb->toolTip().contains(QChar(0xFFFD))) << crumb->toolTip().toStdString();
    EXPECT_EQ(crumb->accessibleName(), QString::fromUtf8(name.data(), qsizetype(name.size())));
    sendMouse(crumb, QEvent::MouseButtonPress, {5, 5});
    sendMouse(crumb, QEvent::MouseMove, {12, 5});
    EXPECT_TRUE(carried.contains("caf%E9%20r%E9sum%E9.txt")) << carried.toStdString();
    const auto back = platform::Pasteboard::parseURIList(carried);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, std::vector<URL>{file});
    EXPECT_EQ(back->front().path(), file.path());
}

// A newly selected item keeps the crumbs of the folders it shares with the shown one (the same
// widgets, told nothing new) and binds the others to its own folders and name, adding crumbs only
// for a longer path; the row then reads and paints as a bar made for the item alone: the same
// crumbs, chevrons, widths, tooltips, spoken names and pixels, at full width and short of room.
// Items in the same folder, a deeper folder, a folder item (its crumb turns from an ancestor into
// the last one), an empty file in it (no size text), a shallower one, another top folder and back.
TEST(PathBar, ASharedFolderKeepsItsCrumbAndTheRowEqualsAFreshOne) {
    const std::string home = platform::test::tempHome();
    const URL first = URL::fileURLWithPath(platform::test::writeFile("Docs/A/b.txt", std::string(3000, 'x')), false);
    const URL neighbour = URL::fileURLWithPath(platform::test::writeFile("Docs/A/c.txt", "x"), false);
    const URL deeper = URL::fileURLWithPath(platform::test::writeFile("Docs/A/D/e.txt", "x"), false);
    const URL folder = URL::fileURLWithPath(home + "/Docs/A/D", true);
    const URL empty = URL::fileURLWithPath(platform::test::writeFile("Docs/A/D/empty.txt", ""), false);
    const URL shallower = URL::fileURLWithPath(platform::test::writeFile("Docs/f.txt", "x"), false);
    const URL elsewhere = URL::fileURLWithPath(platform::test::writeFile("Music/Live/A long recording name.mp3", "x"), false);
    const std::vector<URL> displayed{first, neighbour, deeper, folder, empty, shallower, elsewhere};
    auto rowOf = [](PathStackView& bar) {
        std::vector<std::string> row;
        for (int i = 0; i < bar.layout()->count(); ++i) {
            QWidget* w = bar.layout()->itemAt(i)->widget();
            row.push_back(!w ? "stretch"
                             : w->toolTip().isEmpty()
                                 ? ">"
                                 : w->toolTip().toStdString() + " '" + w->accessibleName().toStdString() + "' " +
                                       std::to_string(w->minimumWidth()) + "-" + std::to_string(w->maximumWidth()) + " " +
                                       std::to_string(w->sizeHint().width()));
        }
        return row;
    };
    auto crumbAt = [](PathStackView& bar, std::size_t i) { return bar.layout()->itemAt(int(2 * i))->widget(); };
    auto painted = [](PathStackView& bar) {
        QApplication::sendPostedEvents();
        bar.layout()->activate();
        return bar.grab().toImage();
    };
    for (const int width : {1100, 260}) {
        SCOPED_TRACE(width);
        SelectionHolder holder;
        PathStackView bar(holder, [&] { return displayed; }, {});
        bar.resize(width, 30);
        bar.show();
        holder.setSelection({first});
        settle();
        struct Step {
            URL item;
            std::size_t sharedCrumbs;  // the folders shared with the item before
        } steps[] = {{neighbour, 2}, {deeper, 2}, {folder, 3}, {empty, 3}, {shallower, 1}, {elsewhere, 0}, {first, 0}};
        for (const auto& step : steps) {
            SCOPED_TRACE(step.item.path());
            std::vector<QPointer<QWidget>> before;
            for (std::size_t i = 0; i < bar.crumbs().size(); ++i) before.emplace_back(crumbAt(bar, i));
            holder.setSelection({step.item});
            settle();
            for (std::size_t i = 0; i < step.sharedCrumbs; ++i) {
                EXPECT_TRUE(before[i]) << i;
                EXPECT_EQ(crumbWidget(bar, bar.crumbs()[i]), before[i].data()) << i;
            }
            for (std::size_t i = 0; i < std::min(before.size(), bar.crumbs().size()); ++i)
                EXPECT_EQ(crumbAt(bar, i), before[i].data()) << "crumb " << i << " is bound again, not made anew";
            SelectionHolder freshHolder;
            PathStackView fresh(freshHolder, [&] { return displayed; }, {});
            fresh.resize(width, 30);
            fresh.show();
            freshHolder.setSelection({step.item});
            settle();
            EXPECT_EQ(bar.crumbs(), fresh.crumbs());
            EXPECT_EQ(rowOf(bar), rowOf(fresh));
            EXPECT_TRUE(painted(bar) == painted(fresh));
        }
    }
}
