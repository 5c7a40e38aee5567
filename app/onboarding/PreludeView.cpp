/*
 * Runs the onboarding card: welcome, folder access and settings pages above a shared action row.
 * goTo picks the page, showPage builds it, and layOutPages places the new and the leaving page on
 * each animation frame and drops the old one at the end. Page changes, shortcut recording and
 * disk-access changes lead to refreshActionRow, which rebuilds the row from the current state.
 * Access requests, the login item and announcements go through the functions in Services, so they
 * can be replaced. finish, reached from the close dot or the last page, stores preludePassed and
 * then calls finished_.
 */
#include "app/onboarding/PreludeView.h"

#include "app/base/Config.h"
#include "app/base/LBSignal.h"
#include "app/onboarding/AccessScreenView.h"
#include "app/mainwindow/Oru.h"
#include "app/base/ThemeViewModel.h"
#include "app/onboarding/PreludeActionRow.h"
#include "app/onboarding/PreludeCardBackground.h"
#include "app/onboarding/SettingsScreenView.h"
#include "app/onboarding/WelcomeScreenView.h"
#include "app/pipeline/RecentsWatcher2.h"
#include "app/onboarding/HotkeyField.h"
#include "app/uicommon/ShownText.h"
#include "app/viewmodel/AccessViewModel.h"
#include "app/viewmodel/RecentsModel.h"

#include "Divodizara/core/DispatchHelpers.h"
#include "Divodizara/core/Logger.h"
#include "Pavane/foundation/Localization.h"
#include "Pavane/foundation/Spring.h"
#include "Pavane/foundation/WindowAccess.h"

#include "platform/basalt/Basalt.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Announcement.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/LoginItem.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace lumbra {

namespace {

const pavane::Spring pageSpring{0.42, 0.86, 0, 1};
constexpr int crossFadeMs = 220;

// The red close dot at the card's top-leading corner.
class PreludeCloseButton : public QPushButton {
public:
    explicit PreludeCloseButton(QWidget* parent) : QPushButton(parent) {
        setObjectName(QStringLiteral("preludeClose"));
        setFixedSize(28, 28);
        setFlat(true);
        setAutoDefault(false);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(pavane::localizedQString("prelude_a11y_skip"));
        setAccessibleDescription(pavane::localizedQString("prelude_a11y_skip_hint"));
        setToolTip(accessibleName());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor outline(Qt::black);
        outline.setAlphaF(0.18f);
        painter.setPen(QPen(outline, 0.5));
        painter.setBrush(QColor::fromRgbF(0.99609375f, 0.37109375f, 0.33984375f));
        // The 0.5 pen straddles the ellipse's edge, so the 0.25 inset keeps the outline inside the
        // widget: the dot covers 0 to 13.5 of the 28-point frame.
        painter.drawEllipse(QRectF(0.25, 0.25, 13, 13));
    }
    // The whole 28-point frame takes clicks.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace

PreludeView::Services PreludeView::defaultServices() { return defaultServices(Peers{}); }

// Peers left null fall back to the shared instances. The functions returned here hold references
// to the access model, the signals service and the appearance, so those must outlive the Services.
PreludeView::Services PreludeView::defaultServices(Peers peers) {
    AccessViewModel& access = peers.access ? *peers.access : AccessViewModel::shared();
    basalt::SignalsService& signals = peers.signals ? *peers.signals : basalt::Basalt::signals();
    platform::Appearance& appearance = peers.appearance ? *peers.appearance : platform::Appearance::shared();
    // Held as a function and not called here, so that building the services does not yet touch the
    // shared recents model.
    std::function<RecentsModel&()> recentsModel =
        peers.recentsModel ? std::move(peers.recentsModel) : std::function<RecentsModel&()>(&RecentsModel::shared);
    Services s;
    s.diskAccess = [&access] { return access.diskAccess.get(); };
    s.observeDiskAccess = [&access](std::function<void(bool)> onChange, platform::CancellableBag& bag) {
        access.diskAccess.publisher().sink(std::move(onChange)).store(bag);
    };
    // Everything goes into one request: the entitlement row's folders first, then the picker rows
    // in their order.
    s.requestAccessBatch = [&access] {
        std::vector<platform::URL> folders = access.pickerEntitlementRow();
        const auto& rows = access.pickerRows();
        folders.insert(folders.end(), rows.begin(), rows.end());
        access.requestAccess(folders);
    };
    s.refreshRecents = [recentsModel = std::move(recentsModel)] {
        // Creates the model, and with it the one watcher, on a first start.
        if (auto watcher = recentsModel().recentsWatcher) watcher->refresh();
    };
    s.registerLoginItem = [] { return platform::LoginItem::mainApp().registerItem(); };
    s.unregisterLoginItem = [] { return platform::LoginItem::mainApp().unregister(); };
    s.announce = [](const std::string& text) { platform::announceToScreenReaders(QString::fromStdString(text)); };
    s.pushError = [&signals](const platform::Error& error) {
        signals.send(LBSignal::ErrorPush{error, std::string("LoginItem"), std::nullopt});
    };
    s.makeAccessPage = [&access] { return new AccessScreenView(AccessScreenModel::of(access), 86); };
    s.reduceMotion = [&appearance] { return appearance.reduceMotion(); };
    return s;
}

PreludeView::PreludeView(Config& config, std::function<void()> finished, QWidget* parent)
    : PreludeView(config, std::move(finished), defaultServices(), parent) {}

PreludeView::PreludeView(Config& config, std::function<void()> finished, Services services, QWidget* parent)
    : PanelCardView(parent), config_(config), finished_(std::move(finished)), services_(std::move(services)),
      hotkeyModel_(std::make_unique<HotKeyFieldViewModel>()) {
    setObjectName(QStringLiteral("PreludeView"));
    setFixedSize(cardWidth, cardHeight);
    card_ = new PreludeCardBackground(18, this);
    connect(card_, &PreludeCardBackground::changed, this, [this] { update(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    pageArea_ = new QWidget(this);
    pageArea_->setObjectName(QStringLiteral("preludePageArea"));
    column->addWidget(pageArea_, 1);
    auto* rowBox = new QWidget(this);
    auto* rowLayout = new QVBoxLayout(rowBox);
    rowLayout->setContentsMargins(28, 4, 28, 22);
    actionRow_ = new PreludeActionRow(rowBox);
    rowLayout->addWidget(actionRow_);
    column->addWidget(rowBox);

    dragHandle_ = new pavane::DragWndView(false, this);
    dragHandle_->setObjectName(QStringLiteral("preludeDragHandle"));
    auto* close = new PreludeCloseButton(this);
    connect(close, &QPushButton::clicked, this, [this] { finish(); });
    closeButton_ = close;

    transition_ = new QVariantAnimation(this);
    transition_->setStartValue(0.0);
    transition_->setEndValue(1.0);
    connect(transition_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { layOutPages(v.toDouble()); });
    // The last valueChanged arrives while the animation still counts as running, when layOutPages
    // does not tidy up. This call, made once it has stopped, is the one that removes the leaving
    // page.
    connect(transition_, &QVariantAnimation::finished, this, [this] { layOutPages(1.0); });

    // The user's colour theme, when set, wins over the desktop's for the whole card.
    ThemeViewModel& theme = services_.theme ? *services_.theme : ThemeViewModel::shared();
    theme.colorTheme.publisher()
        .sink([this](const std::optional<platform::ColorScheme>& theme) {
            Oru::applyColorTheme(this, theme);
            update();
        })
        .store(watch_);
    // Published values are announced before they are stored: the row takes the new value as given,
    // and reads the access model again on the next turn.
    hotkeyModel_->editModeEnabled.publisher().sink([this](bool recording) { refreshActionRow(recording); }).store(watch_);
    if (services_.observeDiskAccess) {
        // The queued call may run after the card is gone. It holds only a weak_ptr, so lock() then
        // returns null and the captured `this` is not touched; the other delayed calls in this
        // class use the same guard.
        std::weak_ptr<bool> alive = alive_;
        services_.observeDiskAccess(
            [this, alive](bool) {
                platform::DispatchQueue::main()->async([this, alive] {
                    if (alive.lock()) refreshActionRow();
                });
            },
            watch_);
    }

    // Must come last: showPage uses the page area, the action row and the transition made above.
    showPage(0, false);
}

PreludeView::~PreludeView() { *alive_ = false; }

const char* PreludeView::titleKey(int page) {
    switch (page) {
        case 0: return "prelude_welcome_main_title";
        case 1: return "prelude_access_main_title";
        default: return "prelude_settings_main_title";
    }
}

// Builds a fresh page on each visit, so what has to survive going back and forth is kept in the
// view: the shortcut model and launchAtLoginIntent_. The settings page's binding only records the
// wish; applyLaunchAtLogin carries it out when the last page's primary button is pressed. The
// caller parents the page.
QWidget* PreludeView::makePage(int index) {
    switch (index) {
        case 0: return new WelcomeScreenView();
        case 1:
            if (services_.makeAccessPage) return services_.makeAccessPage();
            return new QWidget();
        default:
            return new SettingsScreenView(*hotkeyModel_,
                                          pavane::Binding<bool>{[this] { return launchAtLoginIntent_; },
                                                                [this](bool on) { launchAtLoginIntent_ = on; }},
                                          config_);
    }
}

bool PreludeView::isTransitioning() const { return transition_->state() == QAbstractAnimation::Running; }

void PreludeView::showPage(int index, bool animated) {
    // Stopping midway does not emit finished, so the tidying in layOutPages has not happened for
    // an interrupted transition; the page that was still leaving is therefore deleted here before
    // leaving_ is reused.
    transition_->stop();
    if (leaving_) leaving_->deleteLater();
    leaving_ = page_;
    page_ = makePage(index);
    if (auto* access = qobject_cast<AccessScreenView*>(page_.data()))
        connect(access, &AccessScreenView::rowsChanged, this, [this] {
            // Rows that change during a transition need no check of their own, because layOutPages
            // asks for one when the transition ends.
            if (!isTransitioning()) checkShownTextSoon();
        });
    page_->setParent(pageArea_);
    page_->setGeometry(pageArea_->rect());
    page_->show();
    refreshActionRow();
    if (!animated || !leaving_) {
        layOutPages(1.0);
        return;
    }
    // Asked at each animated page change, so a changed setting takes effect from the next one.
    crossFade_ = services_.reduceMotion && services_.reduceMotion();
    if (crossFade_) {
        transition_->setDuration(crossFadeMs);
        transition_->setEasingCurve(pavane::easeInOutCurve());
    } else {
        // The spring's own curve, sampled over the time it takes to settle.
        const double seconds = pageSpring.settlingDuration();
        transition_->setDuration(std::max(1, static_cast<int>(seconds * 1000)));
        // A custom curve is made by giving its function: Custom is no type a curve can be set to
        // (Qt refuses it with a warning).
        QEasingCurve curve;
        // The curve gets t from 0 to 1 while the spring is sampled in seconds, hence the scaling:
        // if it settled in 1.2 s, the duration would be 1200 ms and t = 0.5 would read the spring
        // at 0.6 s. QEasingCurve takes a plain function pointer, so the lambda can capture nothing
        // and pageSpring has to be at namespace scope.
        curve.setCustomType([](qreal t) { return pageSpring.value(t * pageSpring.settlingDuration()); });
        transition_->setEasingCurve(curve);
    }
    // Puts both pages in their starting places before the first tick; the new page was just shown
    // over the whole area and would otherwise cover the old one.
    layOutPages(0.0);
    transition_->start();
}

// Places both pages for `progress`, either by opacity or by sliding. In an area 600 wide, going
// forward at 0.25, the new page is at x = 450 and the leaving one at -150; going back mirrors the
// signs. The area is read afresh on each call.
void PreludeView::layOutPages(double progress) {
    const QRect area = pageArea_->rect();
    const int w = area.width();
    // Progress alone does not mean the end: a custom curve may reach or pass 1.0 while the
    // animation is still running, and tidying up then would remove the leaving page too early.
    const bool done = progress >= 1.0 && !isTransitioning();
    if (crossFade_) {
        auto fade = [](QWidget* page, double opacity) {
            if (!page) return;
            page->setGeometry(page->parentWidget()->rect());
            auto* effect = qobject_cast<QGraphicsOpacityEffect*>(page->graphicsEffect());
            // The effect is made on the first frame of a fade and found again by the cast on later
            // frames; the page owns it.
            if (!effect) page->setGraphicsEffect(effect = new QGraphicsOpacityEffect(page));
            effect->setOpacity(opacity);
        };
        fade(page_, progress);
        fade(leaving_, 1.0 - progress);
    } else {
        const int direction = goingForward_ ? 1 : -1;
        if (page_) page_->setGeometry(area.translated(static_cast<int>(direction * w * (1.0 - progress)), 0));
        if (leaving_) leaving_->setGeometry(area.translated(static_cast<int>(-direction * w * progress), 0));
    }
    if (done) {
        if (leaving_) {
            leaving_->hide();
            leaving_->deleteLater();
            leaving_ = nullptr;
        }
        if (page_) {
            // Setting null also deletes the fade's effect, so the settled page is painted directly
            // again.
            page_->setGraphicsEffect(nullptr);
            page_->setGeometry(area);
        }
        checkShownTextSoon();
    }
}

// Folds requests into one: until the queued check has run, textCheckQueued_ turns further ones
// away. The flag is cleared before logging, so a request made from then on queues a new check.
void PreludeView::checkShownTextSoon() {
    if (textCheckQueued_) return;
    textCheckQueued_ = true;
    std::weak_ptr<bool> alive = alive_;
    platform::DispatchQueue::main()->async([this, alive] {
        if (!alive.lock()) return;
        textCheckQueued_ = false;
        logShownText();
    });
}

// Logs one line for each text cut short in the whole window, or a single line when there is none.
// The access page adds its row states joined by commas; the other pages show "-" there. Nothing is
// logged while the card is hidden or moving.
void PreludeView::logShownText() {
    if (!isVisible() || isTransitioning() || !page_) return;
    static const char* const pageNames[] = {"welcome", "access", "settings"};
    const std::string page = std::string("lumbra.onboarding.page.") + pageNames[std::clamp(pageIndex_, 0, pageCount - 1)];
    std::string rows = "-";
    if (auto* access = qobject_cast<AccessScreenView*>(page_.data())) {
        rows.clear();
        for (const std::string& state : access->rowStates()) rows += (rows.empty() ? "" : ",") + state;
    }
    const std::vector<std::string> cut = textsCutShort(window());
    for (const std::string& text : cut) divodizara::BasicLogger::log("Onboarding", page + " " + rows + " text cut short: " + text);
    if (cut.empty()) divodizara::BasicLogger::log("Onboarding", page + " " + rows + ": every text whole");
}

void PreludeView::showEvent(QShowEvent* event) {
    PanelCardView::showEvent(event);
    // A check that ran while the card was hidden logged nothing, so showing the card asks for
    // another.
    checkShownTextSoon();
}

void PreludeView::goTo(int page) {
    // Out-of-range pages are clamped, so going back from page 0 asks for -1, gets 0 and returns
    // without a transition.
    const int target = std::clamp(page, 0, pageCount - 1);
    if (target == pageIndex_) return;
    goingForward_ = pageIndex_ < target;
    // Set before showPage, which refreshes the action row from pageIndex_; the direction is worked
    // out first because it needs the old index.
    pageIndex_ = target;
    showPage(target, true);
    announcePageTitle();
}

void PreludeView::announcePageTitle() {
    const std::string text = pavane::localized(titleKey(pageIndex_));
    std::weak_ptr<bool> alive = alive_;
    auto announce = services_.announce;
    // The title and the announce function are copied into the delayed call, so it reads no member;
    // the guard only keeps it silent once the card is gone.
    divodizara::asyncAfter(platform::DispatchQueue::main(), announceDelay, [alive, announce, text] {
        if (alive.lock() && announce) announce(text);
    });
}

QString PreludeView::primaryTitle() const {
    switch (pageIndex_) {
        case 0: return pavane::localizedQString("prelude_welcome_action_button");
        case 1: {
            const bool access = services_.diskAccess && services_.diskAccess();
            // This condition has to match the one in primaryAction, or the button's label would
            // promise something other than its click does.
            return pavane::localizedQString(access || accessBatchAnswered_ ? "prelude_access_continue" : "prelude_access_action_button");
        }
        case 2: return pavane::localizedQString("prelude_settings_action_button");
        default: return {};
    }
}

// True in just the state where the primary button would request access. Once access is there or
// the batch has been requested, that button moves on by itself and no skip is offered.
bool PreludeView::isSkipShown() const {
    return pageIndex_ == 1 && !(services_.diskAccess && services_.diskAccess()) && !accessBatchAnswered_;
}

// refreshActionRow applies the same rule to the value it is handed instead of calling this,
// because during a publish the stored value may still be the old one.
bool PreludeView::isPrimaryEnabled() const { return pageIndex_ != 2 || !hotkeyModel_->editModeEnabled.get(); }

void PreludeView::refreshActionRow(std::optional<bool> recording) {
    if (!actionRow_) return;
    const bool isRecording = recording.value_or(hotkeyModel_->editModeEnabled.get());
    PreludeActionRow::Model model;
    model.pageCount = pageCount;
    model.currentIndex = pageIndex_;
    if (pageIndex_ >= 1) model.onBack = [this] { back(); };
    if (isSkipShown()) {
        model.secondaryTitle = pavane::localizedQString("prelude_access_skip");
        model.secondaryHint = pavane::localizedQString("prelude_access_skip_a11y_hint");
        model.onSecondary = [this] { skipAccess(); };
    }
    model.primaryTitle = primaryTitle();
    model.onPrimary = [this] { primaryAction(); };
    model.primaryEnabled = pageIndex_ != 2 || !isRecording;
    // While the shortcut field records, Escape is the field's.
    model.cancelKeyEnabled = !isRecording;
    actionRow_->setModel(std::move(model));
}

void PreludeView::refreshRecentsWatcher() {
    if (services_.refreshRecents) services_.refreshRecents();
}

void PreludeView::primaryAction() {
    switch (pageIndex_) {
        case 0: goTo(1); break;
        case 1: {
            const bool access = services_.diskAccess && services_.diskAccess();
            if (!access && !accessBatchAnswered_) {
                if (services_.requestAccessBatch) services_.requestAccessBatch();
                // Set as soon as the request call returns, whatever came of it, so the next click
                // goes on to the settings page instead of asking again.
                accessBatchAnswered_ = true;
                refreshActionRow();
                return;
            }
            // Access is read again here because this point is reached either with access or after
            // a request that may have brought none. Only without it is accessPromptSuppressed
            // stored, as skipAccess does.
            if (!(services_.diskAccess && services_.diskAccess())) config_.accessPromptSuppressed.setValue(true);
            refreshRecentsWatcher();
            goTo(2);
            break;
        }
        case 2:
            applyLaunchAtLogin();
            finish();
            break;
        default: break;
    }
}

void PreludeView::skipAccess() {
    config_.accessPromptSuppressed.setValue(true);
    refreshRecentsWatcher();
    goTo(2);
}

void PreludeView::back() {
    // Recording ends before the page changes; otherwise refreshActionRow would keep the cancel key
    // off on the page gone back to.
    if (hotkeyModel_->editModeEnabled.get()) hotkeyModel_->editModeEnabled.set(false);
    goTo(pageIndex_ - 1);
}

// Acts on both answers: an intent of off unregisters the login item. Only the last page's primary
// button leads here, so closing the card with the dot leaves the login item as it was. A failure
// is reported but does not stop the card from finishing.
void PreludeView::applyLaunchAtLogin() {
    const auto& action = launchAtLoginIntent_ ? services_.registerLoginItem : services_.unregisterLoginItem;
    if (!action) return;
    auto result = action();
    if (result.isSuccess()) return;
    // The switch said what the user wanted; a silent failure would leave them believing it done.
    divodizara::BasicLogger::log("LoginItem", result.error());
    if (services_.pushError) services_.pushError(result.error());
}

void PreludeView::finish() {
    // Lets only the first call through, so a second click, or a finished_ that leads back here,
    // does not run the callback twice. preludePassed is set before the callback, which can then
    // rely on it.
    if (finishing_) return;
    finishing_ = true;
    config_.preludePassed.setValue(true);
    if (finished_) finished_();
}

void PreludeView::resizeEvent(QResizeEvent* event) {
    PanelCardView::resizeEvent(event);
    dragHandle_->setGeometry(0, 0, width(), 44);
    // The order of the two raises matters: the close dot's frame runs from 14 to 42, inside the
    // 44-high drag strip, so the button must be raised last to get its clicks.
    dragHandle_->raise();
    closeButton_->move(14, 14);
    closeButton_->raise();
    // During a transition this is left out, since the next frame reads the new area anyway and a
    // call with 1.0 would make the pages jump to their end places.
    if (!isTransitioning()) layOutPages(1.0);
}

void PreludeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    card_->paint(painter, QRectF(rect()), Oru::colorScheme());
}

}  // namespace lumbra
