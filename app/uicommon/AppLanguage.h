#pragma once

// The language the user chose inside the application, or none for the system's: English, German,
// Spanish, Russian or Ukrainian. Stored in the standard user defaults under "uiLanguage" as a bare
// language code; a stored text that is not one of the five codes (capitals included) reads as none.
// Start-up hands it to the text lookup's forced locale before any window exists.
//
// set() is the one way to change it. A change takes effect at once, without a restart:
//   - every later text lookup uses the new language (Pavane's forced locale), and so do Qt's own
//     texts (its dialogs' labels and buttons), open widgets included: QtTranslations.h. None means
//     the system locale's language when the tables have it, else English, for both;
//   - "lbLanguageDidChange" is posted on the default notification centre (object none), on which
//     windows that set their own titles re-title themselves, and updateCounter grows by one for
//     views that rebuild on it;
//   - the application's menus are re-titled: each item whose title is the translation of one of
//     the menu keys (in any of the five languages) gets that key's text in the new language;
//   - screen readers hear "Language: <name>" in the new language.
//
// Linux has no global menu bar: the command groups of the main menu live in the status menu and
// in the windows' menus, which register with addMainMenu(). Those are re-titled on every change
// and again whenever one of them (or a submenu of one) opens. Other menus (a tile's context menu)
// are left alone. Main thread only.

#include "platform/reactive/Published.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QWidget;

namespace platform {
class UserDefaults;
}

namespace lumbra {

class AppLanguage {
public:
    // Made on first use over the standard user defaults, never freed.
    static AppLanguage& shared();

    // How a change is told to screen readers (the text "Language: <name>").
    using Announcer = std::function<void(const std::string&)>;

    // A language over another defaults store and announcer (tests); no announcer: an alert event
    // on a hidden label, as the shared one does.
    explicit AppLanguage(platform::UserDefaults& defaults, Announcer announcer = {});

    // "en", "de", "es", "ru", "uk", in this order.
    static const std::vector<std::string>& supportedCodes();
    // The code when it is a supported one, else none.
    static std::optional<std::string> validCode(const std::string& text);

    platform::Published<std::optional<std::string>> code;
    platform::Published<std::int64_t> updateCounter{std::int64_t{0}};

    // Switches the language (none: the system's). Choosing the language in effect, or a code that
    // is not one of the five, does nothing.
    void set(std::optional<std::string> newCode);

    // The language's name in the interface language; "" names the system language. Falls back to
    // the English name, and to the code itself for a code outside the five.
    static std::string displayName(const std::string& code);

    // Observes "lbLanguageDidChange" and menus opening, to keep the registered menus in the
    // current language. `menuTitleKeys` are the keys whose translations identify menu items, in
    // lookup order (the shell's command table gives them); no menu is re-titled before. Safe to
    // call more than once: the first call's keys stay.
    static void installObservers(std::vector<std::string> menuTitleKeys);
    // Registers a menu that carries main-menu commands (the status menu, a window's menu).
    static void addMainMenu(QMenu* menu);
    // Re-titles every registered menu with its submenus, or one menu with its submenus.
    static void retitleMainMenu();
    static void retitle(QMenu* menu);
    // Translated title → menu key, over the five languages, built once.
    static const std::map<std::string, std::string>& menuKeyByTitle();

private:
    AppLanguage();
    platform::UserDefaults& defaults_;
    Announcer announcer_;
};

// What a window root does to follow the language: `retitle` runs on the main queue after every
// change (it looks its texts up again), for as long as the widget lives.
void observesAppLanguage(QWidget* root, std::function<void()> retitle);

}  // namespace lumbra
