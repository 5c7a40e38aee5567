#pragma once

// The settings window's own pieces (see PreferencesView.h for what it promises): the toolbar of
// tabs, the notice bar and the content that shows the active tab's page.
// Services: the window keeps the SettingsServices it is given (none: the process's) and hands them
// to each page it builds, with its own automatic-rebuild debounce when it was given none.

#include "app/base/PrefTab.h"
#include "app/settings/GeneralTab.h"
#include "app/settings/SettingsServices.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/reactive/Cancellable.h"
#include "platform/ui/Window.h"

#include <QWidget>

#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QMenuBar;
class QPushButton;
class QScrollArea;
class QToolBar;
class QVBoxLayout;

namespace lumbra {

class PreferenceViewModel;

// The page of a tab, framed as the window shows it: General, Appearance and Shortcuts `width` wide
// (500 unless the tool bar's tabs need more) with their own height; the list tabs `width` × 390.
QWidget* makeSettingsPage(PrefTab tab, PreferenceViewModel& model, const SettingsServices& services = {},
                          int width = 500);

// Shows the page of the model's active tab, built anew at each change of tab or language.
class SettingsContent : public QWidget {
public:
    SettingsContent(PreferenceViewModel& model, QWidget* parent = nullptr, SettingsServices services = {});
    QWidget* page() const { return page_; }
    void rebuild();
    // The width pages are built at; a new width builds the page anew.
    int pageWidth() const { return pageWidth_; }
    void setPageWidth(int width);

private:
    PreferenceViewModel& model_;
    SettingsServices services_;
    QVBoxLayout* layout_;
    QWidget* page_ = nullptr;
    int pageWidth_ = 500;
};

class SettingsWindow : public platform::Window {
public:
    static constexpr int defaultWidth = 500;
    static constexpr int defaultHeight = 420;

    explicit SettingsWindow(PreferenceViewModel& model, SettingsServices services = {});
    ~SettingsWindow() override;

    PreferenceViewModel& model() const { return model_; }
    QToolBar* toolbar() const { return toolbar_; }
    // The application's menus (SettingsServices::makeMenuBar); nullptr without one.
    QMenuBar* menuBar() const { return menuBar_; }
    SettingsContent* content() const { return content_; }
    // The page's scroll area: the whole page is in it, in view or scrolled to where the window is
    // smaller than the page (a small screen, a large scale factor).
    QScrollArea* pageArea() const { return pageArea_; }
    // The row of tabs' scroll area, which scrolls across only when the window is narrower than it.
    QScrollArea* tabsArea() const { return tabsArea_; }
    QWidget* noticeBar() const { return notice_; }
    QString selectedItemIdentifier() const;
    // The size the page area takes after a fit.
    QSize pageAreaSize() const;

    // The window as large as the page and the tool bar ask, bounded by its screen's available area
    // (the page and the row of tabs scroll in what is left), its top edge kept where the screen
    // allows.
    void fitToContent();
    void tabChanged(PrefTab tab);
    void retitle();
    // The page width: 500, or wider when the tool bar needs more to show every tab on itself
    // (long tab titles, large fonts), so that no tab is put behind the bar's extension button.
    int pageWidthForToolbar() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QAction* makeItem(const std::string& identifier);
    void showNotice();
    // Logs every text of the page shown that is cut short and every tab not on the bar, or that
    // all is whole: what a person reads in the language and fonts of this desktop.
    void logShownText();

    PreferenceViewModel& model_;
    // Declared before the services that point to it.
    AutoRebuildDebounce rebuildDebounce_;
    SettingsServices services_;
    QMenuBar* menuBar_ = nullptr;
    QToolBar* toolbar_;
    // The row of tabs, which scrolls across when the window is narrower than every tab on it.
    QScrollArea* tabsArea_;
    QActionGroup* group_;
    QWidget* notice_;
    QLabel* noticeText_;
    QPushButton* reveal_;
    SettingsContent* content_;
    QScrollArea* pageArea_;
    // Whether the check of the shown texts waits for the window to have the size the last fit
    // asked of the window system.
    bool textCheckPending_ = false;
    platform::NotificationCenter::ObserverToken languageObserver_;
    std::vector<platform::AnyCancellable> watch_;
};

}  // namespace lumbra
