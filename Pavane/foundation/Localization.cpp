/*
 * Resolves text keys, dates and icons for the user's language. A text lookup picks a locale
 * identifier, reduces it to a checked language code, finds a strings table for that code and then
 * applies arguments and line breaks. The public text functions add a second try in English when
 * the first answer equals the key. The forced locale is the one piece of state shared in this
 * code; it is guarded by a mutex and copied out, so no lock is held while tables are read.
 */
#include "Pavane/foundation/Localization.h"

#include "Pavane/foundation/StringsTable.h"
#include "Divodizara/core/DateFormatter.h"
#include "platform/core/Bundle.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QWidget>

#include <sys/stat.h>

#include <memory>
#include <mutex>

namespace pavane {

namespace {

// The mutex and the value below are allocated once and never freed, so a lookup during program
// exit still finds them intact.
std::mutex& forcedMutex() {
    static auto* m = new std::mutex();
    return *m;
}
// Access only while holding forcedMutex().
std::optional<std::string>& forced() {
    static auto* value = new std::optional<std::string>();
    return *value;
}

// Plain ASCII ranges keep the check independent of the C locale.
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isAlnum(char c) { return isLower(c) || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The language's ".lproj" folder in the resource folder, when it is a folder. The code is a
// checked language code (letters only), so it never leaves the resource folder.
std::optional<std::string> lprojFolder(const std::string& resources, const std::string& code) {
    std::string path = resources + "/" + code + ".lproj";
    struct stat st {};
    // A regular file with the folder's name does not count, so the caller goes on to the English
    // folder.
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return path;
}

constexpr const char* kTableFile = "/Localizable.strings";

// The table a lookup in that language reads: the language's folder, else the English one; absent
// without either folder; null when the folder has no readable table.
std::optional<std::shared_ptr<const StringsTable>> tableFor(const std::string& code) {
    auto resources = platform::Bundle::main().resourcePath();
    if (!resources) return std::nullopt;
    // Every text of a window is looked up on each open: reading the language's table straight
    // away answers with one file check in the usual case (a table found proves that its folder is
    // a folder). Only a language without a readable table walks the folder fallbacks.
    if (auto table = StringsTable::load(*resources + "/" + code + ".lproj" + kTableFile)) return table;
    auto folder = lprojFolder(*resources, code);
    if (!folder) folder = lprojFolder(*resources, "en");
    if (!folder) return std::nullopt;
    // The outer optional is present even if the table is null. The lookup then answers with the
    // key instead of the error text.
    return StringsTable::load(*folder + kTableFile);
}

std::string errorText(const std::string& localeIdentifier, std::string_view key) {
    return "LOCALIZTION ERROR: " + localeIdentifier + ", key:" + std::string(key);
}

void replaceEscapedNewlines(std::string& text) {
    std::size_t at = 0;
    while ((at = text.find("\\n", at)) != std::string::npos) {
        text.replace(at, 2, "\n");
        // Continues after the inserted line break. The scan knows no escaped backslash: two
        // backslashes and an "n" become one backslash and a line break.
        at += 1;
    }
}

}  // namespace

std::optional<std::string> forceCurrentLocale() {
    std::lock_guard lock(forcedMutex());
    return forced();
}

void setForceCurrentLocale(std::optional<std::string> identifier) {
    std::lock_guard lock(forcedMutex());
    forced() = std::move(identifier);
}

std::string systemLocaleIdentifier() {
    QLocale system = QLocale::system();
    if (system.language() == QLocale::C) return "en";
    std::string name = system.name().toStdString();
    return name.empty() || name == "C" || name == "POSIX" ? "en" : name;
}

std::string chosenLocaleIdentifier() {
    // Works on one copy, so a change by another thread cannot fall between the test and the use.
    if (auto f = forceCurrentLocale()) return *f;
    return systemLocaleIdentifier();
}

// Accepts the whole identifier or nothing. For "zh-Hans" the letters stop at 2, the subtag "Hans"
// has length 4, and the result is "zh". "de_" fails on an empty subtag and "../en" on having no
// leading letters. This check is what keeps path characters out of the folder name built from the
// code.
std::optional<std::string> languageCode(std::string_view id) {
    std::size_t i = 0;
    while (i < id.size() && isLower(id[i])) ++i;
    if (i < 2 || i > 3) return std::nullopt;
    std::size_t subtags = 0;
    std::size_t p = i;
    while (p < id.size()) {
        // Also rejects a code that runs straight into other characters, such as "deDE", and an
        // encoding suffix as in "en_US.UTF-8".
        if (id[p] != '-' && id[p] != '_') return std::nullopt;
        std::size_t q = p + 1;
        while (q < id.size() && isAlnum(id[q])) ++q;
        std::size_t length = q - p - 1;
        // Subtags need 2 to 8 characters, and at most three are allowed.
        if (length < 2 || length > 8 || ++subtags > 3) return std::nullopt;
        p = q;
    }
    return std::string(id.substr(0, i));
}

std::string localizedLookup(std::string_view key, const std::string& localeIdentifier,
                            const std::vector<LocalizedArg>& params) {
    auto code = languageCode(localeIdentifier);
    if (!code) return errorText(localeIdentifier, key);
    auto table = tableFor(*code);
    if (!table) return errorText(localeIdentifier, key);

    // Starts with the key, so a null table or a missing entry leaves the key as the answer.
    std::string text(key);
    if (*table) {
        if (auto value = (*table)->value(key)) text = std::move(*value);
    }
    // Formatting comes before the newline step, so a backslash and "n" inside an argument also
    // become a line break. Without arguments the formatter is skipped and "%%" stays as written.
    if (!params.empty()) text = formatLocalized(text, params);
    replaceEscapedNewlines(text);
    return text;
}

std::string localized(std::string_view key) { return localized(key, std::nullopt, {}); }

std::string localized(std::string_view key, const std::optional<std::string>& locale,
                      const std::vector<LocalizedArg>& params) {
    std::string chosen = locale ? *locale : chosenLocaleIdentifier();
    std::string text = localizedLookup(key, chosen, params);
    // The error text differs from the key, so a malformed locale returns it here without trying
    // English.
    if (text != key) return text;
    return localizedLookup(key, "en", params);
}

std::string localizedStr(const LocalizedStringKey& key, const std::optional<std::vector<LocalizedArg>>& params,
                         const std::optional<std::string>& locale) {
    const std::string chosen = locale ? *locale : chosenLocaleIdentifier();
    // Looks up without arguments so that the comparison with the key sees the unformatted text;
    // arguments are applied once at the end. Line breaks are therefore already converted, and a
    // backslash and "n" inside an argument stay as they are.
    std::string text = localizedLookup(key.key, chosen, {});
    if (text == key.key) text = localizedLookup(key.key, "en", {});
    if (params) text = formatLocalized(text, *params);
    return text;
}

std::string localized(const LocalizedStringKey& key) { return localizedStr(key); }

std::string localizedEn(const LocalizedStringKey& key) { return localizedStr(key, std::nullopt, std::string("en")); }

std::string currentDateString(platform::Date date) {
    divodizara::DateFormatter formatter;
    formatter.setDateStyle(divodizara::DateFormatter::Style::mediumStyle);
    formatter.setTimeStyle(divodizara::DateFormatter::Style::noStyle);
    // Without a forced locale the formatter keeps its default one.
    if (auto forced = forceCurrentLocale())
        formatter.setLocale(divodizara::Locale(languageCode(*forced) ? *forced : std::string("en")));
    return formatter.string(date);
}

QWidget* forceLocale(QWidget* widget, const std::optional<std::string>& identifier) {
    if (!widget || !identifier) return widget;
    const QString system = QLocale::system().name();
    if (QString::fromStdString(*identifier) == system) return widget;
    const QLocale wanted(QString::fromStdString(languageCode(*identifier) ? *identifier : std::string("en")));
    // The second comparison uses Qt's completed name: "de" becomes "de_DE", which matches a German
    // system although the raw strings differ.
    if (wanted.name() == system) return widget;
    widget->setLocale(wanted);
    return widget;
}

namespace {

// The bundle's image asset of that name: the first of its image types in the resource folder.
QIcon bundleImageAsset(const std::string& name) {
    // The order is the preference. A file that exists but cannot be read as an image is passed
    // over for the next type.
    for (const char* type : {"png", "svg", "jpg"}) {
        if (auto path = platform::Bundle::main().path(name, type)) {
            QImageReader reader(QString::fromStdString(*path));
            if (reader.canRead()) return QIcon(QString::fromStdString(*path));
        }
    }
    return {};
}

}  // namespace

QIcon imageFromPackageResource(const std::string& name, const std::string& type) {
    if (auto path = platform::Bundle::main().path(name, type)) {
        QImageReader reader(QString::fromStdString(*path));
        if (reader.canRead()) return QIcon(QString::fromStdString(*path));
    }
    return bundleImageAsset(name);
}

QIcon imageNamed(const std::string& name) {
    const QString themeName = QString::fromStdString(name);
    // The theme is asked first whether it has the icon, so that a missing one leads to the bundle
    // instead of a null icon.
    if (!themeName.isEmpty() && QIcon::hasThemeIcon(themeName)) return QIcon::fromTheme(themeName);
    return bundleImageAsset(name);
}

QString localizedQString(std::string_view key) { return QString::fromStdString(localized(key)); }

QString localizedQString(std::string_view key, const std::optional<std::string>& locale,
                         const std::vector<LocalizedArg>& params) {
    return QString::fromStdString(localized(key, locale, params));
}

}  // namespace pavane
