#pragma once

// The settings window's General page: the interface language, the login item, the days of the
// recents timeline, the reset of the "don't ask again" choices and the manual rebuild of the index.
//
// - Every change is stored at once and written to disk (SettingsNotice::commit).
// - A change of the stored days, wherever it was written, pulses the rebuild button for 0.3 s and
//   (re)schedules one automatic rebuild 1.0 s later on the main queue: a drag over several steps
//   starts one rebuild, 1.0 s after the last step. The pending rebuild outlives the page.
// - The days shown are the stored value truncated towards zero; a value that is not a finite
//   number of 0 to 36,500 days shows as 150 (Config::spotlightDaysShown).
// Main thread. Built anew each time the General tab is shown.

#include "app/base/Config.h"

#include "platform/reactive/Cancellable.h"

#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace lumbra {

class LaunchAtLoginCheckboxNew;
class RecentsTimelineTrackpad;

// The pop-up of the interface languages: the system's, a separator, the five languages.
class LanguagePicker : public QWidget {
public:
    explicit LanguagePicker(QWidget* parent = nullptr);
    QComboBox* comboBox() const { return combo_; }
    // Chooses the entry of a code ("" for the system language) as the user would.
    void choose(const std::string& code);

private:
    QComboBox* combo_;
};

// "Reset confirmations": clears both "don't ask again" choices; disabled while neither is set.
class ResetConfirmationsButton : public QWidget {
public:
    explicit ResetConfirmationsButton(Config& config, QWidget* parent = nullptr);
    QPushButton* button() const { return button_; }
    bool hasSkippedConfirmations() const { return hasSkipped_; }
    void refreshSkipped();
    void resetConfirmations();

private:
    Config& config_;
    QPushButton* button_;
    bool hasSkipped_ = false;
    std::vector<platform::AnyCancellable> watch_;
};

class GeneralTab : public QWidget {
public:
    static constexpr double autoRebuildDelaySeconds = 1.0;
    static constexpr double pulseSeconds = 0.3;

    // What the page starts; by default the application delegate's automatic rebuild and the
    // confirmed rebuild command of the menus.
    struct RebuildActions {
        std::function<void()> autoRebuild;
        std::function<void()> manualRebuild;
    };
    static void setRebuildActionsForTesting(RebuildActions actions);

    explicit GeneralTab(Config& config, QWidget* parent = nullptr);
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
