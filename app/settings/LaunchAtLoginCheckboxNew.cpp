/*
 * Shows a switch that edits either a caller's binding or the system's login item. The choice is
 * fixed at construction: with a binding, the login item is neither read nor changed. User toggles
 * arrive through the toggled signal, while show() sets the switch silently.
 */
#include "app/settings/LaunchAtLoginCheckboxNew.h"

#include "Divodizara/core/Logger.h"

#include "Pavane/foundation/Localization.h"
#include "platform/ui/LoginItem.h"
#include "platform/ui/SwitchControl.h"

#include <QHBoxLayout>
#include <QSignalBlocker>

namespace lumbra {

LaunchAtLoginCheckboxNew::LaunchAtLoginCheckboxNew(std::optional<pavane::Binding<bool>> intent, QWidget* parent)
    : LaunchAtLoginCheckboxNew(std::move(intent), platform::LoginItem::mainApp(), parent) {}

LaunchAtLoginCheckboxNew::LaunchAtLoginCheckboxNew(std::optional<pavane::Binding<bool>> intent, platform::LoginItem& item,
                                                   QWidget* parent)
    : QWidget(parent), intent_(std::move(intent)), item_(item), switch_(new platform::SwitchControl(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(switch_);
    switch_->setAccessibleName(pavane::localizedQString("prelude_settings_login_a11y"));
    // The starting state is set before the signal is connected, and only one of the two sources is
    // asked for it.
    show(intent_ ? intent_->get() : item_.status() == platform::LoginItem::Status::enabled);
    connect(switch_, &QAbstractButton::toggled, this, [this](bool on) {
        if (intent_) intent_->set(on);
        else launchAtLoginApply(on);
    });
}

bool LaunchAtLoginCheckboxNew::isEnabledShown() const { return switch_->isChecked(); }

void LaunchAtLoginCheckboxNew::show(bool on) {
    // Without the blocker, putting the switch back after a failure would emit toggled and run
    // launchAtLoginApply() again with the opposite value.
    QSignalBlocker block(switch_);
    switch_->setChecked(on);
}

void LaunchAtLoginCheckboxNew::launchAtLoginApply(bool enabled) {
    auto done = enabled ? item_.registerItem() : item_.unregister();
    if (done.isSuccess()) return;
    divodizara::BasicLogger::log("LoginItem", done.error(), false);
    // Asks the item again and does not simply invert enabled, since a failed call does not tell
    // which state the entry is in.
    show(item_.status() == platform::LoginItem::Status::enabled);
}

}  // namespace lumbra
