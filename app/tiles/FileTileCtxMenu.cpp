/*
 * Builds a tile's context menu in two steps: first as a tree of CtxEntry values, then as rows of a
 * platform menu. entries() picks the menu's shape from the selection's size, then from the record,
 * then from the disk and the path, and gets its submenus from the grouping, ignore and Open With
 * builders. populate() hands that tree to fill(), which walks it recursively and also takes in
 * rows that arrive after the submenu was made. Choosing a row runs a closure that ends in a hook,
 * a tile action or the workspace. Those closures run after the builder is gone, so they capture
 * copies, or pointers to the services resolved in the constructor.
 */
#include "app/tiles/FileTileCtxMenu.h"

#include "app/base/PrefTab.h"
#include "app/viewmodel/Caches.h"
#include "app/model/GroupOverrideStore.h"
#include "app/uicommon/NamedSound.h"
#include "app/tiles/GenericIconCache.h"
#include "app/uicommon/DesktopRefusal.h"

#include "Divodizara/system/Clipboard.h"
#include "Pavane/foundation/Localization.h"
#include "platform/core/PlatformPaths.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/files/Workspace.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ApplicationChooser.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

namespace lumbra {

namespace {

using platform::KeyEquivalent;
using platform::KeyModifier;
using platform::URL;

// Asks the disk at this moment instead of trusting a record. stat() follows symbolic links, so a
// link to a folder counts as one, and any failure, such as a path that has gone, gives false.
bool isExistingDirectory(const URL& url) {
    struct stat st {};
    return ::stat(url.path().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string lower(std::string s) {
    // The cast matters: a plain char may be negative, and std::tolower is undefined for negative
    // values other than EOF.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

QString localizedTitle(const std::string& key) { return pavane::localizedQString(key); }

// The paths of the selected items that are displayed, one a line.
std::string selectedPathsText(const SelectionHolder& holder, const std::function<std::vector<URL>()>& displayedList) {
    // Fetched once, ahead of the loop. Without a displayedList function nothing counts as
    // displayed and the text comes out empty.
    const auto displayed = displayedList ? displayedList() : std::vector<URL>{};
    std::string text;
    for (const auto& url : holder.selection.get()) {
        // The lines follow the selection's order, not the grid's, because the selection drives the
        // loop and the displayed list is only searched.
        if (std::find(displayed.begin(), displayed.end(), url) == displayed.end()) continue;
        // The separator goes only between paths: "/a" and "/b" give "/a\n/b", with no newline at
        // the end.
        if (!text.empty()) text += "\n";
        text += url.path();
    }
    return text;
}

void copyToPasteboard(const std::function<void(const std::string&)>& copyText, const std::string& text) {
    // A copyText hook replaces the clipboard entirely. Empty text is passed on like any other.
    if (copyText) copyText(text);
    else divodizara::Clipboard::set(std::optional<std::string>(text));
}

}  // namespace

// The references are resolved from the member hooks_, because the parameter has already been moved
// from. This relies on hooks_ being declared before the references in the class, since members are
// initialised in declaration order.
FileTileCtxMenu::FileTileCtxMenu(RecentFile recentFile, CtxMenuHooks hooks)
    : recentFile_(std::move(recentFile)),
      hooks_(std::move(hooks)),
      holder_(hooks_.holder ? *hooks_.holder : SelectionHolder::shared()),
      caches_(hooks_.caches ? *hooks_.caches : Caches::shared()),
      groupOverrides_(hooks_.actions.groupOverrides ? *hooks_.actions.groupOverrides : GroupOverrideStore::shared()),
      workspace_(hooks_.workspace ? *hooks_.workspace : platform::Workspace::shared()) {}

SelectionHolder& FileTileCtxMenu::holder() const { return holder_; }

bool FileTileCtxMenu::hasProgram(const std::string& program) const {
    // A hook's answer is final, even when it is no; only without one is the executable search path
    // consulted.
    if (hooks_.hasProgram) return hooks_.hasProgram(program);
    return !QStandardPaths::findExecutable(QString::fromStdString(program)).isEmpty();
}

CtxEntry FileTileCtxMenu::item(const char* key, const char* symbol, std::function<void()> action, KeyEquivalent shortcut,
                               bool destructive) const {
    CtxEntry e;
    // The key is kept beside the translated title so that a caller can translate again with
    // arguments, as the extension row of ignoreSubmenu() does. Submenu entries also start here,
    // with a null action, and have their kind changed afterwards.
    e.titleKey = key;
    e.title = localizedTitle(key);
    e.symbol = QString::fromLatin1(symbol);
    e.action = std::move(action);
    e.key = shortcut;
    e.destructive = destructive;
    return e;
}

CtxEntry FileTileCtxMenu::divider() {
    CtxEntry e;
    e.kind = CtxEntry::Kind::divider;
    return e;
}

// Applies the same filter as selectedPathsText() but keeps the URLs, for the share entry. The
// result is in selection order, and empty when there is no displayed hook.
std::vector<URL> FileTileCtxMenu::displayedSelection() const {
    const auto displayed = hooks_.displayed ? hooks_.displayed() : std::vector<URL>{};
    std::vector<URL> out;
    for (const auto& url : holder().selection.get())
        if (std::find(displayed.begin(), displayed.end(), url) != displayed.end()) out.push_back(url);
    return out;
}

void FileTileCtxMenu::copySelectedPaths() const {
    copyToPasteboard(hooks_.copyText, selectedPathsText(holder(), hooks_.displayed));
}

std::vector<CtxEntry> FileTileCtxMenu::groupingSubmenu(const URL& folder) const {
    const std::string path = folder.path();
    // The mode is read once, while the menu is built, so the tick shows the state at opening.
    auto mode = groupOverrides_.state().read([&](const auto& map) { return GroupOverrideStore::mode(map, path); });
    using Mode = GroupOverride::Mode;
    struct Row {
        const char* key;
        const char* symbol;
        std::optional<Mode> mode;
    };
    std::vector<CtxEntry> out;
    const TileActionHooks actions = hooks_.actions;
    for (const Row& row : {Row{"grouping_mode_auto", "sparkles", std::nullopt},
                           Row{"grouping_mode_always_collapse", "rectangle.compress.vertical", Mode::alwaysCollapse},
                           Row{"grouping_mode_always_expand", "rectangle.expand.vertical", Mode::alwaysExpand}}) {
        // The row's mode is captured by value because Row lives only in the loop's temporary list,
        // while the action runs once the menu is open.
        CtxEntry e = item(row.key, row.symbol, [m = row.mode, folder, actions] { setGroupingMode(m, folder, actions); });
        // Both sides may be empty: with no mode held for the path, the nullopt of the first row
        // matches and the automatic row is ticked. With alwaysExpand held, the third row is.
        if (row.mode == mode) e.title = QStringLiteral("✓  ") + e.title;
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<CtxEntry> FileTileCtxMenu::ignoreSubmenu() const {
    const URL url = recentFile_.url;
    TileActionHooks actions = hooks_.actions;
    // The actions' own hooks win; gaps are filled from the menu's hooks, so that dispatchIgnore
    // works with the same displayed list and selection as the rest of the menu.
    if (!actions.displayed) actions.displayed = hooks_.displayed;
    if (!actions.holder) actions.holder = &holder();
    std::vector<CtxEntry> out;
    if (recentFile_.isDirectory) {
        out.push_back(item("main_window_context_ignore_this_folder", "folder.badge.minus",
                           [url, actions] { dispatchIgnore(url, IgnoreAction::folder, actions); }));
    } else {
        out.push_back(item("main_window_context_ignore_this_file", "doc",
                           [url, actions] { dispatchIgnore(url, IgnoreAction::file, actions); }));
        const std::string extension = url.pathExtension();
        // A file without an extension gets no such row, as there would be no pattern to show.
        if (!extension.empty()) {
            CtxEntry e = item("main_window_context_ignore_files_with_extentions", "doc.badge.ellipsis",
                              [url, actions] { dispatchIgnore(url, IgnoreAction::extension, actions); });
            // Replaces the title item() made without arguments: for the extension "txt" the
            // argument is "*.txt".
            e.title = pavane::localizedQString(e.titleKey, std::nullopt, {"*." + extension});
            out.push_back(std::move(e));
        }
    }
    CtxEntry folders = item(recentFile_.isDirectory ? "main_window_context_ignore_folder_in_folder_path"
                                                    : "main_window_context_ignore_folder_in_file_path",
                            "folder.badge.questionmark", nullptr);
    folders.kind = CtxEntry::Kind::submenu;
    // The folders above the item, from its top-level folder down (never the item itself).
    auto chain = RecentFile::ancestorChain(url);
    // The last element is the item itself. The emptiness test is required, since pop_back() on an
    // empty vector is undefined. A chain of three folders and items leaves two rows, indented by 0
    // and 1 spaces.
    if (!chain.empty()) chain.pop_back();
    for (std::size_t i = 0; i < chain.size(); ++i) {
        CtxEntry row;
        const URL folder = chain[i];
        // Indented by depth; the name is plain text.
        row.title = QString(static_cast<int>(i), QLatin1Char(' ')) + QString::fromStdString(folder.lastPathComponent());
        // The action is the folder one even when the menu belongs to a file, because the row names
        // a folder above it.
        row.action = [folder, actions] { dispatchIgnore(folder, IgnoreAction::folder, actions); };
        folders.children.push_back(std::move(row));
    }
    out.push_back(std::move(folders));
    out.push_back(divider());
    const auto openSettings = hooks_.openSettings;
    out.push_back(item("main_window_context_ignore_settings", "gearshape", [openSettings] {
        if (openSettings) openSettings(static_cast<int>(PrefTab::ignoreListTab));
    }));
    return out;
}

// Lower-casing makes "PDF" and "pdf" give the same query, "pdf file". Without an extension the
// query is "file viewer".
std::string FileTileCtxMenu::appStoreQuery(const URL& url) {
    const std::string extension = lower(url.pathExtension());
    return extension.empty() ? "file viewer" : extension + " file";
}

std::optional<std::string> FileTileCtxMenu::diskUtility() const {
    // The order is the preference: with both programs installed, gnome-disks is offered.
    for (const char* program : {"gnome-disks", "partitionmanager"})
        if (hasProgram(program)) return std::string(program);
    return std::nullopt;
}

std::vector<CtxEntry> FileTileCtxMenu::openWithSubmenu() const {
    // Only the rows known now are returned; applications still being looked up come through the
    // entry's lateChildren, which is dropped here.
    return openWithEntry().children;
}

// Puts the submenu together from the top down: the applications if their list is already held,
// then the software centre search, then the chooser. All ways of opening share the one launch
// closure, so success and failure are handled alike.
CtxEntry FileTileCtxMenu::openWithEntry() const {
    const URL url = recentFile_.url;
    const auto hide = hooks_.hideMainWindow;
    CtxEntry openWith = item("main_window_context_menu_open_in", "arrow.up.forward.app", nullptr);
    openWith.kind = CtxEntry::Kind::submenu;
    // An alias for the entry's children, so the rows added below land directly in the entry that
    // is returned.
    std::vector<CtxEntry>& out = openWith.children;
    platform::Workspace* workspace = &workspace_;
    const auto playErrorSound = hooks_.playErrorSound ? hooks_.playErrorSound : std::function<void()>([] { playNamedSound("Basso"); });
    const auto tellLaunchFailed =
        hooks_.tellLaunchFailed ? hooks_.tellLaunchFailed
                                : [](const std::string& appName, const URL& item, const platform::Error& why) {
                                      tellDesktopRefused(DesktopRequest::openWith, item, why, nullptr, appName);
                                  };
    // Starts the application with the item. Only a launch that started hides the main window: after
    // a failure it stays up under the alert, which names the application, the file and the reason.
    auto launch = [url, hide, workspace, playErrorSound, tellLaunchFailed](const URL& appURL, const std::string& appName,
                                                                           const std::string& reason) {
        // The result holds either success or the error that is passed to the alert. The reason
        // text plays no part in the launch; it only goes to the hide hook.
        auto started = workspace->open({url}, appURL);
        if (started) {
            if (hide) hide(reason);
            return;
        }
        playErrorSound();
        tellLaunchFailed(appName, url, started.error());
    };
    // The rows of the item's applications, the default standing apart from the others.
    auto appRows = [launch](const std::vector<Caches::OpenWithApp>& apps) {
        std::vector<CtxEntry> rows;
        for (std::size_t i = 0; i < apps.size(); ++i) {
            const Caches::OpenWithApp& app = apps[i];
            CtxEntry row;
            row.title = QString::fromStdString(app.name);
            row.appIcon = app.icon;
            row.action = [launch, appURL = app.url, name = app.name] { launch(appURL, name, "CtxMenuOpenWith(url:)"); };
            rows.push_back(std::move(row));
            // With three applications the rows are default, divider, second, third, divider. With
            // a single one there is nothing to set apart, so only the closing divider follows it.
            if (i == 0 && apps.size() >= 2) rows.push_back(divider());
        }
        // Parts the applications from the software centre and chooser rows beneath. It belongs to
        // this list so that late rows bring their own divider; an empty list brings none.
        if (!apps.empty()) rows.push_back(divider());
        return rows;
    };
    // A null pointer means no list is held yet and leads to the lookup. A list that is held but
    // empty adds no rows and starts no lookup.
    if (const auto* kept = caches_.keptOpenWithApps(url)) {
        // This assignment replaces everything in the submenu, so it has to come before the
        // push_backs below.
        out = appRows(*kept);
    } else {
        // Looked up off the main thread; the rows go above the others when they arrive.
        Caches* caches = &caches_;
        openWith.lateChildren = [caches, url, appRows](std::function<void(std::vector<CtxEntry>)> deliver) {
            caches->openWithApps(url, [deliver = std::move(deliver), appRows](const std::vector<Caches::OpenWithApp>& apps) {
                // An empty result never calls deliver, which leaves the submenu as it was built.
                if (!apps.empty()) deliver(appRows(apps));
            });
        };
    }
    const auto run = hooks_.runProgram ? hooks_.runProgram : [](const std::string& program, const std::vector<std::string>& args) {
        QStringList list;
        for (const auto& a : args) list << QString::fromStdString(a);
        QProcess::startDetached(QString::fromStdString(program), list);
    };
    // The software centre searches for a viewer; the query is one argument, never a command line.
    const std::string query = appStoreQuery(url);
    // The first program found wins, and each has its own argument form: for a txt file, GNOME
    // Software gets the single argument "--search=txt file", Discover gets "--search" and "txt
    // file".
    if (hasProgram("gnome-software")) {
        out.push_back(item("menu_open_with_app_store", "apple.logo", [run, query] { run("gnome-software", {"--search=" + query}); }));
    } else if (hasProgram("plasma-discover")) {
        out.push_back(item("menu_open_with_app_store", "apple.logo", [run, query] { run("plasma-discover", {"--search", query}); }));
    }
    // Any application installed for the person, chosen by name in Lumbra's own chooser, opens the
    // item as the rows above do. The chooser opens at once; the applications, read from every
    // desktop entry installed, and their icons come from a worker when read, all in one reply: the
    // list changes once, from empty to every row with its icon, rather than filling and then
    // waiting for a second round of reads whose repaints come later still.
    const auto installed = hooks_.installedApplications ? hooks_.installedApplications
                                                        : [workspace] { return workspace->installedApplications(); };
    out.push_back(item("menu_open_with_other", "ellipsis.circle", [url, installed, launch] {
        using Installed = std::vector<platform::Workspace::InstalledApplication>;
        // The chooser lives on this action's stack and starts with an empty list. runModal() below
        // holds the action here while the worker's reply can still arrive on the main thread.
        platform::ApplicationChooser chooser(
            {},
            {pavane::localizedQString("app_chooser_title", std::nullopt, {url.lastPathComponent()}),
             pavane::localizedQString("app_chooser_filter"), pavane::localizedQString("app_chooser_open"),
             pavane::localizedQString("common_cancel")});
        // Shared with the reply, which finds no chooser once this one has closed.
        struct Shown {
            // A raw pointer to the stack object above. It stays valid because Shown is declared
            // after the chooser and so is released before it on every way out.
            platform::ApplicationChooser* chooser;
            Installed apps;
        };
        auto shown = std::make_shared<Shown>(Shown{&chooser, {}});
        // The worker holds only this weak reference, so it cannot keep Shown, and with it a
        // dangling chooser pointer, alive after the action ends.
        std::weak_ptr<Shown> reply = shown;
        // What the worker needs of the screen and the desktop's theme, taken here on the main thread.
        const int side = platform::ApplicationChooser::iconPixels();
        platform::DispatchQueue::global(platform::QoS::userInitiated)->async([installed, reply, side, theme = IconTheme::current()] {
            // Both lists are held by shared pointers so that the closure sent back to the main
            // queue carries them without copying their contents.
            auto apps = std::make_shared<Installed>(installed());
            // Plain images, read through the icon reader; the chooser makes its pixmaps on the main thread.
            auto pictures = std::make_shared<std::vector<QImage>>();
            // One picture is pushed per application, a null image where no icon is named, so that
            // index i means the same application in both lists.
            for (const auto& app : *apps)
                pictures->push_back(app.icon.empty() ? QImage() : GenericIconCache::readAppIcon(app.icon, side, theme));
            platform::DispatchQueue::main()->async([reply, apps, pictures] {
                // Locking happens on the main thread, where the chooser is also destroyed, so it
                // cannot vanish between this check and its use.
                const auto open = reply.lock();
                if (!open) return;
                // The list is stored in the same order as the rows handed to the chooser, which is
                // what lets the chosen index be used on it afterwards.
                open->apps = std::move(*apps);
                std::vector<platform::ApplicationChooser::Application> rows;
                for (std::size_t i = 0; i < open->apps.size(); ++i)
                    rows.push_back({QString::fromStdString(open->apps[i].name), open->apps[i].icon, (*pictures)[i]});
                open->chooser->setApplications(std::move(rows));
            });
        });
        const auto chosen = chooser.runModal();
        const Installed apps = std::move(shown->apps);
        // Dropping the last lasting reference makes a reply that is still on its way find nothing.
        // The list is moved out first because it goes with Shown.
        shown.reset();
        // Nothing chosen ends here. The range check also covers a chooser closed before the
        // applications arrived, when the list is empty and no index is valid.
        if (!chosen || *chosen >= apps.size()) return;
        launch(apps[*chosen].url, apps[*chosen].name, "openWithOtherApp(_:)");
    }));
    return openWith;
}

// The cases are tested in order and each of the first two returns early: a selection of anything
// but one item, an external volume, then a file or folder. The last case ends early as well for
// items in application folders.
std::vector<CtxEntry> FileTileCtxMenu::entries() const {
    const URL url = recentFile_.url;
    // Wraps a hook so that a missing one gives a row that does nothing; calling an empty
    // std::function would throw.
    auto call = [](const std::function<void()>& f) { return [f] { if (f) f(); }; };
    const auto reveal = hooks_.reveal ? hooks_.reveal : [](const URL& u) { (void)revealInFileManager(u); };
    // The entries outlive this object (it is made for one populate() and gone while the menu is
    // open): every action holds copies of what it uses, never `this`.
    const auto copyText = hooks_.copyText;
    auto copyPath = [copyText, url] { copyToPasteboard(copyText, url.path()); };
    std::vector<CtxEntry> out;
    const auto selection = holder().selection.get();
    // Zero selected items take this branch too. Past it, the rows that need a URL use the tile's
    // own record, while commands such as rename take no URL and work through their hooks.
    if (selection.size() != 1) {
        out.push_back(item("main_window_context_menu_get_info", "info.circle", call(hooks_.showInfo)));
        out.push_back(item("main_window_context_multi_selection_copy_paths", "list.clipboard",
                           [copyText, holder = &holder(), displayed = hooks_.displayed] {
                               // The text is made when the row is chosen, from the selection and
                               // displayed list of that moment.
                               copyToPasteboard(copyText, selectedPathsText(*holder, displayed));
                           }));
        if (hooks_.addShareMenu) {
            CtxEntry share;
            share.kind = CtxEntry::Kind::share;
            // Unlike the copied paths, the shared URLs are fixed while the menu is built.
            share.shareURLs = displayedSelection();
            out.push_back(std::move(share));
        }
        out.push_back(divider());
        out.push_back(item("main_window_context_move_to_bin", "trash", call(hooks_.deleteSelection), {}, true));
        return out;
    }
    if (recentFile_.isExternalVolume) {
        out.push_back(item("main_window_context_menu_show_in_finder", "folder", [reveal, url] { reveal(url); }));
        out.push_back(item("main_window_context_menu_get_info", "info.circle", call(hooks_.showInfo)));
        out.push_back(divider());
        out.push_back(item("main_window_context_copy_path", "doc.on.clipboard", copyPath));
        // When no utility is found, its divider is left out along with the row.
        if (auto utility = diskUtility()) {
            out.push_back(divider());
            const auto run = hooks_.runProgram;
            out.push_back(item("main_window_context_open_disk_utility", "internaldrive", [run, program = *utility] {
                if (run) run(program, {});
                else QProcess::startDetached(QString::fromStdString(program), {});
            }));
        }
        const auto eject = hooks_.eject;
        out.push_back(item("main_window_context_eject", "eject", [eject, url] {
            if (eject) eject(url);
        }, {}, true));
        return out;
    }
    // Judged by the path's ending alone, whatever its case, so "Tool.APP" counts. Such an item
    // gets neither the grouping submenu nor Open With, even if it is a directory.
    const bool isApp = lower(url.path()).ends_with(".app");
    // The disk decides here, not the record's isDirectory, so a folder that has since gone gets no
    // grouping submenu.
    if (isExistingDirectory(url) && !isApp) {
        CtxEntry grouping = item("main_window_context_grouping", "rectangle.3.group", nullptr);
        grouping.kind = CtxEntry::Kind::submenu;
        grouping.children = groupingSubmenu(url);
        out.push_back(std::move(grouping));
        out.push_back(divider());
    }
    out.push_back(item("main_window_context_menu_show_in_finder", "folder", [reveal, url] { reveal(url); },
                       {QStringLiteral("\r"), KeyModifier::command}));
    out.push_back(item("main_window_context_menu_get_info", "info.circle", call(hooks_.showInfo), {QStringLiteral("i"), KeyModifier::command}));
    out.push_back(item("main_window_context_rename", "pencil", call(hooks_.renameSelection), {QStringLiteral("\r"), {}}));
    if (!isApp) {
        out.push_back(openWithEntry());
    }
    out.push_back(divider());
    out.push_back(item("main_window_context_copy", "doc.on.doc", call(hooks_.copySelection), {QStringLiteral("c"), KeyModifier::command}));
    out.push_back(item("main_window_context_copy_path", "doc.on.clipboard", copyPath));
    if (url.isFileURL() && hooks_.addShareMenu) {
        CtxEntry share;
        share.kind = CtxEntry::Kind::share;
        // Shares the tile's own URL, without the displayed filter used for several items.
        share.shareURLs = {url};
        out.push_back(std::move(share));
        out.push_back(divider());
    }
    out.push_back(divider());
    // Either test is enough: "/Applications" anywhere in the path, or a place under one of the
    // platform's application folders. The added slash keeps a folder "/opt/apps" from matching
    // "/opt/apps2/x". The lambda runs only when the first test fails.
    if (url.path().find("/Applications") != std::string::npos || [&] {
            for (const auto& folder : platform::PlatformPaths::applicationFolders())
                if (url.path().starts_with(folder + "/")) return true;
            return false;
        }()) {
        TileActionHooks actions = hooks_.actions;
        if (!actions.displayed) actions.displayed = hooks_.displayed;
        if (!actions.holder) actions.holder = &holder();
        // Items in application folders get this single row in place of the ignore submenu, and the
        // early return also leaves out the move to the bin.
        out.push_back(item("main_window_context_path_ignore_this_app", "eye.slash",
                           [url, actions] { dispatchIgnore(url, IgnoreAction::file, actions); }));
        return out;
    }
    CtxEntry ignore = item("main_window_context_ignore", "eye.slash", nullptr);
    ignore.kind = CtxEntry::Kind::submenu;
    ignore.children = ignoreSubmenu();
    out.push_back(std::move(ignore));
    out.push_back(divider());
    out.push_back(item("main_window_context_move_to_bin", "trash", call(hooks_.deleteSelection),
                       {QStringLiteral("\b"), KeyModifier::command}, true));
    return out;
}

namespace {

// An application's icon, 17 points high. Building the menu reads no file: an icon read before is
// set at once, any other is read on the icons' queue and set when it is there (the row shows none
// until then; a menu closed meanwhile takes nothing).
void showAppIcon(const platform::MenuItem& item, const std::string& icon) {
    const qreal ratio = qApp ? std::max<qreal>(1.0, qApp->devicePixelRatio()) : 1.0;
    // The icon is asked for in device pixels, rounded up: at a ratio of 1.5, 17 points are 25.5
    // and become 26 pixels.
    const int side = static_cast<int>(std::ceil(17 * ratio));
    const auto iconOf = [ratio](const QImage& image) {
        QPixmap pixmap = QPixmap::fromImage(image);
        // Tells Qt that the pixels are device pixels; without it the icon would count as its full
        // pixel size in points on a scaled screen.
        pixmap.setDevicePixelRatio(ratio);
        return QIcon(pixmap);
    };
    if (const QImage made = GenericIconCache::appIcon(icon, side); !made.isNull()) {
        platform::MenuItem(item).setIcon(iconOf(made));
        return;
    }
    // The row handle and iconOf are captured by value because this function has returned by the
    // time the image is read.
    GenericIconCache::readAppIconLater(icon, side, [item, iconOf](const QImage& image) {
        platform::MenuItem row = item;
        if (row.isValid()) row.setIcon(iconOf(image));
    });
}

void fill(platform::Menu& menu, const std::vector<CtxEntry>& entries, const CtxMenuHooks& hooks) {
    for (const auto& e : entries) {
        switch (e.kind) {
        case CtxEntry::Kind::divider: menu.addSeparatorItem(); break;
        case CtxEntry::Kind::share:
            // Without the hook a share entry adds nothing to the menu.
            if (hooks.addShareMenu) hooks.addShareMenu(menu, e.shareURLs);
            break;
        case CtxEntry::Kind::submenu: {
            platform::Menu* sub = menu.addSubmenu(e.title, e.symbol);
            // The known children go in before the late rows are asked for. The rows may be
            // delivered at once, and they are placed relative to the first child.
            fill(*sub, e.children, hooks);
            if (e.lateChildren) {
                QPointer<platform::Menu> later = sub;
                // The hooks are copied because the rows may arrive after this call has returned,
                // when the reference it was given no longer holds.
                e.lateChildren([later, hooks](std::vector<CtxEntry> rows) {
                    if (!later) return;  // the menu is gone
                    // value(0) gives null for an empty submenu, and insertAction() with null
                    // appends, so that case needs no branch of its own.
                    QAction* first = later->actions().value(0);
                    const auto before = later->actions().size();
                    fill(*later, rows, hooks);
                    // Appended, then moved above what the submenu held.
                    const QList<QAction*> added = later->actions().mid(before);
                    // Inserting an action the menu already has moves it. Each goes directly before
                    // the same first row, which keeps their order: with 2 rows held and 3
                    // delivered, the submenu shows the 3 new ones in sequence, then the 2.
                    for (QAction* action : added) later->insertAction(first, action);
                });
            }
            break;
        }
        case CtxEntry::Kind::item: {
            auto item = menu.addItem(e.title, e.action, e.symbol);
            if (!e.appIcon.empty()) showAppIcon(item, e.appIcon);
            // Shortcuts are shown for the grid's keys; the grid itself handles them.
            if (!e.key.isEmpty()) item.setKeyEquivalent(e.key);
            break;
        }
        }
    }
}

}  // namespace

// The entries are worked out anew on each call and the list is dropped when fill() returns, so
// nothing that runs later may refer to an element of it.
void FileTileCtxMenu::populate(platform::Menu& menu) const { fill(menu, entries(), hooks_); }

}  // namespace lumbra
