#pragma once

// The "open at login" switch. Given a binding (the onboarding's page collects the choice first),
// it edits that binding and nothing else. Without one it shows the login item's state when it is
// built and applies each change the user makes: on registers the autostart entry, off removes it.
// When that fails, the failure is logged under "LoginItem" and the switch shows the entry's real
// state again; showing it runs nothing (it never undoes a failed register by unregistering).
// Main thread.

#include "Pavane/foundation/Binding.h"

#include <QWidget>

#include <optional>

namespace platform {
class LoginItem;
class SwitchControl;
}  // namespace platform

namespace lumbra {

class LaunchAtLoginCheckboxNew : public QWidget {
public:
    explicit LaunchAtLoginCheckboxNew(std::optional<pavane::Binding<bool>> intent = std::nullopt, QWidget* parent = nullptr);
    // The same over another login item (tests).
    LaunchAtLoginCheckboxNew(std::optional<pavane::Binding<bool>> intent, platform::LoginItem& item, QWidget* parent = nullptr);

    bool isEnabledShown() const;
    platform::SwitchControl* toggle() const { return switch_; }

private:
    void launchAtLoginApply(bool enabled);
    void show(bool on);

    std::optional<pavane::Binding<bool>> intent_;
    platform::LoginItem& item_;
    platform::SwitchControl* switch_;
};

}  // namespace lumbra
