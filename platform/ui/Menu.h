#pragma once

// Menus over QMenu and QAction.
//
// A Menu is a QMenu with item-level helpers; a MenuItem is a light handle on one of its QActions
// (copyable; it goes invalid when the action is deleted). Titles are shown as given: the caller
// localises them. Symbols are names from SymbolIcons, drawn in the menu's text colour.
//
//   Menu menu;
//   menu.addItem(tr("Settings…"), [] { openSettings(); }, "gearshape", {",", KeyModifier::command});
//   menu.addSeparatorItem();
//   menu.addItem(tr("Quit"), [] { Application::shared().terminate(); }, "power", {"q"});

#include "platform_ui_export.h"
#include "platform/ui/KeyEquivalent.h"

#include <QMenu>
#include <QPointer>

#include <functional>
#include <vector>

namespace platform {

class Menu;

class PLATFORM_UI_EXPORT MenuItem {
public:
    MenuItem() = default;
    explicit MenuItem(QAction* action) : action_(action) {}

    QAction* action() const { return action_; }
    bool isValid() const { return !action_.isNull(); }
    bool isSeparator() const;

    QString title() const;
    MenuItem& setTitle(const QString& title);
    // Empty name: no image.
    MenuItem& setSymbol(const QString& symbolName);
    QString symbol() const;
    MenuItem& setIcon(const QIcon& icon);
    MenuItem& setKeyEquivalent(const KeyEquivalent& key);
    MenuItem& setEnabled(bool enabled);
    bool isEnabled() const;
    // Checking makes the item checkable.
    MenuItem& setChecked(bool checked);
    bool isChecked() const;
    MenuItem& setHidden(bool hidden);
    bool isHidden() const;
    MenuItem& setToolTip(const QString& toolTip);
    // Replaces the callback run when the item is chosen.
    MenuItem& setAction(std::function<void()> action);
    // The submenu this item opens, or nullptr.
    Menu* submenu() const;

    bool operator==(const MenuItem& other) const { return action_ == other.action_; }

private:
    QPointer<QAction> action_;
};

class PLATFORM_UI_EXPORT Menu : public QMenu {
    Q_OBJECT
public:
    explicit Menu(const QString& title = {}, QWidget* parent = nullptr);
    ~Menu() override;

    MenuItem addItem(const QString& title, std::function<void()> action = {}, const QString& symbol = {},
                     const KeyEquivalent& key = {});
    MenuItem addSeparatorItem();
    // A submenu owned by this menu; its item is submenu->menuAction().
    Menu* addSubmenu(const QString& title, const QString& symbol = {});

    std::vector<MenuItem> items() const;
    int numberOfItems() const { return static_cast<int>(actions().size()); }
    MenuItem item(int index) const;
    // Removes the item (and deletes its action unless another menu shares it; a submenu owned by
    // this menu is deleted with its item).
    void removeItem(const MenuItem& item);
    void removeAllItems();

    // Opens the menu at a global position and returns when it closes; gives the chosen item,
    // invalid when the menu was dismissed.
    MenuItem popUp(const QPoint& globalPosition);

    // While on, the symbols of items given one are drawn when the menu is about to show rather
    // than when the symbol is set: a menu made at start-up that may never open then draws nothing
    // (nor loads the symbol font). Turning it off draws what is waiting.
    void setDrawsSymbolsOnShow(bool onShow);
    bool drawsSymbolsOnShow() const { return symbolsOnShow_; }

private:
    void drawWaitingSymbols();

    bool symbolsOnShow_ = false;
    bool showHooked_ = false;
};

}  // namespace platform
