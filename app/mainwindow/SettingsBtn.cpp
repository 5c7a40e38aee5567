/*
 * Shows one flat icon button and keeps its look current: refresh() sets icon and accessible name
 * together, run once at construction and again on each palette or language change. The click asks
 * for the current panel at that moment, so no panel pointer is kept here.
 */
#include "app/mainwindow/SettingsBtn.h"

#include "app/uicommon/AppLanguage.h"
#include "app/uicommon/PanelControl.h"

#include "Pavane/foundation/Localization.h"
#include "platform/ui/SymbolIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

namespace lumbra {

SettingsBtn::SettingsBtn(QWidget* parent) : QWidget(parent), button_(new QToolButton(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    button_->setAutoRaise(true);
    button_->setIconSize(QSize(16, 16));
    layout->addWidget(button_);
    QObject::connect(button_, &QToolButton::clicked, [] {
        if (PanelControl* panel = PanelControl::current()) panel->showGearMenu();
    });
    refresh();
    observesAppLanguage(this, [this] { refresh(); });
}

void SettingsBtn::refresh() {
    button_->setIcon(platform::SymbolIcons::icon(QStringLiteral("slider.horizontal.3"), palette().color(QPalette::WindowText), 16));
    button_->setAccessibleName(pavane::localizedQString("settings_window_title"));
}

void SettingsBtn::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The icon is built with the text colour of the time, so a new palette needs a new icon.
    if (event->type() == QEvent::PaletteChange) refresh();
}

}  // namespace lumbra
