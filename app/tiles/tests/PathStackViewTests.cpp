// The path bar: what it shows for the selection and the displayed list, clicks by kind (programs
// ask first), the crumb menu as a table, cloud names, and the hover expansion's delay.

#include "app/tiles/PathStackView.h"

#include "app/base/Config.h"
#include "app/cache/LBCollectionCache.h"
#include "platform/basalt/ConfigUserDefaults.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using lumbra::PathStackView;
using lumbra::SelectionHolder;
using platform::URL;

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
// panel hidden, or Wayland) nothing is followed.
TEST(PathBar, CrumbDragLeavingTheStripHidesThePanelOnce) {
    SelectionHolder holder;
    std::vector<std::string> hidden;
    std::optional<QRect> strip = QRect(100, 50, 1210, 475);
    PathStackView::Services s;
    s.menu.hideMainWindow = [&](const std::string& reason) { hidden.push_back(reason); };
    s.dragExitFrame = [&] { return strip; };
    PathStackView bar(holder, [] { return std::vector<URL>{}; }, s);

    ASSERT_TRUE(bar.crumbDragBegan());
    bar.crumbDragMoved({700, 300});
    bar.crumbDragMoved({100 + 1209, 50 + 474});  // the last point inside
    EXPECT_TRUE(hidden.empty());
    bar.crumbDragMoved({700, 50 + 475});  // the bottom edge is outside
    bar.crumbDragMoved({700, 800});
    EXPECT_EQ(hidden, std::vector<std::string>{"draggingSession(_:movedTo:)"});
    // The next drag may hide it again; with no strip it never does.
    ASSERT_TRUE(bar.crumbDragBegan());
    bar.crumbDragMoved({20, 20});
    EXPECT_EQ(hidden.size(), 2u);
    strip.reset();
    EXPECT_FALSE(bar.crumbDragBegan());
    bar.crumbDragMoved({20, 20});
    EXPECT_EQ(hidden.size(), 2u);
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
    };
    for (const auto& c : cases)
        EXPECT_EQ(pathMenuKeys(bar.crumbMenuEntries(URL::fileURLWithPath(c.path, false))), c.keys) << c.path;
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
