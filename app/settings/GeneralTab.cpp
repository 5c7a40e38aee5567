#include "app/settings/GeneralTab.h"

#include "app/settings/HelpIcon2.h"
#include "app/settings/LaunchAtLoginCheckboxNew.h"
#include "app/settings/RecentsTimelineTrackpad.h"
#include "app/settings/SettingsLayout.h"
#include "app/settings/SettingsNotice.h"
#include "app/shell/AppCommands.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AppLanguage.h"
#include "app/shell/RebuildIndexCommand.h"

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

GeneralTab::RebuildActions& rebuildActions() {
    static GeneralTab::RebuildActions actions;
    return actions;
}

// The automatic rebuild waiting to run; it outlives the page that scheduled it.
platform::DispatchWorkItemPtr& autoRebuildDebounce() {
    static platform::DispatchWorkItemPtr item;
    return item;
}

void autoRebuild() {
    if (rebuildActions().autoRebuild) {
        rebuildActions().autoRebuild();
        return;
    }
    // Now when no rebuild runs; otherwise one retry once it has ended.
    if (AppDelegate* delegate = sharedAppDelegate()) delegate->rebuildIndex().requestAutomatic();
}

void manualRebuild() {
    if (rebuildActions().manualRebuild) rebuildActions().manualRebuild();
    else if (AppDelegate* delegate = sharedAppDelegate()) delegate->commands().confirmRebuildIndex();
}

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

// ---- LanguagePicker

LanguagePicker::LanguagePicker(QWidget* parent) : QWidget(parent), combo_(new QComboBox(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(combo_);
    combo_->setAccessibleName(pavane::localizedQString("settings_general_language"));
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo_->addItem(QString::fromStdString(AppLanguage::displayName("")), QString());
    combo_->insertSeparator(1);
    for (const auto& code : AppLanguage::supportedCodes())
        combo_->addItem(QString::fromStdString(AppLanguage::displayName(code)), QString::fromStdString(code));
    const auto current = AppLanguage::shared().code.get();
    combo_->setCurrentIndex(std::max(0, combo_->findData(QString::fromStdString(current.value_or("")))));
    connect(combo_, &QComboBox::activated, this, [this](int index) {
        choose(combo_->itemData(index).toString().toStdString());
    });
}

void LanguagePicker::choose(const std::string& code) {
    const int index = combo_->findData(QString::fromStdString(code));
    if (index >= 0 && combo_->currentIndex() != index) combo_->setCurrentIndex(index);
    AppLanguage::shared().set(code.empty() ? std::nullopt : std::optional<std::string>(code));
    SettingsNotice::shared().commit(Config::shared());
}

// ---- ResetConfirmationsButton

ResetConfirmationsButton::ResetConfirmationsButton(Config& config, QWidget* parent)
    : QWidget(parent), config_(config), button_(new QPushButton(pavane::localizedQString("settings_reset_confirmations"), this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button_);
    connect(button_, &QPushButton::clicked, this, [this] { resetConfirmations(); });
    // A confirmation dialog that stores "don't ask again" enables the button at once.
    for (auto* flag : {&config_.skipReindexConfirm, &config_.skipDeleteConfirm})
        watch_.push_back(flag->publisher().sink([this](bool) { refreshSkipped(); }));
    refreshSkipped();
}

void ResetConfirmationsButton::refreshSkipped() {
    hasSkipped_ = config_.skipReindexConfirm.value() || config_.skipDeleteConfirm.value();
    button_->setEnabled(hasSkipped_);
}

void ResetConfirmationsButton::resetConfirmations() {
    config_.skipReindexConfirm.setValue(false);
    config_.skipDeleteConfirm.setValue(false);
    SettingsNotice::shared().commit(config_);
    refreshSkipped();
}

// ---- GeneralTab

void GeneralTab::setRebuildActionsForTesting(RebuildActions actions) {
    rebuildActions() = std::move(actions);
    if (autoRebuildDebounce()) autoRebuildDebounce()->cancel();
    autoRebuildDebounce().reset();
}

GeneralTab::GeneralTab(Config& config, QWidget* parent) : QWidget(parent), config_(config) {
    using pavane::Space;
    using pavane::SpaceDirection;
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(21, 20, 21, 12);
    page->setSpacing(8);

    QVBoxLayout* box = nullptr;
    QFrame* group = settingsui::groupBox(box);
    box->addWidget(new Space(15, SpaceDirection::both));

    auto* languageRow = new QHBoxLayout;
    languageRow->addWidget(settingsui::text("settings_general_language"));
    languageRow->addStretch();
    language_ = new LanguagePicker;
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
    trackpad_ = new RecentsTimelineTrackpad(pavane::Binding<double>{
        [this] { return config_.spotlightDaysShown(); },
        [this](double days) {
            config_.spotlightDaysAnal.setValue(days);
            SettingsNotice::shared().commit(config_);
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
    reset_ = new ResetConfirmationsButton(config_);
    commands->addWidget(reset_);
    commands->addStretch();
    commands->addWidget(new HelpIcon2(300, rebuildHelp));
    rebuild_ = new QPushButton(pavane::localizedQString("menu_rebuild_index"));
    connect(rebuild_, &QPushButton::clicked, this, [] { manualRebuild(); });
    commands->addWidget(rebuild_);
    page->addLayout(commands);
    page->addStretch();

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
    if (config_.spotlightDaysAnal.value() != days && Config::isReadableDays(days)) {
        config_.spotlightDaysAnal.setValue(days);
        SettingsNotice::shared().commit(config_);
    }
    showDays();

    animateButton_ = true;
    rebuild_->setStyleSheet(QStringLiteral("QPushButton { font-weight: 600; }"));
    std::weak_ptr<bool> alive = alive_;
    platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + platform::seconds(pulseSeconds),
                                                [this, alive] {
                                                    auto a = alive.lock();
                                                    if (!a || !*a) return;
                                                    animateButton_ = false;
                                                    rebuild_->setStyleSheet(QString());
                                                });

    if (autoRebuildDebounce()) autoRebuildDebounce()->cancel();
    autoRebuildDebounce() = platform::DispatchWorkItem::make([] { autoRebuild(); });
    platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + platform::seconds(autoRebuildDelaySeconds),
                                                autoRebuildDebounce());
}

}  // namespace lumbra
