/*
 * Fills a window's menu bar from the shared commands and fills it anew when the language changes.
 * The bar holds no command logic: SettingsMenuActions supplies entries, titles and actions, while
 * a separate key monitor calls the same commands for presses outside the bar.
 */
#include "app/shell/ReplaceMenus.h"

#include "app/shell/SettingsMenuActions.h"
#include "app/uicommon/AppLanguage.h"

#include "Divodizara/system/BundleInfo.h"
#include "platform/core/Bundle.h"
#include "platform/ui/EventMonitor.h"
#include "platform/ui/Menu.h"

namespace lumbra {

ReplaceMenus::ReplaceMenus(SettingsMenuActions& commands, QWidget* parent) : QMenuBar(parent), commands_(commands) {
    setObjectName(QStringLiteral("LBMenuBar"));
    // Inside the window, never handed to a desktop's global menu (none exists to take it).
    setNativeMenuBar(false);
    // The first build is made here; the observer below takes care of later language changes.
    rebuild();
    observesAppLanguage(this, [this] { rebuild(); });
}

void ReplaceMenus::rebuild() {
    clear();
    auto* app = new platform::Menu(QString::fromStdString(divodizara::appName(platform::Bundle::main())), this);
    app->setObjectName(QStringLiteral("LBAppMenu"));
    commands_.makeAppMenu(*app);
    addMenu(app);
    // Created without a title because makeHelpMenu() sets the translated one before the menu joins
    // the bar.
    auto* help = new platform::Menu(QString(), this);
    help->setObjectName(QStringLiteral("LBHelpMenu"));
    commands_.makeHelpMenu(*help);
    addMenu(help);
}

std::unique_ptr<platform::EventMonitor> appWideShortcuts(SettingsMenuActions& commands) {
    return platform::EventMonitor::addLocalMonitor(platform::EventType::keyDown, [&commands](const platform::Event& event) {
        // Only presses in one of the application's windows, with Ctrl alone.
        if (!event.window || event.modifierFlags != platform::KeyModifiers(platform::KeyModifier::command))
            return platform::EventDisposition::pass;
        if (event.qtKey == Qt::Key_Comma) {
            commands.openSettings();
            return platform::EventDisposition::swallow;
        }
        if (event.qtKey == Qt::Key_Q) {
            commands.quitApp();
            return platform::EventDisposition::swallow;
        }
        // Whatever was not matched goes on to the window, so typing and other shortcuts keep
        // working.
        return platform::EventDisposition::pass;
    });
}

}  // namespace lumbra
