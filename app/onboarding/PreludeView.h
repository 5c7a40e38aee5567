#pragma once

// The onboarding card: three pages on one 880 × 544 card, welcome → folder access → settings.
//
//   welcome   primary → access
//   access    primary, access missing, batch not run yet → asks for every listed folder in one
//             batch and stays (the button then reads "continue", skip is gone);
//             primary otherwise, or skip → (access still missing: accessPromptSuppressed) the
//             recents watcher is created and refreshed → settings
//   settings  primary (disabled while the shortcut field records) → launch at login applied as
//             chosen → finished
//   back (Escape; not on the first page) ends a recording, then goes one page back; the close
//   button finishes from any page at once.
//
// A page change slides the new page in (forward from the trailing edge, back from the leading
// edge) on a spring, or cross-fades over 0.22 s when the desktop asks for reduced motion, and
// 0.45 s later announces the new page's title to screen readers. The card's state starts fresh
// with every card (a language change builds a new one).
//
// finish() stores the onboarding as passed, then runs the step it was handed (the shell closes the
// window and shows the main window). Launch at login is written only there, from the switch's
// intent: a failure is logged under "LoginItem" and reported to the main window's error banner,
// and the onboarding still finishes.
//
// Each time a page has settled on the shown card, and each time a row of the folder-access page
// changes what it shows, the card checks its texts (app/uicommon/ShownText.h) on the next turn and
// logs under "Onboarding" either "lumbra.onboarding.page.<welcome|access|settings> <rows>: every
// text whole", the access page's rows (AccessScreenView::rowStates) joined by commas in place of
// <rows> ("-" on the other pages), or one "... text cut short: <what>" line per text cut.
//
// What the view reaches outside itself comes through Services (tests give their own); the shell's
// defaults use the shared folder-access model, recents model, login item and announcer. Main
// thread only.

#include "app/mainwindow/PanelCardView.h"

#include "platform/core/Result.h"
#include "platform/reactive/CancellableBag.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <memory>
#include <string>

class QVariantAnimation;

namespace basalt {
class SignalsService;
}

namespace platform {
class Appearance;
class Error;
}

namespace pavane {
class DragWndView;
}

namespace lumbra {

class AccessViewModel;
class Config;
class HotKeyFieldViewModel;
class PreludeActionRow;
class PreludeCardBackground;
class RecentsModel;
class ThemeViewModel;

class PreludeView : public PanelCardView {
    Q_OBJECT
public:
    struct Services {
        std::function<bool()> diskAccess;
        // Publishes every change of diskAccess to the callback (may be empty).
        std::function<void(std::function<void(bool)>, platform::CancellableBag&)> observeDiskAccess;
        // Asks for the listed folders (the entitlement row, then the picker rows); returns when done.
        std::function<void()> requestAccessBatch;
        // Creates the recents model (with its watcher) when needed and refreshes the watcher.
        std::function<void()> refreshRecents;
        std::function<platform::Result<void>()> registerLoginItem;
        std::function<platform::Result<void>()> unregisterLoginItem;
        // Speaks a text to screen readers.
        std::function<void(const std::string&)> announce;
        // Reports a failure to the main window's error banner.
        std::function<void(const platform::Error&)> pushError;
        // The folder-access page.
        std::function<QWidget*()> makeAccessPage;
        // The desktop asks for reduced motion.
        std::function<bool()> reduceMotion;
        // The colour theme the card follows; none: ThemeViewModel::shared().
        ThemeViewModel* theme = nullptr;
    };
    // What the shell's services work on; a null peer means the process's.
    struct Peers {
        // The recents model, made on its first call; none: RecentsModel::shared().
        std::function<RecentsModel&()> recentsModel;
        AccessViewModel* access = nullptr;           // none: AccessViewModel::shared()
        basalt::SignalsService* signals = nullptr;   // none: basalt::Basalt::signals()
        platform::Appearance* appearance = nullptr;  // none: platform::Appearance::shared()
    };
    // The shell's services over the given peers (none: the process's).
    static Services defaultServices();
    static Services defaultServices(Peers peers);

    static constexpr int pageCount = 3;
    static constexpr int cardWidth = 880;
    static constexpr int cardHeight = 544;
    static constexpr double announceDelay = 0.45;

    // `finished` runs when the onboarding ends, after it is stored as passed.
    PreludeView(Config& config, std::function<void()> finished, QWidget* parent = nullptr);
    PreludeView(Config& config, std::function<void()> finished, Services services, QWidget* parent = nullptr);
    ~PreludeView() override;

    void goTo(int page);
    void announcePageTitle();
    void primaryAction();
    void skipAccess();
    void back();
    void applyLaunchAtLogin();
    // Ends the onboarding: stores it as passed in the config and runs the step it was handed.
    void finish();

    QString primaryTitle() const;
    bool isPrimaryEnabled() const;
    bool isSkipShown() const;
    // The page's title key ("prelude_welcome_main_title", ...).
    static const char* titleKey(int page);

    int pageIndex() const { return pageIndex_; }
    bool goingForward() const { return goingForward_; }
    bool launchAtLoginIntent() const { return launchAtLoginIntent_; }
    void setLaunchAtLoginIntent(bool on) { launchAtLoginIntent_ = on; }
    bool accessBatchAnswered() const { return accessBatchAnswered_; }
    HotKeyFieldViewModel& hotkeyModel() { return *hotkeyModel_; }
    QWidget* currentPage() const { return page_; }
    PreludeActionRow* actionRow() const { return actionRow_; }
    QWidget* closeButton() const { return closeButton_; }
    bool isTransitioning() const;
    const PreludeCardBackground& cardBackground() const { return *card_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makePage(int index);
    void showPage(int index, bool animated);
    void layOutPages(double progress);
    // `recording`: the shortcut field's edit mode when it is being changed, else read.
    void refreshActionRow(std::optional<bool> recording = std::nullopt);
    void refreshRecentsWatcher();
    // Checks the shown page's texts on the next turn and logs what it found.
    void checkShownTextSoon();
    void logShownText();

    Config& config_;
    std::function<void()> finished_;
    Services services_;
    std::unique_ptr<HotKeyFieldViewModel> hotkeyModel_;
    int pageIndex_ = 0;
    bool goingForward_ = true;
    bool launchAtLoginIntent_ = false;
    bool accessBatchAnswered_ = false;
    bool finishing_ = false;
    bool textCheckQueued_ = false;

    PreludeCardBackground* card_ = nullptr;
    QWidget* pageArea_ = nullptr;
    QPointer<QWidget> page_;
    QPointer<QWidget> leaving_;
    QVariantAnimation* transition_ = nullptr;
    bool crossFade_ = false;
    PreludeActionRow* actionRow_ = nullptr;
    pavane::DragWndView* dragHandle_ = nullptr;
    QWidget* closeButton_ = nullptr;
    platform::CancellableBag watch_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumbra
