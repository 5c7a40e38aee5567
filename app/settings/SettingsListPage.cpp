/*
 * Builds the settings pages that show and edit the watch list and the ignored folders, extensions
 * and files. Buttons and drops go to SettingsListCommands, which changes the store; the page then
 * redraws its rows from the view model, one main-queue turn after a publisher fires. The selection
 * runs both ways: the view's callback writes it to the model, and showSelection writes the model's
 * back to the view, with the row key (URL text or bare extension) as the link. The watch tab wraps
 * a single page, while the ignore tab holds one page at a time and builds a new one when another
 * segment is chosen.
 */
#include "app/settings/SettingsListPage.h"

#include "app/mainwindow/PlusMinusBtns.h"
#include "app/settings/HelpIcon2.h"
#include "app/settings/IgnorePageTemplate.h"
#include "app/settings/PreferenceViewModel.h"
#include "app/settings/SettingsLayout.h"
#include "app/settings/SettingsListView.h"
#include "app/viewmodel/AccessViewModel.h"
#include "app/uicommon/DesktopRefusal.h"

#include "Divodizara/core/ExecutionContext.h"
#include "Divodizara/system/Clipboard.h"
#include "Divodizara/system/FolderAccess.h"
#include "Pavane/foundation/Localization.h"
#include "platform/basalt/FSurl.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/files/DisplayName.h"
#include "platform/files/Workspace.h"

#include <QButtonGroup>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace lumbra {

namespace {

// Finds the last slash, stepping over a trailing one, and returns what is before it with one slash
// at the end. "/data/x/" has 8 characters, so the search starts at index 6, finds the slash at 5
// and the parent is "/data", shown as "/data/" when it is outside the home folder. "/data" gives
// "/", which gets no second slash, and text without any slash gives an empty parent.
QString pathParentText(const std::string& path, const std::string& home) {
    const auto slash = path.find_last_of('/', path.size() > 1 && path.back() == '/' ? path.size() - 2 : std::string::npos);
    if (slash == std::string::npos) return {};
    std::string parent = platform::displayName(abbreviateHomePath(slash == 0 ? std::string("/") : path.substr(0, slash), home));
    if (!parent.empty() && parent != "/") parent += "/";
    return QString::fromStdString(parent);
}

// Makes one row from a stored URL. The key is the URL's full text because the page's callbacks
// parse it back into a URL and showSelection compares against it; display names are for reading
// only and must not be used as keys.
SettingsListRow pathRow(const platform::URL& url, bool watchList, const std::string& home, const SettingsServices& services) {
    std::string path = url.path();
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    SettingsListRow row;
    row.key = QString::fromStdString(url.absoluteString());
    // Shown as the file manager shows it; the key keeps the bytes (percent-encoded).
    row.tooltip = QString::fromStdString(platform::displayName(path));
    const std::string cloud = "/Mobile Documents/com~apple~CloudDocs";
    // The size test must come first: with a shorter path the unsigned subtraction would wrap and
    // compare would throw. The match is on the end of the path, so it holds for any home folder,
    // and it relies on the trailing slash having been removed above. The tooltip still shows the
    // real path.
    if (watchList && path.size() >= cloud.size() && path.compare(path.size() - cloud.size(), cloud.size(), cloud) == 0) {
        row.parent = QStringLiteral("~/");
        row.name = QStringLiteral("iCloud Drive");
    } else {
        row.parent = pathParentText(path, home);
        row.name = QString::fromStdString(platform::displayName(url.lastPathComponent()));
    }
    // A folder that no longer exists gets no button, and its readability is not asked for. The
    // ignore lists leave the flag at its default.
    if (watchList) row.accessButton = basalt::FSurl(url).exist() && !services.isFolderReadable(url);
    return row;
}

// Builds a column of title and body labels from localization keys. The box has no parent, so
// whoever receives it must take ownership.
QWidget* hintPairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(15, 15, 15, 15);
    for (const auto& [titleKey, bodyKey] : pairs) {
        QLabel* title = settingsui::text(titleKey);
        title->setFont(settingsui::title2Font());
        title->setWordWrap(true);
        v->addWidget(title);
        QLabel* body = settingsui::plainText(pavane::localizedQString(bodyKey), true);
        body->setWordWrap(true);
        v->addWidget(body);
        v->addSpacing(8);
    }
    return box;
}

QWidget* watchHelp() { return new HelpIcon2PopoverContent(HelpIcon2PopoverContent::userName()); }

QWidget* ignoreHelp() {
    return hintPairs({{"settings_ignore_list_hint_title1", "settings_ignore_list_hint_body1"},
                      {"settings_ignore_list_hint_title2", "settings_ignore_list_hint_body2"},
                      {"settings_ignore_list_hint_title3", "settings_ignore_list_hint_body3"},
                      {"settings_ignore_list_hint_title4", "settings_ignore_list_hint_body4"}});
}

// Maps a URL list to the model's selection for it. Extensions are selected as strings, not URLs,
// so that list yields null; callers must handle it first or test the pointer.
platform::Published<std::set<platform::URL>>* urlSelection(SettingsList list, PreferenceViewModel& model) {
    switch (list) {
        case SettingsList::watchList: return &model.watchListSelection;
        case SettingsList::ignoredDirs: return &model.ignoreDirsSelection;
        case SettingsList::ignoredFiles: return &model.ignoreFilesSelection;
        case SettingsList::ignoredExtensions: break;
    }
    return nullptr;
}

}  // namespace

// Asks the password database for the effective user's login name and gives an empty string when
// there is no entry. The result of getpwuid lives in storage that later calls may overwrite, so it
// is copied into the QString here.
QString HelpIcon2PopoverContent::userName() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry && entry->pw_name ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// Lays out three title and body pairs; the second body also gets the given name appended in the
// highlight colour, as "/name". That label alone is rich text, so everything put into it has to be
// escaped.
HelpIcon2PopoverContent::HelpIcon2PopoverContent(const QString& homeDirectoryName, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HelpIcon2PopoverContent"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(15, 15, 15, 15);
    const std::pair<const char*, const char*> pairs[] = {{"settings_watch_hint_title1", "settings_watch_hint_body1"},
                                                          {"settings_watch_hint_title2", "settings_watch_hint_body2"},
                                                          {"settings_watch_hint_title3", "settings_watch_hint_body3"}};
    for (const auto& [titleKey, bodyKey] : pairs) {
        QLabel* title = settingsui::text(titleKey);
        title->setFont(settingsui::title2Font());
        title->setWordWrap(true);
        v->addWidget(title);
        QLabel* body = settingsui::text(bodyKey, true);
        body->setWordWrap(true);
        if (std::string_view(bodyKey) == "settings_watch_hint_body2") {
            // The name is outside text: escaped, so markup in it shows as typed.
            const QString accent = body->palette().color(QPalette::Highlight).name();
            body->setObjectName(QStringLiteral("homeFolderHint"));
            body->setTextFormat(Qt::RichText);
            // The arg call binds to the literal only, so a percent sign in the translated text is
            // left alone. Both values go in with one call, so a name that contains "%1" is not
            // substituted again.
            body->setText(pavane::localizedQString(bodyKey).toHtmlEscaped() + QStringLiteral(" <span style=\"color:%1\">/%2</span>.")
                                                                               .arg(accent, homeDirectoryName.toHtmlEscaped()));
        } else {
            body->setTextFormat(Qt::PlainText);
        }
        v->addWidget(body);
        v->addSpacing(8);
    }
}

// Members are initialised in the order the class declares them, and commands_ is built from
// services_, so services_ has to be declared first. The body builds the controls, sets the view's
// callbacks, draws the current state once and only then subscribes to the model.
SettingsListPage::SettingsListPage(SettingsList list, PreferenceViewModel& model, QWidget* parent, SettingsServices services)
    : QWidget(parent),
      list_(list),
      model_(model),
      services_(std::move(services)),
      commands_(model.config, model, services_),
      view_(new SettingsListView) {
    setAcceptDrops(true);
    const char* hint = list == SettingsList::watchList           ? "settings_watch_list_subtitle"
                       : list == SettingsList::ignoredDirs       ? "settings_ignore_list_folders_subtitle"
                       : list == SettingsList::ignoredExtensions ? "settings_ignore_list_extentions_subtitle"
                                                                 : "settings_ignore_list_files_subtitle";
    const char* resetLabel = list == SettingsList::watchList     ? "settings_watch_reset_to_defoult_button"
                             : list == SettingsList::ignoredDirs ? "settings_ignore_folders_reset_to_defoult_button"
                                                                 : "settings_ignore_ext_reset_to_defoult_button";
    if (list == SettingsList::ignoredFiles) view_->setMaximumHeight(268);

    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    auto* reset = new QPushButton(pavane::localizedQString(resetLabel));
    if (list != SettingsList::watchList) reset->setFlat(true);
    connect(reset, &QPushButton::clicked, this, [this] { commands_.reset(list_); });
    row->addWidget(reset);
    row->addStretch();
    row->addWidget(new HelpIcon2(300, list == SettingsList::watchList ? watchHelp : ignoreHelp));
    row->addWidget(new PlusMinusBtns([this] { commands_.add(list_); }, [this] { commands_.remove(list_); }));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new IgnorePageTemplate(pavane::localizedQString(hint), view_, buttons));

    // Turns the view's keys back into the model's own type, strings for extensions and URLs for
    // the other lists. Keys that do not parse as URLs are left out of the selection.
    view_->onSelectionChanged = [this](const std::set<QString>& keys) {
        if (list_ == SettingsList::ignoredExtensions) {
            std::set<std::string> exts;
            for (const auto& k : keys) exts.insert(k.toStdString());
            model_.ignoreExtsSelection.set(exts);
            return;
        }
        std::set<platform::URL> urls;
        for (const auto& k : keys)
            if (auto u = platform::URL::fromString(k.toStdString())) urls.insert(*u);
        // The extensions case has returned above, so the pointer cannot be null here.
        urlSelection(list_, model_)->set(urls);
    };
    // Extensions have no location to reveal or path to copy, so their page gets neither callback.
    if (list != SettingsList::ignoredExtensions) {
        view_->onDoubleClick = [this](const QString& key) {
            if (auto u = platform::URL::fromString(key.toStdString()))
                (void)tellIfRefused(services_.workspaceRef().activateFileViewerSelecting({*u}), DesktopRequest::reveal, *u,
                                    window());
        };
        view_->onContextMenu = [this](QMenu& menu, const QString& key) {
            // The key is captured by value because the action fires after this callback's
            // reference may have gone.
            menu.addAction(pavane::localizedQString("main_window_context_copy_path"), [key] {
                if (auto u = platform::URL::fromString(key.toStdString())) divodizara::Clipboard::set(std::optional(u->path()));
            });
            // The text is put together when the action is triggered, so it reflects the list or
            // selection at that moment.
            menu.addAction(pavane::localizedQString("main_window_context_multi_selection_copy_paths"),
                           [this] { divodizara::Clipboard::set(std::optional(copyPathsText())); });
        };
    }
    // The rows are rebuilt after every press, even when the key did not parse, because pathRow
    // decides anew whether the button is still needed.
    view_->onAccessButton = [this](const QString& key) {
        if (auto u = platform::URL::fromString(key.toStdString())) services_.grantFolderAccess(*u);
        showRows();
    };

    showRows();
    showSelection();
    // The model publishes before it stores: show the new state on the next turn.
    auto later = [this](auto show) {
        // The page may be deleted between the publish and the queued turn, for example when the
        // ignore tab switches pages. The QPointer is then null and the turn does nothing. The
        // published value is ignored, since the show method reads the model itself.
        QPointer<SettingsListPage> self(this);
        return [self, show](const auto&) {
            platform::DispatchQueue::main()->async([self, show] {
                if (self) (self->*show)();
            });
        };
    };
    // dropFirst skips the first value each publisher delivers, as the two calls above have already
    // drawn the starting state. The subscriptions are kept in watch_, and each list follows only
    // its own rows and selection.
    switch (list) {
        case SettingsList::watchList: {
            watch_.push_back(model_.watchList.publisher().dropFirst().sink(later(&SettingsListPage::showRows)));
            // A grant or a permission change made elsewhere moves the "give access" buttons too.
            AccessViewModel& access = services_.accessRef();
            watch_.push_back(access.watchedPaths.publisher().dropFirst().sink(later(&SettingsListPage::showRows)));
            watch_.push_back(access.noAccessFolders.publisher().dropFirst().sink(later(&SettingsListPage::showRows)));
            watch_.push_back(model_.watchListSelection.publisher().dropFirst().sink(later(&SettingsListPage::showSelection)));
            break;
        }
        case SettingsList::ignoredDirs:
            watch_.push_back(model_.ignoreDirs.publisher().dropFirst().sink(later(&SettingsListPage::showRows)));
            watch_.push_back(model_.ignoreDirsSelection.publisher().dropFirst().sink(later(&SettingsListPage::showSelection)));
            break;
        case SettingsList::ignoredFiles:
            watch_.push_back(model_.ignoreFiles.publisher().dropFirst().sink(later(&SettingsListPage::showRows)));
            watch_.push_back(model_.ignoreFilesSelection.publisher().dropFirst().sink(later(&SettingsListPage::showSelection)));
            break;
        case SettingsList::ignoredExtensions:
            watch_.push_back(model_.ignoreExts.publisher().dropFirst().sink(later(&SettingsListPage::showRows)));
            watch_.push_back(model_.ignoreExtsSelection.publisher().dropFirst().sink(later(&SettingsListPage::showSelection)));
            break;
    }
}

// The URLs of this page's list as the model has them now; empty on the extensions page, whose
// entries are plain strings.
std::vector<platform::URL> SettingsListPage::urls() const {
    switch (list_) {
        case SettingsList::watchList: return model_.watchList.get();
        case SettingsList::ignoredDirs: return model_.ignoreDirs.get();
        case SettingsList::ignoredFiles: return model_.ignoreFiles.get();
        case SettingsList::ignoredExtensions: break;
    }
    return {};
}

// Redraws the rows from the model. Extensions and the watch list are always built whole; an
// ignored folders or files list that only gained entries at its end has just the new rows
// appended. With [a, b] shown and [a, b, c] listed, from is 2 and one row is built. With [a, c]
// listed the shown entries are no longer a prefix, so the list is rebuilt.
void SettingsListPage::showRows() {
    std::vector<SettingsListRow> rows;
    if (list_ == SettingsList::ignoredExtensions) {
        for (const auto& ext : model_.ignoreExts.get()) {
            const QString e = QString::fromStdString(ext);
            // Shown as "*.tmp" for the entry "tmp". Selection callbacks and showSelection work
            // with the bare extension, so the key must stay without the prefix.
            rows.push_back(SettingsListRow{e, {}, "*." + e, {}, false});
        }
    } else {
        // The home folder is looked up once per update, not per row.
        const std::string home = divodizara::userHomePath();
        auto listed = urls();
        // The watch list's rows also show access, which changes without the list: built whole.
        const bool grew = list_ != SettingsList::watchList && !shown_.empty() && listed.size() >= shown_.size() &&
                          std::equal(shown_.begin(), shown_.end(), listed.begin());
        const std::size_t from = grew ? shown_.size() : 0;
        rows.reserve(listed.size() - from);
        for (std::size_t i = from; i < listed.size(); ++i)
            rows.push_back(pathRow(listed[i], list_ == SettingsList::watchList, home, services_));
        // Remembers what the view now holds, for the next comparison. It has to come after the
        // loop, which still reads listed, and after grew was worked out from the old value.
        shown_ = std::move(listed);
        if (grew) {
            view_->appendRows(std::move(rows));
            showSelection();
            return;
        }
    }
    view_->setRows(std::move(rows));
    // The selection goes last because a selected key can belong to a row that was only just added.
    showSelection();
}

// Pushes the model's selection into the view. URLs are turned into text exactly as pathRow makes
// its keys; any other spelling would leave the row unselected.
void SettingsListPage::showSelection() {
    std::set<QString> keys;
    if (list_ == SettingsList::ignoredExtensions) {
        for (const auto& e : model_.ignoreExtsSelection.get()) keys.insert(QString::fromStdString(e));
    } else {
        for (const auto& u : urlSelection(list_, model_)->get()) keys.insert(QString::fromStdString(u.absoluteString()));
    }
    view_->setSelectedKeys(keys);
}

// Joins the paths with line breaks between them and none at the end: "/a" and "/b" give two lines,
// and no paths give an empty text. A selection is a sorted set, so its paths come in URL order
// rather than in the order of the rows.
std::string SettingsListPage::copyPathsText() const {
    // The watch list copies every listed folder; the ignore pages the selection.
    std::vector<std::string> paths;
    if (list_ == SettingsList::watchList) {
        for (const auto& u : urls()) paths.push_back(u.path());
    } else if (auto* selection = urlSelection(list_, model_)) {
        for (const auto& u : selection->get()) paths.push_back(u.path());
    }
    std::string text;
    for (std::size_t i = 0; i < paths.size(); ++i) text += (i ? "\n" : "") + paths[i];
    return text;
}

// One local file among the dragged URLs is enough. The rest of a mixed drop is filtered item by
// item later, by the commands.
bool SettingsListPage::acceptsDrop(const QMimeData& data) const {
    for (const QUrl& url : data.urls())
        if (url.isLocalFile()) return true;
    return false;
}

void SettingsListPage::performDrop(const QMimeData& data) {
    std::vector<std::string> lines;
    // The raw uri-list is read so that the commands receive each line's text as it was sent. Lines
    // in this format end in CR LF and may be comments starting with "#", so each is trimmed of its
    // carriage return, and blank and comment lines are skipped.
    const QByteArray uriList = data.data(QStringLiteral("text/uri-list"));
    for (const QByteArray& line : uriList.split('\n')) {
        QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith('#')) lines.push_back(trimmed.toStdString());
    }
    SettingsListCommands::drop(list_, lines, model_.config, model_, services_);
}

void SettingsListPage::dragEnterEvent(QDragEnterEvent* event) {
    if (acceptsDrop(*event->mimeData())) event->acceptProposedAction();
}

// Applies the same test as on entry, so the answer does not change while the drag moves across the
// page.
void SettingsListPage::dragMoveEvent(QDragMoveEvent* event) {
    if (acceptsDrop(*event->mimeData())) event->acceptProposedAction();
}

// Without a local file the event is left unaccepted. Otherwise the items are only queued here, so
// the drop is acknowledged before they are stored.
void SettingsListPage::dropEvent(QDropEvent* event) {
    if (!acceptsDrop(*event->mimeData())) return;
    performDrop(*event->mimeData());
    event->acceptProposedAction();
}

// ---- WatchListTab

WatchListTab::WatchListTab(PreferenceViewModel& model, QWidget* parent, const SettingsServices& services)
    : QWidget(parent), page_(new SettingsListPage(SettingsList::watchList, model, nullptr, services)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(21, 20, 21, 12);
    // The page was created without a parent; adding it to the layout makes this tab its parent and
    // owner.
    layout->addWidget(page_);
}

// ---- IgnoreListTab

IgnoreListTab::IgnoreListTab(PreferenceViewModel& model, QWidget* parent, SettingsServices services)
    : QWidget(parent), model_(model), services_(std::move(services)), segments_(new QWidget) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(21, 20, 21, 12);
    layout->setSpacing(14);
    auto* seg = new QHBoxLayout(segments_);
    seg->setContentsMargins(0, 0, 0, 0);
    seg->setSpacing(0);
    // Being a child of segments_ is what lets choose find the group again with findChild.
    auto* group = new QButtonGroup(segments_);
    group->setExclusive(true);
    const std::pair<IgnoreListSubTab, const char*> items[] = {
        {IgnoreListSubTab::folders, "settings_ignore_list_folders_title"},
        {IgnoreListSubTab::extensions, "settings_ignore_list_extentions_title"},
        {IgnoreListSubTab::files, "settings_ignore_list_files_title"},
    };
    for (const auto& [sub, key] : items) {
        auto* b = new QPushButton(pavane::localizedQString(key));
        b->setCheckable(true);
        b->setChecked(model_.ignoreListActiveTab.get() == sub);
        // The enum value serves as the button id; the click handler casts it back and choose looks
        // the button up by it.
        group->addButton(b, static_cast<int>(sub));
        seg->addWidget(b);
    }
    // idClicked comes only from a user's click, so the setChecked call in choose does not lead
    // back here.
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { choose(static_cast<IgnoreListSubTab>(id)); });
    layout->addWidget(segments_, 0, Qt::AlignHCenter);
    // Needs the layout set above, because showPage puts the page into it.
    showPage();
}

// Switches the sub-tab, whether asked by a click or by code; choosing the current one keeps the
// page as it is. The model is set before showPage, which reads the list to show from it. After a
// click the button is already checked, so checking it matters for calls from code.
void IgnoreListTab::choose(IgnoreListSubTab sub) {
    if (model_.ignoreListActiveTab.get() == sub) return;
    model_.ignoreListActiveTab.set(sub);
    if (auto* group = segments_->findChild<QButtonGroup*>())
        if (auto* b = group->button(static_cast<int>(sub))) b->setChecked(true);
    showPage();
}

// Replaces the current page with a new one for the model's active sub-tab; on the first call there
// is none to remove. The new page starts with nothing shown and so builds all its rows, while the
// selection survives the switch because it lives in the model.
void IgnoreListTab::showPage() {
    if (page_) {
        layout()->removeWidget(page_);
        page_->hide();
        // The old page is taken out and hidden at once but deleted from the event loop, so a
        // switch made while one of its events is being handled does not destroy it mid-call.
        page_->deleteLater();
    }
    const SettingsList list = model_.ignoreListActiveTab.get() == IgnoreListSubTab::folders      ? SettingsList::ignoredDirs
                              : model_.ignoreListActiveTab.get() == IgnoreListSubTab::extensions ? SettingsList::ignoredExtensions
                                                                                                 : SettingsList::ignoredFiles;
    page_ = new SettingsListPage(list, model_, nullptr, services_);
    static_cast<QVBoxLayout*>(layout())->addWidget(page_, 1);
    // A child added to a parent that is already visible stays hidden until it is shown, which is
    // the case on every switch after the window has opened.
    page_->show();
}

}  // namespace lumbra
