/*
 * Builds the general settings page and turns edits into stored values plus their follow-up
 * actions. The language, reset and days controls set the new value first and then call the
 * notice's commit. The stored days take a longer path: the trackpad's binding writes them, the
 * subscription made at the end of the GeneralTab constructor answers with
 * recentsTimelineChanged(), and that refreshes the label, pulses the rebuild button and restarts
 * the debounce. The constructor therefore creates the widgets this reaction touches before it
 * subscribes.
 */
#include "app/settings/GeneralTab.h"

#include "app/settings/HelpIcon2.h"
#include "app/settings/LaunchAtLoginCheckboxNew.h"
#include "app/settings/RecentsTimelineTrackpad.h"
#include "app/settings/SettingsLayout.h"
#include "app/base/SettingsNotice.h"
#include "app/uicommon/AppLanguage.h"

#include "Pavane/controls/views/Space.h"
#include "Pavane/foundation/Localization.h"
#include "platform/dispatch/Dispatch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace lumbra {

namespace {

// Builds a new widget without a parent at each call, for the popover to take over. Its margins of
// 16 add to the 5 of the HelpIcon2 frame, so a popover 300 wide leaves the text at most 300 - 2 *
// 21 = 258.
QWidget* rebuildHelp() {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(6);
    QLabel* title = settingsui::text("settings_rebuild_title");
    title->setFont(settingsui::headlineFont());
    title->setWordWrap(true);
    title->setAccessibleName(title->text());
    QLabel* body = settingsui::text("settings_rebuild_descr");
    body->setFont(settingsui::calloutFont());
    body->setWordWrap(true);
    v->addWidget(title);
    v->addWidget(body);
    return box;
}

}  // namespace

// ---- AutoRebuildDebounce

void AutoRebuildDebounce::schedule(double delaySeconds, std::function<void()> action) {
    // Must come before pending_ is overwritten: afterwards no handle to the older item would be
    // left, and both would run.
    cancel();
    pending_ = platform::DispatchWorkItem::make(std::move(action));
    platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + platform::seconds(delaySeconds), pending_);
}

void AutoRebuildDebounce::cancel() {
    // The queue was handed the item too, so letting go of pending_ alone would not stop it.
    // Running does not clear pending_, so this may also meet an item that has already finished.
    if (pending_) pending_->cancel();
    pending_.reset();
}

// ---- LanguagePicker

LanguagePicker::LanguagePicker(QWidget* parent) : LanguagePicker(SettingsServices{}, parent) {}

LanguagePicker::LanguagePicker(SettingsServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), combo_(new QComboBox(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(combo_);
    combo_->setAccessibleName(pavane::localizedQString("settings_general_language"));
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo_->addItem(QString::fromStdString(AppLanguage::displayName("")), QString());
    // The separator takes index 1 for itself and the languages start at 2, so entries are looked
    // up by their data and not by counting.
    combo_->insertSeparator(1);
    for (const auto& code : AppLanguage::supportedCodes())
        combo_->addItem(QString::fromStdString(AppLanguage::displayName(code)), QString::fromStdString(code));
    const auto current = services_.languageRef().code.get();
    // findData() gives -1 for a stored code without an entry; max() turns that into 0, the system
    // language.
    combo_->setCurrentIndex(std::max(0, combo_->findData(QString::fromStdString(current.value_or("")))));
    // activated comes only from the user's own choice, not from setCurrentIndex(), so choose() can
    // move the box without being called again.
    connect(combo_, &QComboBox::activated, this, [this](int index) {
        choose(combo_->itemData(index).toString().toStdString());
    });
}

void LanguagePicker::choose(const std::string& code) {
    const int index = combo_->findData(QString::fromStdString(code));
    // Changes nothing when the user picked the entry, as the box is already on it. The index test
    // matters because setCurrentIndex(-1) would leave the box blank.
    if (index >= 0 && combo_->currentIndex() != index) combo_->setCurrentIndex(index);
    services_.languageRef().set(code.empty() ? std::nullopt : std::optional<std::string>(code));
    services_.noticeRef().commit(services_.configRef());
}

// ---- ResetConfirmationsButton

ResetConfirmationsButton::ResetConfirmationsButton(Config& config, QWidget* parent, SettingsNotice& notice)
    : QWidget(parent), config_(config), notice_(notice), button_(new QPushButton(pavane::localizedQString("settings_reset_confirmations"), this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button_);
    connect(button_, &QPushButton::clicked, this, [this] { resetConfirmations(); });
    // A confirmation dialog that stores "don't ask again" enables the button at once.
    for (auto* flag : {&config_.skipReindexConfirm, &config_.skipDeleteConfirm})
        watch_.push_back(flag->publisher().sink([this](bool) { refreshSkipped(); }));
    refreshSkipped();
}

// Reads both stored flags, whichever of them changed: with the reindex flag cleared but the delete
// flag still set, the result is true and the button stays enabled.
void ResetConfirmationsButton::refreshSkipped() {
    hasSkipped_ = config_.skipReindexConfirm.value() || config_.skipDeleteConfirm.value();
    button_->setEnabled(hasSkipped_);
}

void ResetConfirmationsButton::resetConfirmations() {
    config_.skipReindexConfirm.setValue(false);
    config_.skipDeleteConfirm.setValue(false);
    notice_.commit(config_);
    refreshSkipped();
}

// ---- GeneralTab

GeneralTab::GeneralTab(Config& config, QWidget* parent) : GeneralTab(config, SettingsServices{}, parent) {}

// Members are initialised in the order the header declares them. The services parameter is moved
// from first, so what follows reads services_, and ownDebounce_ must exist before debounce_ can
// refer to it. An own debounce is made only when the services bring none.
GeneralTab::GeneralTab(Config& config, SettingsServices services, QWidget* parent)
    : QWidget(parent),
      config_(config),
      services_(std::move(services)),
      notice_(services_.noticeRef()),
      ownDebounce_(services_.rebuildDebounce ? nullptr : std::make_unique<AutoRebuildDebounce>()),
      debounce_(services_.rebuildDebounce ? *services_.rebuildDebounce : *ownDebounce_) {
    using pavane::Space;
    using pavane::SpaceDirection;
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(21, 20, 21, 12);
    page->setSpacing(8);

    QVBoxLayout* box = nullptr;
    // groupBox() hands back through box the layout that takes the rows; the frame itself joins the
    // page once it is filled.
    QFrame* group = settingsui::groupBox(box);
    box->addWidget(new Space(15, SpaceDirection::both));

    auto* languageRow = new QHBoxLayout;
    languageRow->addWidget(settingsui::text("settings_general_language"));
    languageRow->addStretch();
    language_ = new LanguagePicker(services_);
    languageRow->addWidget(language_);
    box->addLayout(languageRow);

    box->addWidget(new Space(25, SpaceDirection::both));
    box->addWidget(settingsui::divider());
    box->addWidget(new Space(15, SpaceDirection::both));

    auto* loginRow = new QHBoxLayout;
    loginRow->addWidget(settingsui::titleBlock("settings_general_open_at_login_title", "settings_general_open_at_login_subtitle"), 1);
    loginRow->addSpacing(8);
    login_ = new LaunchAtLoginCheckboxNew();
    loginRow->addWidget(login_, 0, Qt::AlignVCenter);
    box->addLayout(loginRow);

    box->addWidget(new Space(25, SpaceDirection::both));
    box->addWidget(settingsui::divider());
    box->addWidget(new Space(15, SpaceDirection::both));

    auto* timelineRow = new QHBoxLayout;
    timelineRow->addWidget(
        settingsui::titleBlock("settings_general_recents_timeline_title", "settings_general_recents_timeline_subtitle"), 1);
    auto* column = new QWidget;
    column->setFixedWidth(100);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    // Reads the cleaned-up value but writes the raw stored one. The setter does not update the
    // label itself: the subscription below reacts to the write.
    trackpad_ = new RecentsTimelineTrackpad(pavane::Binding<double>{
        [this] { return config_.spotlightDaysShown(); },
        [this](double days) {
            config_.spotlightDaysAnal.setValue(days);
            notice_.commit(config_);
        }});
    columnLayout->addWidget(trackpad_);
    days_ = settingsui::plainText({}, true);
    days_->setFont(settingsui::calloutFont());
    days_->setAlignment(Qt::AlignHCenter);
    columnLayout->addWidget(days_);
    timelineRow->addWidget(column);
    box->addLayout(timelineRow);
    box->addWidget(new Space(25, SpaceDirection::both));

    page->addWidget(group);

    auto* commands = new QHBoxLayout;
    commands->setContentsMargins(2, 0, 2, 4);
    reset_ = new ResetConfirmationsButton(config_, nullptr, notice_);
    commands->addWidget(reset_);
    commands->addStretch();
    commands->addWidget(new HelpIcon2(300, rebuildHelp));
    rebuild_ = new QPushButton(pavane::localizedQString("menu_rebuild_index"));
    connect(rebuild_, &QPushButton::clicked, this, [this] { services_.startManualRebuild(); });
    commands->addWidget(rebuild_);
    page->addLayout(commands);
    page->addStretch();

    // Fills the label and trackpad directly, because the subscription drops the value it gets on
    // subscribing. That value is no change, and reacting to it would pulse the button and schedule
    // a rebuild just because the page was opened.
    showDays();
    // Every later change of the stored days, whoever wrote it.
    watch_.push_back(config_.spotlightDaysAnal.publisher().dropFirst().sink([this](double days) {
        recentsTimelineChanged(days);
    }));
}

GeneralTab::~GeneralTab() { *alive_ = false; }

void GeneralTab::showDays() {
    const auto whole = static_cast<int64_t>(std::trunc(config_.spotlightDaysShown()));
    days_->setText(pavane::localizedQString("settings_general_days", std::nullopt, {whole}));
    trackpad_->refresh();
}

void GeneralTab::recentsTimelineChanged(double days) {
    // The comparison keeps a value that is already stored from being written again, while a direct
    // caller's new value is stored here. NaN differs even from itself, so the comparison alone
    // would let it through; isReadableDays() is the second condition for that reason.
    if (config_.spotlightDaysAnal.value() != days && Config::isReadableDays(days)) {
        config_.spotlightDaysAnal.setValue(days);
        notice_.commit(config_);
    }
    showDays();

    animateButton_ = true;
    rebuild_->setStyleSheet(QStringLiteral("QPushButton { font-weight: 600; }"));
    // The pulse timer is not cancelled when the page goes, so it holds only a weak reference to
    // the flag and checks it before touching any member.
    std::weak_ptr<bool> alive = alive_;
    platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + platform::seconds(pulseSeconds),
                                                [this, alive] {
                                                    auto a = alive.lock();
                                                    if (!a || !*a) return;
                                                    animateButton_ = false;
                                                    rebuild_->setStyleSheet(QString());
                                                });

    // The services are copied: the rebuild may run after the page is gone.
    debounce_.schedule(autoRebuildDelaySeconds, [services = services_] { services.startAutoRebuild(); });
}

}  // namespace lumbra
