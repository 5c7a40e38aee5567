/*
 * Wraps QMenu and QAction: Menu makes the actions and hands out MenuItem handles, whose setters
 * return the handle for chaining and do nothing once the action is gone. What an item needs beyond
 * QAction stays with the action, the symbol's name as a dynamic property and the callback in a
 * child object, so handles on the same action agree. A symbol becomes an icon when it is set or,
 * in a menu that draws on show, just before the menu opens.
 */
#include "platform/ui/Menu.h"

#include "platform/ui/SymbolIcons.h"

#include <utility>

namespace platform {

namespace {

const char* kSymbolProperty = "lumbraSymbol";

// Holds an item's callback; a child of its action, so it goes with it.
class ActionCallback : public QObject {
public:
    explicit ActionCallback(QAction* action) : QObject(action) {
        connect(action, &QAction::triggered, this, [this] {
            if (callback) {
                auto run = callback;  // the callback may replace itself
                run();
            }
        });
    }
    std::function<void()> callback;
};

// Reuses the action's one holder, so replacing a callback never adds a second connection to
// triggered.
ActionCallback* callbackOf(QAction* action) {
    if (auto* existing = action->findChild<ActionCallback*>(QString(), Qt::FindDirectChildrenOnly)) return existing;
    return new ActionCallback(action);
}

QIcon menuSymbolIcon(const QString& name, const QWidget* menu) {
    const QPalette palette = menu ? menu->palette() : QPalette();
    return SymbolIcons::icon(name, palette.color(QPalette::Active, QPalette::WindowText), 16,
                             palette.color(QPalette::Active, QPalette::HighlightedText));
}

// The first widget the action was added to, or null while it is in none.
QWidget* ownerWidget(QAction* action) {
    const auto objects = action->associatedObjects();
    for (QObject* o : objects)
        if (auto* w = qobject_cast<QWidget*>(o)) return w;
    return nullptr;
}

}  // namespace

bool MenuItem::isSeparator() const { return action_ && action_->isSeparator(); }

QString MenuItem::title() const { return action_ ? action_->text() : QString(); }

MenuItem& MenuItem::setTitle(const QString& title) {
    if (action_) action_->setText(title);
    return *this;
}

MenuItem& MenuItem::setSymbol(const QString& symbolName) {
    if (!action_) return *this;
    // The name is stored even when nothing is drawn yet: drawWaitingSymbols() finds its work by
    // it.
    action_->setProperty(kSymbolProperty, symbolName);
    QWidget* owner = ownerWidget(action_);
    auto* menu = qobject_cast<Menu*>(owner);
    const bool later = menu && menu->drawsSymbolsOnShow();
    // The null icon also marks the item as waiting. drawWaitingSymbols() skips actions that have
    // an icon, so without this a changed symbol would keep its old picture.
    action_->setIcon(symbolName.isEmpty() || later ? QIcon() : menuSymbolIcon(symbolName, owner));
    return *this;
}

QString MenuItem::symbol() const { return action_ ? action_->property(kSymbolProperty).toString() : QString(); }

MenuItem& MenuItem::setIcon(const QIcon& icon) {
    if (action_) {
        // Forgets the symbol, or a null icon given here would be taken for one waiting to be
        // drawn.
        action_->setProperty(kSymbolProperty, QVariant());
        action_->setIcon(icon);
    }
    return *this;
}

MenuItem& MenuItem::setKeyEquivalent(const KeyEquivalent& key) {
    if (!action_) return *this;
    // Live only where the menu was added to a widget (a menu bar) whose window is active: Qt matches
    // a menu item's shortcut through the widget its menu was added to, and while any menu is open
    // the menu is the active window. A context menu's key equivalent is shown, never takes its key.
    action_->setShortcut(key.toKeySequence());
    // Menus opened from the tray are context menus; show their shortcuts there too.
    action_->setShortcutVisibleInContextMenu(true);
    return *this;
}

MenuItem& MenuItem::setEnabled(bool enabled) {
    if (action_) action_->setEnabled(enabled);
    return *this;
}

bool MenuItem::isEnabled() const { return action_ && action_->isEnabled(); }

MenuItem& MenuItem::setChecked(bool checked) {
    if (!action_) return *this;
    // Must come first, since QAction ignores setChecked() while it is not checkable. Unchecking
    // leaves the item checkable too.
    action_->setCheckable(true);
    action_->setChecked(checked);
    return *this;
}

bool MenuItem::isChecked() const { return action_ && action_->isChecked(); }

MenuItem& MenuItem::setHidden(bool hidden) {
    if (action_) action_->setVisible(!hidden);
    return *this;
}

bool MenuItem::isHidden() const { return action_ && !action_->isVisible(); }

MenuItem& MenuItem::setToolTip(const QString& toolTip) {
    if (action_) action_->setToolTip(toolTip);
    return *this;
}

MenuItem& MenuItem::setAction(std::function<void()> action) {
    if (action_) callbackOf(action_)->callback = std::move(action);
    return *this;
}

// Also null when the action opens a plain QMenu that is not a Menu.
Menu* MenuItem::submenu() const { return action_ ? qobject_cast<Menu*>(action_->menu()) : nullptr; }

Menu::Menu(const QString& title, QWidget* parent) : QMenu(title, parent) {
    setToolTipsVisible(true);
}

Menu::~Menu() = default;

void Menu::setDrawsSymbolsOnShow(bool onShow) {
    symbolsOnShow_ = onShow;
    if (!onShow) {
        drawWaitingSymbols();
        return;
    }
    // The exchange yields the old flag, so switching the mode on, off and on again still connects
    // once.
    if (!std::exchange(showHooked_, true)) connect(this, &QMenu::aboutToShow, this, &Menu::drawWaitingSymbols);
}

void Menu::drawWaitingSymbols() {
    for (QAction* action : actions()) {
        const QString symbol = action->property(kSymbolProperty).toString();
        if (!symbol.isEmpty() && action->icon().isNull()) action->setIcon(menuSymbolIcon(symbol, this));
    }
}

MenuItem Menu::addItem(const QString& title, std::function<void()> action, const QString& symbol,
                       const KeyEquivalent& key) {
    auto* qaction = new QAction(title, this);
    // Comes before the symbol is set: setSymbol() finds the menu through the action's widgets, for
    // its palette and its draw-on-show mode.
    addAction(qaction);
    MenuItem item(qaction);
    if (!symbol.isEmpty()) item.setSymbol(symbol);
    if (!key.isEmpty()) item.setKeyEquivalent(key);
    if (action) item.setAction(std::move(action));
    return item;
}

MenuItem Menu::addSeparatorItem() { return MenuItem(addSeparator()); }

Menu* Menu::addSubmenu(const QString& title, const QString& symbol) {
    auto* submenu = new Menu(title, this);
    addMenu(submenu);
    // The submenu's action now sits in this menu, so this menu's colours and mode apply, not the
    // submenu's.
    if (!symbol.isEmpty()) MenuItem(submenu->menuAction()).setSymbol(symbol);
    return submenu;
}

std::vector<MenuItem> Menu::items() const {
    std::vector<MenuItem> result;
    for (QAction* a : actions()) result.emplace_back(a);
    return result;
}

MenuItem Menu::item(int index) const {
    const auto all = actions();
    // An index out of range, such as 3 in a menu of three items, gives an invalid handle.
    if (index < 0 || index >= all.size()) return {};
    return MenuItem(all.at(index));
}

void Menu::removeItem(const MenuItem& item) {
    QAction* action = item.action();
    if (!action) return;
    removeAction(action);
    if (QMenu* sub = action->menu(); sub && sub->parent() == this) {
        delete sub;  // deletes its menuAction too
        return;
    }
    // Checked after removeAction(), so this menu no longer counts among the users. An action owned
    // elsewhere, or still shown in another widget, is only taken out.
    if (action->parent() == this && action->associatedObjects().isEmpty()) delete action;
}

void Menu::removeAllItems() {
    // items() is a separate list, so deleting actions on the way does not disturb the loop.
    for (const MenuItem& item : items()) removeItem(item);
}

MenuItem Menu::popUp(const QPoint& globalPosition) { return MenuItem(exec(globalPosition)); }

}  // namespace platform
