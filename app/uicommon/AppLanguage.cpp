/*
 * Holds the chosen interface language and carries a change through to the stored setting, the text
 * lookup, the menus and screen readers. AppLanguage::set drives this in a fixed order, and its
 * notification then reaches the registered menus and the observing widgets through the main queue.
 * Menu items carry no key of their own: retitle finds it by looking up the text an item shows now
 * in a table from translated title to key. The registered menus and the title keys are shared by
 * the whole process, and installObservers must supply the keys before any title can be recognised.
 */
#include "app/uicommon/AppLanguage.h"

#include "app/uicommon/QtTranslations.h"

#include "platform/ui/Announcement.h"

#include "Pavane/foundation/Localization.h"
#include "Pavane/foundation/StringsTable.h"
#include "platform/core/Bundle.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QAccessible>
#include <QAccessibleEvent>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace lumbra {

namespace {

// The last named fallback of displayName, used when the tables have no name for the language. A
// code added to supportedCodes needs an entry here too, or it may be shown as the bare code.
const std::map<std::string, std::string> englishNames = {
    {"en", "English"}, {"de", "German"}, {"es", "Spanish"}, {"ru", "Russian"}, {"uk", "Ukrainian"}};

// The keys given to installObservers.
std::vector<std::string>& installedMenuTitleKeys() {
    static auto* keys = new std::vector<std::string>();
    return *keys;
}

// The entries turn null by themselves when a menu is destroyed, so whoever walks the list has to
// check them.
std::vector<QPointer<QMenu>>& mainMenus() {
    static auto* menus = new std::vector<QPointer<QMenu>>();
    return *menus;
}

void announceToScreenReaders(const std::string& text) { platform::announceToScreenReaders(QString::fromStdString(text)); }

// The caller must not pass null: a destroyed menu's entry compares equal to it and would count as
// a match.
bool isMainMenu(QMenu* menu) {
    for (const auto& m : mainMenus())
        if (m == menu) return true;
    return false;
}

// Whether the menu is a registered one or lies inside one: walk up from a submenu to the menu
// that holds its item.
bool isInsideMainMenu(QMenu* menu) {
    // The limit of 32 levels ends the walk even if menus hold each other in a ring.
    for (int depth = 0; menu && depth < 32; ++depth) {
        if (isMainMenu(menu)) return true;
        QMenu* super = nullptr;
        for (QObject* holder : menu->menuAction()->associatedObjects()) {
            // An action can also sit in widgets that are not menus, so the first holder that is
            // another menu is taken as the parent.
            if (auto* m = qobject_cast<QMenu*>(holder); m && m != menu) {
                super = m;
                break;
            }
        }
        menu = super;
    }
    return false;
}

// Re-titles a menu of the main menu as it opens, at once and once more on the next turn (items
// that the menu's owner fills in as it opens are then covered too).
class MenuOpenFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* menu = qobject_cast<QMenu*>(watched); menu && isInsideMainMenu(menu)) {
                AppLanguage::retitle(menu);
                // The menu may be destroyed before the queued call runs, so the call holds a
                // guarded pointer.
                QPointer<QMenu> guard(menu);
                platform::DispatchQueue::main()->async([guard] {
                    if (guard) AppLanguage::retitle(guard.data());
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

AppLanguage& AppLanguage::shared() {
    static auto* language = new AppLanguage();
    return *language;
}

AppLanguage::AppLanguage() : AppLanguage(platform::UserDefaults::standard()) {}

AppLanguage::AppLanguage(platform::UserDefaults& defaults, Announcer announcer)
    : defaults_(defaults), announcer_(announcer ? std::move(announcer) : Announcer(announceToScreenReaders)) {
    // The value goes straight into the field and not through set(), so loading it writes nothing
    // back, posts nothing and announces nothing.
    if (auto stored = defaults_.stringForKey("uiLanguage")) code.set(validCode(*stored));
}

const std::vector<std::string>& AppLanguage::supportedCodes() {
    static const std::vector<std::string> codes = {"en", "de", "es", "ru", "uk"};
    return codes;
}

std::optional<std::string> AppLanguage::validCode(const std::string& text) {
    const auto& codes = supportedCodes();
    if (std::find(codes.begin(), codes.end(), text) == codes.end()) return std::nullopt;
    return text;
}


void AppLanguage::set(std::optional<std::string> newCode) {
    // Only the five languages the tables cover: any other text would be stored and then read
    // back as the system language, and would reach the lookup's locale.
    if (newCode && !validCode(*newCode)) return;
    // None equals none here, so choosing the system language twice also stops at this line.
    if (newCode == code.get()) return;
    code.set(newCode);
    if (newCode) defaults_.set(platform::DefaultsValue(*newCode), "uiLanguage");
    else defaults_.removeObject("uiLanguage");
    // The lookup and Qt's texts switch before the counter grows and the notification goes out,
    // because whoever reacts to those looks its texts up again and must get the new language.
    pavane::setForceCurrentLocale(newCode);
    followInterfaceLanguage();
    updateCounter.set(updateCounter.get() + 1);
    platform::NotificationCenter::defaultCenter().post("lbLanguageDidChange");

    const std::string text = pavane::localized("settings_general_language") + ": " + displayName(newCode.value_or(""));
    announcer_(text);
}

// For "de" the key is "language_name_de". A lookup that returns the key itself counts as missing,
// and then the result is "German". An unknown code such as "fr" comes back as "fr".
std::string AppLanguage::displayName(const std::string& code) {
    if (code.empty()) return pavane::localized("settings_general_language_system");
    const std::string key = "language_name_" + code;
    if (std::string name = pavane::localized(key); name != key) return name;
    if (auto it = englishNames.find(code); it != englishNames.end()) return it->second;
    return code;
}

void AppLanguage::installObservers(std::vector<std::string> menuTitleKeys) {
    static bool installed = false;
    if (installed) return;
    installed = true;
    installedMenuTitleKeys() = std::move(menuTitleKeys);
    // Both stay for the life of the process.
    static auto* token = new platform::NotificationCenter::ObserverToken(
        platform::NotificationCenter::defaultCenter().addObserver(
            "lbLanguageDidChange", platform::DispatchQueue::main(), [](const platform::Notification&) { retitleMainMenu(); }));
    (void)token;
    // The filter sits on the application object, so it sees the events of every menu without being
    // attached to each one. The application must exist by now, since later calls return early.
    if (auto* app = QCoreApplication::instance()) app->installEventFilter(new MenuOpenFilter(app));
}

void AppLanguage::addMainMenu(QMenu* menu) {
    if (!menu || isMainMenu(menu)) return;
    auto& menus = mainMenus();
    // Entries of destroyed menus are dropped here, so the list does not grow as windows come and
    // go.
    menus.erase(std::remove_if(menus.begin(), menus.end(), [](const QPointer<QMenu>& m) { return m.isNull(); }), menus.end());
    menus.emplace_back(menu);
}

void AppLanguage::retitleMainMenu() {
    for (const auto& menu : mainMenus())
        if (menu) retitle(menu.data());
}

// Works from whatever language the item shows now, so the same call serves any switch, and
// repeating it changes nothing. Items whose text is not in the table keep it, but their submenus
// are still visited.
void AppLanguage::retitle(QMenu* menu) {
    if (!menu) return;
    const auto& table = menuKeyByTitle();
    for (QAction* action : menu->actions()) {
        if (auto it = table.find(action->text().toStdString()); it != table.end()) {
            const QString title = pavane::localizedQString(it->second);
            if (title != action->text()) action->setText(title);
        }
        if (QMenu* submenu = action->menu(); submenu && submenu != menu) retitle(submenu);
    }
}

const std::map<std::string, std::string>& AppLanguage::menuKeyByTitle() {
    // Built once the keys are installed; before that no title is known.
    static const std::map<std::string, std::string> none;
    // This check comes before the static table, so a call made too early does not fix an empty
    // table for good.
    if (installedMenuTitleKeys().empty()) return none;
    static const auto* table = [] {
        auto* map = new std::map<std::string, std::string>();
        for (const auto& language : supportedCodes()) {
            auto folder = platform::Bundle::main().path(language, "lproj");
            if (!folder) continue;
            auto strings = pavane::StringsTable::load(*folder + "/Localizable.strings");
            if (!strings) continue;
            for (const auto& key : installedMenuTitleKeys()) {
                auto title = strings->value(key);
                // An untranslated entry is left out. When two keys share a title the later one
                // wins: with keys a and b both reading "Open", the table maps "Open" to b.
                if (!title || *title == key) continue;
                (*map)[*title] = key;
            }
        }
        return map;
    }();
    return *table;
}

void observesAppLanguage(QWidget* root, std::function<void()> retitle) {
    // An empty function is turned away here, since calling it later would throw.
    if (!root || !retitle) return;
    // The observer lives in an object owned by the widget, so it goes with it.
    struct Observer : QObject {
        platform::NotificationCenter::ObserverToken token;
    };
    auto* observer = new Observer;
    observer->setParent(root);
    QPointer<QWidget> guard(root);
    observer->token = platform::NotificationCenter::defaultCenter().addObserver(
        "lbLanguageDidChange", platform::DispatchQueue::main(), [guard, retitle = std::move(retitle)](const platform::Notification&) {
            if (guard) retitle();
        });
}

}  // namespace lumbra
