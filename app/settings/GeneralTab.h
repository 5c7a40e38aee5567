#pragma once

// The settings window's General page: the interface language, the login item, the days of the
// recents timeline, the reset of the "don't ask again" choices and the manual rebuild of the index.
//
// - Every change is stored at once and written to disk (SettingsNotice::commit).
// - A change of the stored days, wherever it was written, pulses the rebuild button for 0.3 s and
//   (re)schedules one automatic rebuild 1.0 s later on the main queue: a drag over several steps
//   starts one rebuild, 1.0 s after the last step. The rebuild waits in the debounce the page was
//   given (the settings window's, so it outlives the page); a page given none keeps its own.
// - The days shown are the stored value truncated towards zero; a value that is not a finite
//   number of 0 to 36,500 days shows as 150 (Config::spotlightDaysShown).
// Services: the rebuilds, the debounce, the language switch and the notice come from the
// SettingsServices it is given (none: the process's). Main thread. Built anew each time the
// General tab is shown.

#include "app/base/Config.h"
#include "app/base/SettingsNotice.h"
#include "app/settings/SettingsServices.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/reactive/Cancellable.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace lumbra {

class LaunchAtLoginCheckboxNew;
class RecentsTimelineTrackpad;

// One pending automatic rebuild: schedule() replaces the one waiting, so a burst of changes starts
// one rebuild, `delay` after the last. Dropping it cancels what waits. Main thread.
class AutoRebuildDebounce {
public:
    AutoRebuildDebounce() = default;
    AutoRebuildDebounce(const AutoRebuildDebounce&) = delete;
    AutoRebuildDebounce& operator=(const AutoRebuildDebounce&) = delete;
    ~AutoRebuildDebounce() { cancel(); }

    void schedule(double delaySeconds, std::function<void()> action);
    void cancel();

private:
    platform::DispatchWorkItemPtr pending_;
};

// The pop-up of the interface languages: the system's, a separator, the five languages. A choice
// goes to the services' language switch and is written at once through their notice and store.
class LanguagePicker : public QWidget {
public:
    explicit LanguagePicker(QWidget* parent = nullptr);
    explicit LanguagePicker(SettingsServices services, QWidget* parent = nullptr);
    QComboBox* comboBox() const { return combo_; }
    // Chooses the entry of a code ("" for the system language) as the user would.
    void choose(const std::string& code);

private:
    SettingsServices services_;
    QComboBox* combo_;
};

// "Reset confirmations": clears both "don't ask again" choices; disabled while neither is set.
class ResetConfirmationsButton : public QWidget {
public:
    explicit ResetConfirmationsButton(Config& config, QWidget* parent = nullptr, SettingsNotice& notice = SettingsNotice::shared());
    QPushButton* button() const { return button_; }
    bool hasSkippedConfirmations() const { return hasSkipped_; }
    void refreshSkipped();
    void resetConfirmations();

private:
    Config& config_;
    SettingsNotice& notice_;
    QPushButton* button_;
    bool hasSkipped_ = false;
    std::vector<platform::AnyCancellable> watch_;
};

class GeneralTab : public QWidget {
public:
    static constexpr double autoRebuildDelaySeconds = 1.0;
    static constexpr double pulseSeconds = 0.3;

    // The page edits `config`; what it starts and reaches beyond it comes from `services`.
    explicit GeneralTab(Config& config, QWidget* parent = nullptr);
    GeneralTab(Config& config, SettingsServices services, QWidget* parent = nullptr);
    ~GeneralTab() override;

    bool animateButton() const { return animateButton_; }
    QLabel* daysLabel() const { return days_; }
    RecentsTimelineTrackpad* trackpad() const { return trackpad_; }
    QPushButton* rebuildButton() const { return rebuild_; }
    ResetConfirmationsButton* resetButton() const { return reset_; }
    LaunchAtLoginCheckboxNew* loginSwitch() const { return login_; }
    LanguagePicker* languagePicker() const { return language_; }

    // The reaction to a change of the stored days (public for the onboarding's own slider).
    void recentsTimelineChanged(double days);

private:
    void showDays();

    Config& config_;
    SettingsServices services_;
    SettingsNotice& notice_;
    // The page's own debounce, when it was given none.
    std::unique_ptr<AutoRebuildDebounce> ownDebounce_;
    AutoRebuildDebounce& debounce_;
    bool animateButton_ = false;
    QLabel* days_ = nullptr;
    RecentsTimelineTrackpad* trackpad_ = nullptr;
    QPushButton* rebuild_ = nullptr;
    ResetConfirmationsButton* reset_ = nullptr;
    LaunchAtLoginCheckboxNew* login_ = nullptr;
    LanguagePicker* language_ = nullptr;
    std::vector<platform::AnyCancellable> watch_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumbra
