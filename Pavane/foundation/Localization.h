#pragma once

// Texts looked up by key in the application's strings tables.
//
// Every user-visible text is a key in lower snake case ("menu_whats_new"). The tables live in the
// main bundle's resource folder as "<language>.lproj/Localizable.strings" (see StringsTable.h),
// one folder per bare language code: "de_AT" and "de" both read de.lproj.
//
// Choosing the locale: an explicit locale; else the forced locale when one is set; else the
// system's (the C/POSIX locale counts as English).
//
// One lookup (key, locale, arguments):
//   1. The locale identifier must be a language code of two or three lower-case letters, optionally
//      followed by "-" or "_" subtags ("de", "en_GB", "zh-Hans", "sr_Latn_RS"). Anything else never
//      becomes a folder name: the lookup answers the error text (below).
//   2. The language's folder, else the English folder, else the error text.
//   3. The key's text in that folder's table; the key itself when the table lacks it (or there is
//      no readable table).
//   4. With at least one argument the text is formatted by formatLocalized (never by printf).
//   5. Every backslash followed by "n" becomes a line break.
// Error text: "LOCALIZTION ERROR: " + the locale identifier + ", key:" + the key (not formatted).
//
// localized(key) and localized(key, locale, params) look up in the chosen locale and, when the
// answer is the key itself, once more in English ("en"), whose answer is returned whatever it is.
// Arguments are applied exactly once on either path.
//
// Tables are read again whenever their file changes; a change of the forced locale takes effect at
// the next lookup. Safe from any thread.

#include "pavane_export.h"

#include "Pavane/foundation/LocalizedFormat.h"
#include "platform/core/Date.h"

#include <QIcon>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace pavane {

// The process-wide forced locale: a locale identifier (the application stores a bare language
// code) that replaces the system locale in every lookup; absent: the system locale is used.
PAVANE_EXPORT std::optional<std::string> forceCurrentLocale();
PAVANE_EXPORT void setForceCurrentLocale(std::optional<std::string> identifier);

// The system locale's identifier ("de_DE"); "en" for the C and POSIX locales.
PAVANE_EXPORT std::string systemLocaleIdentifier();
// The locale a lookup without an explicit locale uses: the forced one, else the system's.
PAVANE_EXPORT std::string chosenLocaleIdentifier();

// The bare language code of a well-formed locale identifier (see step 1), else nothing.
PAVANE_EXPORT std::optional<std::string> languageCode(std::string_view localeIdentifier);

PAVANE_EXPORT std::string localized(std::string_view key);
PAVANE_EXPORT std::string localized(std::string_view key, const std::optional<std::string>& locale,
                                    const std::vector<LocalizedArg>& params);
// The same texts as a QString, for widget titles and labels.
PAVANE_EXPORT QString localizedQString(std::string_view key);
PAVANE_EXPORT QString localizedQString(std::string_view key, const std::optional<std::string>& locale,
                                       const std::vector<LocalizedArg>& params);

// One lookup, without the English retry.
PAVANE_EXPORT std::string localizedLookup(std::string_view key, const std::string& localeIdentifier,
                                          const std::vector<LocalizedArg>& params);

// A localisation key handed to a control as a key (not as text to show verbatim).
struct LocalizedStringKey {
    std::string key;
};

// The key's text in the given locale, else the chosen one, with the English retry. A present
// argument list (even an empty one) formats the text through formatLocalized, so "%%" becomes "%";
// an absent one leaves it as the table has it.
PAVANE_EXPORT std::string localizedStr(const LocalizedStringKey& key,
                                       const std::optional<std::vector<LocalizedArg>>& params = std::nullopt,
                                       const std::optional<std::string>& locale = std::nullopt);
// localizedStr without arguments, in the chosen locale and in English.
PAVANE_EXPORT std::string localized(const LocalizedStringKey& key);
PAVANE_EXPORT std::string localizedEn(const LocalizedStringKey& key);

// The date (not the time) in the medium style of the forced locale, else of the user's locale
// ("13 Dec 2026", "13.12.2026"). A malformed forced identifier writes it in English.
PAVANE_EXPORT std::string currentDateString(platform::Date date);

// Sets the widget's locale to the one the identifier names, unless the identifier is absent or
// names the system locale (compared with the system's, never with the forced one). A malformed
// identifier names English. Returns the widget.
PAVANE_EXPORT QWidget* forceLocale(QWidget* widget, const std::optional<std::string>& identifier);

// The main bundle's file "<name>.<type>" when an image can be read from it, else the bundle's image
// asset of that name (any of its image types).
PAVANE_EXPORT QIcon imageFromPackageResource(const std::string& name, const std::string& type);
// The desktop icon theme's icon of that name, else the bundle's image asset of that name. Null
// when neither has one.
PAVANE_EXPORT QIcon imageNamed(const std::string& name);

// The library's locale identifiers ("ge" is the library's own code for Georgian).
struct Locales {
    static constexpr std::string_view en = "en";
    static constexpr std::string_view uk = "uk";
    static constexpr std::string_view ru = "ru";
    static constexpr std::string_view ge = "ge";
};

}  // namespace pavane
