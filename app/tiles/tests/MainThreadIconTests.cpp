// The tile menu's Open With rows and the path bar's crumbs read their icons off the main thread:
// building the menu and showing a crumb never open an icon file, so an icon that is no picture
// (a FIFO above all, which holds its reader) cannot stop the panel. A good icon still comes, a
// moment later; one whose name climbs out of the theme never does. The applications Open With and
// the chooser of another application list are read off the main thread too: a reader held (a slow
// disk, a network mount) never holds the menu or the chooser, which fill when the list is there.

#include "app/tiles/FileTileCtxMenu.h"
#include "app/tiles/PathStackView.h"
#include "platform/testsupport/IconTestSupport.h"

#include "app/model/FileActivityStore.h"
#include "app/model/GroupOverrideStore.h"
#include "app/noise/FolderGroupingManager.h"
#include "app/viewmodel/Caches.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/files/Workspace.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"
#include "platform/ui/Menu.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "Pavane/foundation/Localization.h"
#include "platform/testsupport/WaitScale.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <map>

namespace {

using platform::test::BadFile;
using platform::URL;

lumbra::RecentFile fileRecord(const URL& url) {
    lumbra::RecentFile r;
    r.url = url;
    r.name = url.lastPathComponent();
    return r;
}

// The action of the menu's "Other application…" entry.
std::function<void()> otherApplicationEntry(const URL& file, const lumbra::CtxMenuHooks& hooks) {
    for (const auto& e : lumbra::FileTileCtxMenu(fileRecord(file), hooks).entries())
        if (e.titleKey == "main_window_context_menu_open_in")
            for (const auto& child : e.children)
                if (child.titleKey == "menu_open_with_other") return child.action;
    return nullptr;
}

// A reader held as a slow disk holds it, until the test lets it go (at the latest when the test
// ends, so no worker is left waiting). Run on the main thread, where it must never run, it notes
// that and returns at once, so the test fails rather than hangs.
class HeldReader {
public:
    HeldReader() : released_(release_.get_future().share()) {}
    ~HeldReader() { let(); }
    void hold() {
        ++calls_;
        if (platform::isMainThread()) {
            onMain_ = true;
            return;
        }
        released_.wait();
    }
    void let() {
        if (!let_.exchange(true)) release_.set_value();
    }
    bool ranOnMain() const { return onMain_; }
    int calls() const { return calls_; }

private:
    std::promise<void> release_;
    std::shared_future<void> released_;
    std::atomic<bool> let_{false}, onMain_{false};
    std::atomic<int> calls_{0};
};

// The menu's own stores, so nothing of the process's is read or written.
struct MenuServices {
    lumbra::SelectionHolder holder;
    platform::UserDefaults defaults{platform::test::tempHome() + "/menu-defaults.json"};
    lumbra::FileActivityStore activity{platform::test::tempHome() + "/menu-activity.json"};
    lumbra::GroupOverrideStore overrides{defaults, activity};
    lumbra::FolderGroupingManager grouping{defaults, overrides};
    lumbra::CtxMenuHooks hooks(lumbra::Caches& caches, const URL& file) {
        holder.setSelection({file});
        lumbra::CtxMenuHooks h;
        h.holder = &holder;
        h.caches = &caches;
        h.actions.groupOverrides = &overrides;
        h.actions.grouping = &grouping;
        h.displayed = [file] { return std::vector<URL>{file}; };
        h.hasProgram = [](const std::string&) { return false; };
        return h;
    }
};

// The Open With submenu of a tile's menu.
QMenu* openWithOf(const QMenu& menu) {
    const QString title = pavane::localizedQString("main_window_context_menu_open_in");
    for (QAction* action : menu.actions())
        if (action->menu() && action->text() == title) return action->menu();
    return nullptr;
}

QStringList textsOf(const QMenu* menu) {
    QStringList out;
    if (menu)
        for (QAction* action : menu->actions()) out << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return out;
}

// Runs `step` from the event loop (also a modal one) until it returns true (noted in `done`), or
// until the bound passed; never after `context` is gone (the test that made it ended).
void pollUntil(QObject* context, std::function<bool()> step, std::shared_ptr<bool> done, QElapsedTimer since = {}) {
    if (!since.isValid()) since.start();
    QTimer::singleShot(1, context, [context, step, done, since] {
        if (step()) {
            *done = true;
            return;
        }
        if (since.elapsed() > platform::test::scaled(std::chrono::seconds(10)).count()) return;
        pollUntil(context, step, done, since);
    });
}

QColor middleColour(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

}  // namespace

// The menu made and popped up as the tile does it, Open With listing applications whose Icon= is
// a picture, a theme name, each kind of file that is no picture (as the file named and as the
// theme's file of the name), and a theme name climbing out of the theme's folder.
TEST(TileMenuIcons, OpenWithListsEveryApplicationAndNoIconBlocksTheMenu) {
    const platform::test::TestIconTheme theme;
    const std::string home = platform::test::tempHome();
    const URL file = URL::fileURLWithPath(platform::test::writeFile("Docs/a.txt", "x"), false);
    const std::string picture = home + "/art/green.png";
    std::filesystem::create_directories(home + "/art");
    ASSERT_TRUE(platform::test::filledImage(48, 48, Qt::green).save(QString::fromStdString(picture)));
    theme.addPicture("128x128/apps", "menu-good-app", Qt::blue);

    struct App {
        std::string name;
        std::string icon;
        bool getsIcon;
    };
    std::vector<App> apps;
    std::vector<std::string> fifos;
    for (const auto& bad : platform::test::makeBadIcons(home + "/art", theme, "menu-bad-app-", fifos)) {
        apps.push_back({std::string("File is ") + platform::test::nameOf(bad.kind), bad.path, false});
        apps.push_back({std::string("Theme file is ") + platform::test::nameOf(bad.kind), bad.themeName, false});
    }
    // The theme's file exists below the climb: a look-up that follows "../" finds it.
    apps.push_back({"Climbs out", "../apps/menu-good-app", false});
    // Last, so that the icons of the rows above were read before theirs arrive.
    apps.push_back({"Themed", "menu-good-app", true});
    apps.push_back({"Pictured", picture, true});

    std::vector<URL> entries;
    for (std::size_t i = 0; i < apps.size(); ++i)
        entries.push_back(URL::fileURLWithPath(
            platform::test::writeFile(".local/share/applications/lumbra-icon-" + std::to_string(i) + ".desktop",
                                      "[Desktop Entry]\nType=Application\nName=" + apps[i].name +
                                          "\nExec=true %f\nIcon=" + apps[i].icon + "\n"),
            false));
    // The rows as the desktop's workspace reads them from the entries.
    lumbra::Caches caches({.applicationsFor = [&](const URL&) {
        const auto& workspace = platform::Workspace::shared();
        std::vector<lumbra::OpenWithApp> rows;
        for (const URL& entry : entries) rows.push_back({entry, workspace.displayName(entry), workspace.iconName(entry)});
        return rows;
    }});
    // Kept before the menu opens, so the rows are there for the keys.
    caches.openWithApps(file, {});
    ASSERT_TRUE(platform::test::runMainUntil([&] { return caches.keptOpenWithApps(file) != nullptr; }));
    lumbra::SelectionHolder holder;
    holder.setSelection({file});
    platform::UserDefaults defaults{home + "/menu-defaults.json"};
    lumbra::FileActivityStore activity{home + "/menu-activity.json"};
    lumbra::GroupOverrideStore overrides{defaults, activity};
    lumbra::FolderGroupingManager grouping{defaults, overrides};
    lumbra::CtxMenuHooks hooks;
    hooks.holder = &holder;
    hooks.caches = &caches;
    hooks.actions.groupOverrides = &overrides;
    hooks.actions.grouping = &grouping;
    hooks.displayed = [&] { return std::vector<URL>{file}; };
    hooks.hasProgram = [](const std::string&) { return false; };

    QWidget panel;
    panel.resize(400, 400);
    panel.show();
    QApplication::setActiveWindow(&panel);
    platform::test::FifoWatchdog watchdog(fifos);
    platform::Menu menu;
    lumbra::FileTileCtxMenu(fileRecord(file), hooks).populate(menu);
    // Down to Open With (Show in File Manager, Properties, Rename, Open With) and into it.
    QStringList listed;
    platform::DispatchQueue::main()->async([&] {
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right})
            QTest::keyClick(panel.windowHandle(), key);
        if (auto* openWith = qobject_cast<QMenu*>(QApplication::activePopupWidget()); openWith && openWith != &menu)
            for (QAction* action : openWith->actions()) listed << action->text();
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    menu.popUp(panel.mapToGlobal(QPoint(10, 10)));
    watchdog.stop();
    EXPECT_FALSE(watchdog.hung()) << "making the menu blocked on an icon: " << watchdog.blockedOn();
    for (const App& app : apps) EXPECT_TRUE(listed.contains(QString::fromStdString(app.name))) << app.name;

    // The rows' icons, as they are once read.
    QMenu* openWith = nullptr;
    for (QAction* action : menu.actions())
        if (action->menu() && action->menu()->actions().size() > static_cast<qsizetype>(apps.size())) openWith = action->menu();
    ASSERT_TRUE(openWith);
    auto rowIcon = [&](const std::string& name) {
        for (QAction* action : openWith->actions())
            if (action->text() == QString::fromStdString(name)) return action->icon();
        return QIcon();
    };
    ASSERT_TRUE(platform::test::runMainUntil([&] { return !rowIcon("Themed").isNull() && !rowIcon("Pictured").isNull(); }))
        << "the good icons come";
    platform::test::drainMainQueue();
    auto colourOf = [](const QIcon& icon) {
        const QImage image = icon.pixmap(17, 17).toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    };
    EXPECT_EQ(colourOf(rowIcon("Themed")), QColor(Qt::blue));
    EXPECT_EQ(colourOf(rowIcon("Pictured")), QColor(Qt::green));
    for (const App& app : apps) {
        if (!app.getsIcon) {
            EXPECT_TRUE(rowIcon(app.name).isNull()) << app.name;
        }
    }
}

// A crumb whose type's theme file is a FIFO shows the type's glyph at once and its row never
// blocks; a crumb whose type's theme file is a picture shows the glyph, then the picture once read.
TEST(PathBarIcons, ACrumbShowsItsTypesIconWithoutReadingOnTheMainThread) {
    const platform::test::TestIconTheme theme;
    // Types no other test asks for: their icons are made once per process.
    platform::test::makeBadFile(theme.file("128x128/mimetypes", "text-vcard"), BadFile::fifo);
    theme.addPicture("128x128/mimetypes", "application-gpx+xml", Qt::blue);
    const URL card = URL::fileURLWithPath(platform::test::writeFile("Docs/card.vcf", "BEGIN:VCARD\n"), false);
    const URL track = URL::fileURLWithPath(platform::test::writeFile("Docs/track.gpx", "<gpx/>\n"), false);

    lumbra::SelectionHolder holder;
    std::vector<URL> displayed = {card, track};
    lumbra::PathStackView bar(holder, [&] { return displayed; }, {});
    auto iconOf = [&](const URL& url) -> QWidget* {
        for (auto* crumb : bar.findChildren<QWidget*>())
            if (crumb->toolTip() == QString::fromStdString(url.path()))
                if (auto* icon = crumb->findChild<QWidget*>(QStringLiteral("BreadcrumbIcon"))) return icon;
        return nullptr;
    };

    platform::test::FifoWatchdog watchdog({theme.file("128x128/mimetypes", "text-vcard")});
    holder.setSelection({card});
    bar.refresh();
    platform::test::drainMainQueue();
    watchdog.stop();
    EXPECT_FALSE(watchdog.hung()) << "the crumb's icon blocked the main thread: " << watchdog.blockedOn();
    ASSERT_TRUE(iconOf(card));

    holder.setSelection({track});
    bar.refresh();
    platform::test::drainMainQueue();
    QWidget* trackIcon = iconOf(track);
    ASSERT_TRUE(trackIcon);
    EXPECT_TRUE(platform::test::runMainUntil([&] {
        const QColor shown = middleColour(trackIcon);
        return shown.blue() > 200 && shown.red() < 50 && shown.green() < 50;
    })) << "the theme's picture follows the glyph";
}

namespace {

// Open With while the item's applications are still read: the menu opens at once with the rows
// that need no reading, and the applications come in at the top of the submenu when read, while it
// is open; menus made meanwhile share the one look-up, one gone meanwhile takes nothing, and a
// menu made once they are kept lists them as it opens.
TEST(TileMenuReaders, OpenWithIsReadOffTheMainThreadAndFillsTheOpenMenu) {
    const URL file = URL::fileURLWithPath(platform::test::writeFile("Docs/held.txt", "x"), false);
    const URL viewer = URL::fileURLWithPath("/usr/share/applications/lumbra-held-viewer.desktop", false);
    const URL editor = URL::fileURLWithPath("/usr/share/applications/lumbra-held-editor.desktop", false);
    HeldReader reader;
    lumbra::Caches caches({.applicationsFor = [&reader, viewer, editor](const URL&) {
        reader.hold();
        return std::vector<lumbra::OpenWithApp>{{viewer, "Held Viewer", ""}, {editor, "Held Editor", ""}};
    }});
    MenuServices services;
    const lumbra::CtxMenuHooks hooks = services.hooks(caches, file);
    const QString other = pavane::localizedQString("menu_open_with_other");
    const QStringList listed{"Held Viewer", "-", "Held Editor", "-", other};

    QWidget panel;
    panel.resize(400, 400);
    panel.show();
    QApplication::setActiveWindow(&panel);
    platform::Menu menu, second;
    lumbra::FileTileCtxMenu(fileRecord(file), hooks).populate(menu);
    lumbra::FileTileCtxMenu(fileRecord(file), hooks).populate(second);
    {
        platform::Menu gone;
        lumbra::FileTileCtxMenu(fileRecord(file), hooks).populate(gone);
    }
    EXPECT_FALSE(reader.ranOnMain()) << "the applications were read on the main thread";
    EXPECT_EQ(textsOf(openWithOf(menu)), QStringList{other}) << "only what needs no reading, while the read is held";

    QStringList whileOpen, filled;
    auto done = std::make_shared<bool>(false);
    platform::DispatchQueue::main()->async([&] {
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right})
            QTest::keyClick(panel.windowHandle(), key);
        QMenu* openWith = openWithOf(menu);
        whileOpen = openWith && openWith->isVisible() ? textsOf(openWith) : QStringList{"(Open With is not open)"};
        reader.let();
        pollUntil(&menu, [&, openWith] {
            if (!openWith || !openWith->isVisible() || textsOf(openWith).size() < listed.size()) return false;
            filled = textsOf(openWith);
            while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
            return true;
        }, done);
    });
    // A menu that never fills would stay open: closed once the poll gave up.
    QTimer::singleShot(platform::test::scaled(std::chrono::seconds(12)).count(), &menu, [] {
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    menu.popUp(panel.mapToGlobal(QPoint(10, 10)));
    EXPECT_EQ(whileOpen, QStringList{other});
    EXPECT_TRUE(*done) << "the applications came into the open submenu";
    EXPECT_EQ(filled, listed) << "above the other rows, the default apart";
    ASSERT_TRUE(platform::test::runMainUntil([&] { return textsOf(openWithOf(second)).size() == listed.size(); }));
    EXPECT_EQ(textsOf(openWithOf(second)), listed) << "a menu made meanwhile fills too";
    EXPECT_EQ(reader.calls(), 1) << "the menus shared one look-up";

    platform::Menu later;
    lumbra::FileTileCtxMenu(fileRecord(file), hooks).populate(later);
    EXPECT_EQ(textsOf(openWithOf(later)), listed) << "kept: listed as the menu opens";
    EXPECT_EQ(reader.calls(), 1);
}

// "Other application…" while the installed applications are still read: the chooser opens at once
// and empty, takes what is typed meanwhile, and fills, narrowed, when the list is there; the one
// chosen opens the file.
TEST(TileMenuReaders, TheChooserOpensAtOnceAndFillsWhenTheApplicationsAreRead) {
    const URL file = URL::fileURLWithPath(platform::test::writeFile("Docs/held.txt", "x"), false);
    auto entry = [](const std::string& name) {
        return URL::fileURLWithPath(platform::test::writeFile(".local/share/applications/lumbra-held-" + name + ".desktop",
                                                              "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true %f\n"),
                                    false);
    };
    const URL alpha = entry("Alpha"), beta = entry("Beta");
    HeldReader reader;
    lumbra::Caches caches({.applicationsFor = [](const URL&) { return std::vector<lumbra::OpenWithApp>{}; }});
    MenuServices services;
    lumbra::CtxMenuHooks hooks = services.hooks(caches, file);
    hooks.installedApplications = [&reader, alpha, beta] {
        reader.hold();
        return std::vector<platform::Workspace::InstalledApplication>{{alpha, "alpha.desktop", "Alpha Writer", ""},
                                                                      {beta, "beta.desktop", "Beta Reader", ""}};
    };
    std::vector<std::string> hidden;
    hooks.hideMainWindow = [&](const std::string& reason) { hidden.push_back(reason); };
    const std::function<void()> chooseOther = otherApplicationEntry(file, hooks);
    ASSERT_TRUE(chooseOther);

    int rowsAtFirst = -1;
    QStringList shown;
    auto done = std::make_shared<bool>(false);
    QPointer<QDialog> chooser;
    QObject thisTest;
    pollUntil(&thisTest, [&] {
        if (!chooser) {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != QStringLiteral("applicationChooser")) return false;
            chooser = dialog;
            rowsAtFirst = dialog->findChild<QListWidget*>()->count();
            QTest::keyClicks(dialog->findChild<QLineEdit*>(), QStringLiteral("read"));
            reader.let();
            return false;
        }
        auto* list = chooser->findChild<QListWidget*>();
        if (list->count() == 0) return false;
        for (int row = 0; row < list->count(); ++row)
            if (!list->item(row)->isHidden()) shown << list->item(row)->text();
        QTest::keyClick(chooser->findChild<QLineEdit*>(), Qt::Key_Return);
        return true;
    }, done);
    QTimer::singleShot(platform::test::scaled(std::chrono::seconds(12)).count(), &thisTest, [&chooser] {
        if (chooser) chooser->reject();
    });
    chooseOther();
    EXPECT_FALSE(reader.ranOnMain()) << "the installed applications were read on the main thread";
    EXPECT_EQ(rowsAtFirst, 0) << "the chooser opened before the applications were read";
    EXPECT_TRUE(*done) << "the applications came into the open chooser";
    EXPECT_EQ(shown, QStringList{"Beta Reader"}) << "narrowed by what was typed meanwhile";
    EXPECT_EQ(hidden, std::vector<std::string>{"openWithOtherApp(_:)"}) << "the chosen one opened the file";
}

// The chooser filled after it opened: each row comes in with its application's own icon (a theme
// name, a picture file), in the one change that brings the names, not as a generic symbol waiting
// for reads that come later; an application without an icon, or whose icon is no picture, keeps
// the generic symbol.
TEST(TileMenuReaders, TheLateFilledChoosersRowsComeWithTheirOwnIcons) {
    const platform::test::TestIconTheme theme;
    theme.addPicture("128x128/apps", "chooser-themed-app", Qt::blue);
    const std::string home = platform::test::tempHome();
    std::filesystem::create_directories(home + "/art");
    const std::string picture = home + "/art/chooser-red.png";
    ASSERT_TRUE(platform::test::filledImage(48, 48, Qt::red).save(QString::fromStdString(picture)));
    const std::string notPicture = platform::test::writeFile("art/chooser-text.png", "no picture");
    const URL file = URL::fileURLWithPath(platform::test::writeFile("Docs/late.txt", "x"), false);
    const URL entry = URL::fileURLWithPath(home + "/.local/share/applications/lumbra-late.desktop", false);
    lumbra::Caches caches({.applicationsFor = [](const URL&) { return std::vector<lumbra::OpenWithApp>{}; }});
    MenuServices services;
    lumbra::CtxMenuHooks hooks = services.hooks(caches, file);
    // Held until the test watches the list, so it sees each row come in.
    HeldReader reader;
    hooks.installedApplications = [&reader, entry, picture, notPicture] {
        reader.hold();
        return std::vector<platform::Workspace::InstalledApplication>{{entry, "a.desktop", "Pictured", picture},
                                                                      {entry, "b.desktop", "Themed", "chooser-themed-app"},
                                                                      {entry, "c.desktop", "Plain", ""},
                                                                      {entry, "d.desktop", "Not a picture", notPicture}};
    };
    const std::function<void()> chooseOther = otherApplicationEntry(file, hooks);
    ASSERT_TRUE(chooseOther);

    auto colourOf = [](const QIcon& icon) {
        const QImage image = icon.pixmap(24, 24).toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    };
    // Each row's icon as the row comes into the list.
    std::map<QString, QColor> asInserted;
    QColor generic;
    auto done = std::make_shared<bool>(false);
    QPointer<QDialog> chooser;
    QObject thisTest;
    pollUntil(&thisTest, [&] {
        if (chooser) return false;
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != QStringLiteral("applicationChooser")) return false;
        chooser = dialog;
        auto* list = dialog->findChild<QListWidget*>();
        EXPECT_EQ(list->count(), 0) << "the chooser opened before the applications were read";
        QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, &thisTest, [&, list](const QModelIndex&, int first, int last) {
            for (int row = first; row <= last; ++row) asInserted[list->item(row)->text()] = colourOf(list->item(row)->icon());
            if (list->count() < 4) return;
            generic = colourOf(list->item(2)->icon());
            *done = true;
            QTimer::singleShot(0, chooser, [&] { if (chooser) chooser->reject(); });
        });
        reader.let();
        return true;
    }, std::make_shared<bool>(false));
    QTimer::singleShot(platform::test::scaled(std::chrono::seconds(12)).count(), &thisTest, [&chooser] {
        if (chooser) chooser->reject();
    });
    chooseOther();
    EXPECT_FALSE(reader.ranOnMain()) << "the installed applications were read on the main thread";
    ASSERT_TRUE(*done) << "the applications came into the open chooser";
    EXPECT_EQ(asInserted["Pictured"], QColor(Qt::red)) << "the picture file's icon, as the row came in";
    EXPECT_EQ(asInserted["Themed"], QColor(Qt::blue)) << "the theme's icon, as the row came in";
    EXPECT_NE(generic, QColor(Qt::red));
    EXPECT_NE(generic, QColor(Qt::blue));
    EXPECT_EQ(asInserted["Not a picture"], generic) << "a file that is no picture shows the generic symbol";
}

}  // namespace
