/*
 * Builds the settings window, a row of tab items over a notice bar and a scrolling page, and fits
 * its size to what it shows. The model's active tab leads: checking an item sets it, and the
 * observer of it then updates the title, the checked item and the page. Pages are thrown away and
 * made anew on a change of tab, language or page width. The fitting that follows a tab or language
 * change waits for a later turn of the main queue, and the text check after it may wait for a
 * resize. Such deferred work holds a weak pointer, since the window can go first.
 */
#include "app/settings/SettingsWindow.h"

#include "app/settings/AppearanceTab.h"
#include "app/settings/GeneralTab.h"
#include "app/settings/PreferenceViewModel.h"
#include "app/settings/SettingsListPage.h"
#include "app/base/SettingsNotice.h"
#include "app/settings/ShortcutsTab.h"
#include "app/uicommon/ShownText.h"
#include "app/uicommon/WndKind.h"
#include "app/uicommon/DesktopRefusal.h"

#include "Divodizara/core/Logger.h"
#include "Pavane/foundation/Localization.h"
#include "platform/core/URL.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/files/Workspace.h"
#include "platform/ui/SymbolIcons.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace lumbra {

namespace {

QString windowTitleFor(PrefTab tab) {
    return QStringLiteral("Lumbra ") + pavane::localizedQString(titleKey(tab));
}

// A toolbar spacer that centres the items.
QWidget* expander() {
    auto* w = new QWidget;
    w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return w;
}

void frameScrollArea(QScrollArea* area, QWidget* inside, bool resizable) {
    area->setFrameShape(QFrame::NoFrame);
    // The keys stay the page's: Tab to a control scrolls it into view.
    area->setFocusPolicy(Qt::NoFocus);
    // With `resizable` the area stretches the widget to its own width, as the row of tabs needs to
    // stay centred; without it the widget keeps the size set on it, as the page does.
    area->setWidgetResizable(resizable);
    area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    area->setWidget(inside);
}

// The row of tabs, as high as the tool bar (and the scroll bar under it while the window is
// narrower than the row), following the bar's height as its texts or fonts change.
class TabsArea : public QScrollArea {
public:
    explicit TabsArea(QToolBar* bar) {
        frameScrollArea(this, bar, true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Ignoring the width, together with the hint of 0, lets the window become narrower than
        // the tabs; they then scroll instead of holding the window open.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {0, rowHeight()}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // QScrollArea already filters its widget's events, so no filter is installed here. A
        // LayoutRequest reaches the bar when its items change size; the base class handles it
        // first, then the layout around this area is told to ask for its height again.
        const bool changed = watched == widget() && event->type() == QEvent::LayoutRequest;
        const bool result = QScrollArea::eventFilter(watched, event);
        if (changed) updateGeometry();
        return result;
    }
    void resizeEvent(QResizeEvent* event) override {
        // Asking for a new height only when the present one is wrong keeps the resize that follows
        // from starting another round.
        QScrollArea::resizeEvent(event);
        // The scroll bar comes and goes with the width.
        if (height() != rowHeight()) updateGeometry();
    }

private:
    int rowHeight() const {
        const QWidget* bar = widget();
        if (!bar) return 0;
        // fitToContent sets the bar's minimum width to that of all its tabs. With a minimum of
        // 820, a bar 56 high and a scroll bar of 14, an area 780 wide is 70 high, and one of 820
        // or more is 56.
        const bool across = width() < bar->minimumWidth();
        return bar->sizeHint().height() + (across ? horizontalScrollBar()->sizeHint().height() : 0);
    }
};

}  // namespace

// ---- Pages

QWidget* makeSettingsPage(PrefTab tab, PreferenceViewModel& model, const SettingsServices& services, int width) {
    QWidget* page = nullptr;
    bool listPage = false;
    switch (tab) {
        case PrefTab::viewTab:
        case PrefTab::supportTab: page = new GeneralTab(model.config, services); break;
        case PrefTab::appearanceTab: page = new AppearanceTab(model.config, services); break;
        case PrefTab::shortcutsTab: page = new ShortcutsTab(model, nullptr, services); break;
        case PrefTab::ignoreListTab:
            page = new IgnoreListTab(model, nullptr, services);
            listPage = true;
            break;
        case PrefTab::watchListTab:
            page = new WatchListTab(model, nullptr, services);
            listPage = true;
            break;
    }
    // List pages get a fixed height, as their lists scroll by themselves. The others fix only
    // their width, and fitToContent works out the height.
    if (listPage) page->setFixedSize(width, 390);
    else page->setFixedWidth(width);
    return page;
}

// ---- SettingsContent

SettingsContent::SettingsContent(PreferenceViewModel& model, QWidget* parent, SettingsServices services)
    : QWidget(parent), model_(model), services_(std::move(services)), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    rebuild();
}

void SettingsContent::rebuild() {
    if (page_) {
        layout_->removeWidget(page_);
        page_->hide();
        // Deleted later, not at once, because the rebuild may stem from a signal of a widget on
        // the old page, which must outlive its handler. Until then the page is hidden and out of
        // the layout, so it takes no room beside the new one.
        page_->deleteLater();
    }
    page_ = makeSettingsPage(model_.activeTab.get(), model_, services_, pageWidth_);
    layout_->addWidget(page_, 0, Qt::AlignLeft | Qt::AlignTop);
    page_->show();
}

void SettingsContent::setPageWidth(int width) {
    // A page gets its width when it is made, so a new width costs a rebuild; the same width keeps
    // the page and whatever state it holds.
    if (width == pageWidth_) return;
    pageWidth_ = width;
    rebuild();
}

// ---- SettingsWindow

SettingsWindow::SettingsWindow(PreferenceViewModel& model, SettingsServices services)
    : platform::Window(QSize(defaultWidth, defaultHeight), platform::WindowStyle::titled | platform::WindowStyle::closable),
      model_(model),
      services_(std::move(services)),
      toolbar_(new QToolBar),
      group_(new QActionGroup(this)),
      notice_(new QWidget),
      noticeText_(new QLabel),
      reveal_(new QPushButton) {
    // Must come before the content gets its copy of services_: a pointer filled in later would not
    // reach the pages.
    if (!services_.rebuildDebounce) services_.rebuildDebounce = &rebuildDebounce_;
    setBoundedByScreen(true);
    setTitle(windowTitleFor(model_.activeTab.get()));
    setKind(*this, WndKind::preferences);
    setLevel(platform::WindowLevel::floating);
    setHidesOnDeactivate(false);

    toolbar_->setObjectName(QStringLiteral("LBSettingsToolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(22, 22));
    // Checking one item unchecks the one before, so selectedItemIdentifier has a single item to
    // answer with.
    group_->setExclusive(true);
    toolbar_->addWidget(expander());
    for (const auto& identifier : settingsTabItemIdentifiers()) toolbar_->addAction(makeItem(identifier));
    toolbar_->addWidget(expander());

    auto* noticeLayout = new QHBoxLayout(notice_);
    noticeLayout->setContentsMargins(12, 6, 12, 6);
    noticeText_->setWordWrap(true);
    noticeLayout->addWidget(noticeText_, 1);
    noticeLayout->addWidget(reveal_);
    notice_->setObjectName(QStringLiteral("settingsNotice"));
    notice_->setStyleSheet(QStringLiteral("QWidget#settingsNotice { background: rgba(255, 180, 0, 0.18); }"));
    connect(reveal_, &QPushButton::clicked, this, [this] {
        auto n = services_.noticeRef().notice.get();
        // Read at the click, because the notice may have changed or gone since the button was
        // shown.
        if (!n || !n->keptCopy) return;
        const auto kept = platform::URL::fileURLWithPath(*n->keptCopy);
        (void)tellIfRefused(services_.workspaceRef().activateFileViewerSelecting({kept}), DesktopRequest::reveal, kept, this);
    });

    content_ = new SettingsContent(model_, nullptr, services_);
    // Only now that the items are on the bar does its size hint cover the tabs, and the page width
    // depends on that hint.
    content_->setPageWidth(pageWidthForToolbar());
    pageArea_ = new QScrollArea;
    frameScrollArea(pageArea_, content_, false);
    // The tabs stretch across a wider window (the spacers centre them) and scroll across a
    // narrower one; they never go behind the bar's extension button.
    tabsArea_ = new TabsArea(toolbar_);
    auto* root = new QWidget;
    auto* rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);
    // Without a menu bar menuBar_ stays null, and fitToContent then counts no height for it.
    if ((menuBar_ = services_.makeMenuBar())) rootLayout->setMenuBar(menuBar_);
    rootLayout->addWidget(tabsArea_);
    rootLayout->addWidget(notice_);
    rootLayout->addWidget(pageArea_, 1);
    setContentView(root);
    // Shows what was reported before this window was made, and hides the bar if nothing was.
    showNotice();
    watch_.push_back(services_.noticeRef().notice.publisher().sink([this](const auto&) {
        // The publisher announces before storing: show on the next turn.
        QPointer<SettingsWindow> self(this);
        platform::DispatchQueue::main()->async([self] {
            if (self) self->showNotice();
        });
    }));

    QPointer<SettingsWindow> weak(this);
    languageObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        "lbLanguageDidChange", platform::DispatchQueue::main(), [weak](const platform::Notification&) {
            if (!weak) return;
            weak->retitle();
            // Measured after retitle(), since the new titles set the bar's width and that sets the
            // page's. If the width changed, setPageWidth rebuilds the page itself; otherwise
            // rebuild() is called so that the page is made with the new language's texts. Doing
            // both would build it twice.
            const int width = weak->pageWidthForToolbar();
            if (width != weak->content_->pageWidth()) weak->content_->setPageWidth(width);
            else weak->content_->rebuild();
            weak->showNotice();
            platform::DispatchQueue::main()->async([weak] {
                if (weak) weak->fitToContent();
            });
        });
    // The first value is dropped because the constructor has already shown that tab, and setting
    // the same tab again is filtered out so that it does not discard the page. Delivery through
    // the main queue lets the model store the new tab first, which the rebuild reads back from it.
    watch_.push_back(model_.activeTab.publisher().removeDuplicates().dropFirst().receiveOn(platform::DispatchQueue::main()).sink(
        [weak](PrefTab tab) {
            if (weak) weak->tabChanged(tab);
        }));
}

SettingsWindow::~SettingsWindow() = default;

QAction* SettingsWindow::makeItem(const std::string& identifier) {
    auto tab = prefTabForToolbarItem(identifier);
    if (!tab) return nullptr;
    auto* item = new QAction(pavane::localizedQString(titleKey(*tab)), group_);
    // The identifier doubles as the object name, by which tabChanged and retitle find the item and
    // selectedItemIdentifier reports it.
    item->setObjectName(QString::fromStdString(identifier));
    item->setCheckable(true);
    item->setIcon(platform::SymbolIcons::icon(QString::fromStdString(toolbarSymbol(*tab)),
                                              palette().color(QPalette::WindowText), 22));
    // Done before the handler is connected, so making an item does not touch the active tab.
    item->setChecked(toolbarItemIdentifier(model_.activeTab.get()) == identifier);
    // Checked by a click, a key or an assistive technology's toggle (which checks the button
    // without triggering its action): the item's tab becomes the active one.
    connect(item, &QAction::toggled, this, [this, tab = *tab, identifier](bool checked) {
        // A switch toggles two items, and only the newly checked one counts. The comparison breaks
        // the circle when tabChanged checks the item of a tab that the model already holds.
        if (checked && toolbarItemIdentifier(model_.activeTab.get()) != identifier) model_.activeTab.set(tab);
    });
    return item;
}

QString SettingsWindow::selectedItemIdentifier() const {
    QAction* checked = group_->checkedAction();
    return checked ? checked->objectName() : QString();
}

QSize SettingsWindow::pageAreaSize() const { return content_->size(); }

int SettingsWindow::pageWidthForToolbar() const {
    return std::max<int>(defaultWidth, toolbar_->sizeHint().width());
}

void SettingsWindow::fitToContent() {
    QWidget* page = content_->page();
    if (!page) return;
    // The sizes asked below are those of the laid-out bar and page: a tab's text in a script the
    // font falls back for, or a new font, changes them after the widgets were made.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QSize fitting = page->sizeHint();
    if (page->hasHeightForWidth()) fitting.setHeight(page->heightForWidth(fitting.width()));
    // Equal minimum and maximum mean a side that makeSettingsPage has fixed, and that size wins
    // over the page's hint. A list page thus ends up at its fixed size on both sides.
    if (page->minimumWidth() == page->maximumWidth()) fitting.setWidth(page->minimumWidth());
    if (page->minimumHeight() == page->maximumHeight()) fitting.setHeight(page->minimumHeight());
    // Never narrower than the tool bar with every tab on it.
    const QSize tabs = toolbar_->sizeHint();
    // A hint of 50 or less is taken as no usable size and gives way to the default. A page of 700
    // under tabs that need 820 becomes 820 wide, given a smaller default.
    const int width = std::max(fitting.width() > 50 ? fitting.width() : defaultWidth, pageWidthForToolbar());
    const int height = fitting.height() > 50 ? fitting.height() : defaultHeight;
    content_->setFixedSize(width, height);
    // This is the width TabsArea compares with its own to tell whether the row needs a scroll bar.
    toolbar_->setMinimumWidth(tabs.width());
    const QRect before = frame();
    // The window the page asks for, which the screen may bound; a window narrower than the row of
    // tabs gives the row its scroll bar under it.
    const auto ask = [&](bool tabsScroll) {
        const int tabsHeight = tabs.height() + (tabsScroll ? tabsArea_->horizontalScrollBar()->sizeHint().height() : 0);
        // All that stands above the page. A menu bar of 24 and tabs of 56 make 80, so a page of
        // 390 asks for 470, or 484 with a scroll bar of 14; the notice adds its height only while
        // it is shown.
        const int chrome = (menuBar_ ? menuBar_->sizeHint().height() : 0) + tabsHeight +
                           (notice_->isVisible() ? notice_->sizeHint().height() : 0);
        setContentSize(QSize(width, height + chrome));
    };
    ask(false);
    // The minimum width tells what was granted, while width() may still be the old size until the
    // window system has resized the window. Tabs of 820 in a window held to 780 make it ask again,
    // with room for the scroll bar.
    if (minimumWidth() < tabs.width()) ask(true);
    tabsArea_->updateGeometry();
    // updateGeometry only posts a request; it is delivered now so that scrolling to the chosen tab
    // below works with the new layout.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // A row of tabs wider than the window shows the chosen one.
    if (QAction* chosen = group_->checkedAction())
        if (QWidget* tab = toolbar_->widgetForAction(chosen)) tabsArea_->ensureWidgetVisible(tab, 0, 0);
    // The top edge stays where it was; the window grows or shrinks downwards, as far as the
    // screen's available area lets it.
    if (isVisible()) {
        setFrameOrigin(QPoint(before.x(), before.y()));
        keepOnScreen();
    }
    QPointer<SettingsWindow> weak(this);
    platform::DispatchQueue::main()->async([weak] {
        if (weak) weak->logShownText();
    });
}

void SettingsWindow::logShownText() {
    if (!isVisible()) return;
    // Until the window system has given the window the fitted size, the page is laid out in the
    // size before: the check waits for the resize.
    if (size() != minimumSize()) {
        // resizeEvent sees this flag and calls again once the size is the fitted one.
        textCheckPending_ = true;
        return;
    }
    textCheckPending_ = false;
    // What the person sees: the layout settled in the window's size.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const std::string page = toolbarItemIdentifier(model_.activeTab.get());
    std::vector<std::string> faults;
    for (const std::string& cut : textsCutShort(this)) faults.push_back("text cut short: " + cut);
    for (const std::string& tab : toolbarItemsOutOfReach(toolbar_)) faults.push_back("tab out of reach: " + tab);
    for (const std::string& fault : faults) divodizara::BasicLogger::log("Settings", page + " " + fault);
    if (faults.empty())
        divodizara::BasicLogger::log("Settings", page + " " + std::to_string(width()) + "x" + std::to_string(height()) +
                                                     ": every text whole, every tab on the bar");
}

void SettingsWindow::tabChanged(PrefTab tab) {
    setTitle(windowTitleFor(tab));
    const QString id = QString::fromStdString(toolbarItemIdentifier(tab));
    // Needed when the tab was changed from elsewhere than the bar; after a click the item is
    // already checked and this changes nothing.
    for (QAction* item : group_->actions())
        if (item->objectName() == id) item->setChecked(true);
    content_->rebuild();
    QPointer<SettingsWindow> weak(this);
    platform::DispatchQueue::main()->async([weak] {
        if (weak) weak->fitToContent();
    });
}

void SettingsWindow::retitle() {
    setTitle(windowTitleFor(model_.activeTab.get()));
    // Remembered before the swap, because taking the checked item out of the group leaves the
    // group without a checked one. The last loop puts the check back by name.
    const QString selected = selectedItemIdentifier();
    const auto& ids = settingsTabItemIdentifiers();
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        const QString id = QString::fromStdString(*it);
        // Taken anew for each identifier, so the neighbour found below is an action now on the
        // bar, not one replaced in an earlier round. For the last tab that neighbour is the
        // closing spacer, which keeps the tabs between the two spacers.
        const auto items = toolbar_->actions();
        for (int i = 0; i < items.size(); ++i) {
            if (items[i]->objectName() != id) continue;
            QAction* old = items[i];
            QAction* before = i + 1 < items.size() ? items[i + 1] : nullptr;
            toolbar_->removeAction(old);
            group_->removeAction(old);
            old->deleteLater();
            QAction* fresh = makeItem(*it);
            if (before) toolbar_->insertAction(before, fresh);
            else toolbar_->addAction(fresh);
            break;
        }
    }
    for (QAction* item : group_->actions()) item->setChecked(item->objectName() == selected);
}

void SettingsWindow::showNotice() {
    auto n = services_.noticeRef().notice.get();
    notice_->setVisible(n.has_value());
    if (!n) return;
    noticeText_->setText(QString::fromStdString(n->text));
    // The button gets its text only here, so the language observer's call of showNotice is also
    // what translates it.
    reveal_->setText(pavane::localizedQString("settings_notice_reveal"));
    // The same condition as in the click handler: without a kept copy there is nothing to reveal.
    reveal_->setVisible(n->keptCopy.has_value());
}

void SettingsWindow::resizeEvent(QResizeEvent* event) {
    platform::Window::resizeEvent(event);
    // Sizes passed through on the way to the fitted one are ignored, and so is a resize with no
    // check waiting.
    if (!textCheckPending_ || size() != minimumSize()) return;
    QPointer<SettingsWindow> weak(this);
    platform::DispatchQueue::main()->async([weak] {
        if (weak) weak->logShownText();
    });
}

void SettingsWindow::hideEvent(QHideEvent* event) {
    // Ends the edit mode with the window out of sight; otherwise the model would keep it on after
    // the page that shows it is gone from view.
    model_.mainWndHKEditMode.set(false);
    platform::Window::hideEvent(event);
}

void SettingsWindow::changeEvent(QEvent* event) {
    // The event comes for gaining and for losing activation alike; only the loss ends the edit
    // mode.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) model_.mainWndHKEditMode.set(false);
    platform::Window::changeEvent(event);
}

}  // namespace lumbra
