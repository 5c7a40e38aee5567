#pragma once

// The onboarding's last page: three rows on rounded tiles, the same controls as the settings
// window's: launch at login (the onboarding's intent only: nothing is registered before the
// onboarding finishes), the global shortcut (a help icon and the shortcut field; written at once)
// and the recents timeline (the days slider and its label; written at once).
//
// While the shortcut field records, a click on the page's subtitle or rows ends the recording and
// does nothing else: a near-invisible layer over them takes the click (the switch and the slider
// under it get nothing); the shortcut field itself is not covered. Main thread only.

#include "Pavane/foundation/Binding.h"

#include "platform/reactive/CancellableBag.h"

#include <QWidget>

#include <utility>
#include <vector>

class QImage;
class QLabel;

namespace lumbra {

class Config;
class HotKeyFieldViewModel;
class HotkeyField;
class LaunchAtLoginCheckboxNew;
class PreludeScreenChrome;
class RecentsTimelineTrackpad;

// The text column of a setting row: a semibold title over a wrapping subtitle, at most 350 wide,
// one accessible element.
class TextBlock : public QWidget {
    Q_OBJECT
public:
    TextBlock(const QString& hdr, const QString& subttl, QWidget* parent = nullptr);

protected:
    // The subtitle is the block's text colour at 85 %, again after every palette change.
    void changeEvent(QEvent* event) override;

private:
    void tintSubtitle();
    QLabel* subtitle_;
};

class SettingsScreenView : public QWidget {
    Q_OBJECT
public:
    SettingsScreenView(HotKeyFieldViewModel& hotkeyModel, pavane::Binding<bool> launchAtLoginIntent, Config& config,
                       QWidget* parent = nullptr);

    // The number the days label shows for a stored value: a whole number of 30 to 150 days; a value
    // that is not finite shows 150.
    static int shownDays(double stored);

    PreludeScreenChrome* chrome() const { return chrome_; }
    LaunchAtLoginCheckboxNew* loginSwitch() const { return login_; }
    RecentsTimelineTrackpad* trackpad() const { return trackpad_; }
    HotkeyField* hotkeyField() const { return field_; }
    QLabel* daysLabel() const { return days_; }
    // The page's subtitle and the rows' symbols, tinted for the colour scheme in effect.
    QLabel* subtitle() const { return subtitle_; }
    std::vector<QLabel*> rowSymbols() const;
    // The image a row's symbol shows in the scheme in effect.
    static QImage symbolImage(const QString& symbol);
    // The click-catching layers shown while the shortcut field records.
    const std::vector<QWidget*>& tapCatchers() const { return catchers_; }

private:
    void showDays();
    void setCatchersShown(bool shown);
    // Colours that come from the scheme, again after every change of the colour theme.
    void applyColors();

    HotKeyFieldViewModel& hotkeyModel_;
    Config& config_;
    PreludeScreenChrome* chrome_ = nullptr;
    LaunchAtLoginCheckboxNew* login_ = nullptr;
    RecentsTimelineTrackpad* trackpad_ = nullptr;
    HotkeyField* field_ = nullptr;
    QLabel* days_ = nullptr;
    QLabel* subtitle_ = nullptr;
    std::vector<std::pair<QLabel*, QString>> symbols_;
    std::vector<QWidget*> catchers_;
    platform::CancellableBag watch_;
};

}  // namespace lumbra
