#pragma once

// Qt's own texts in the interface language: what Qt's widgets write themselves (the labels,
// buttons and column headers of its file dialog, its message boxes' standard buttons, a text
// field's context menu). Qt keeps them in catalogues of its own, "qtbase_<language>.qm" in its
// translations folder (Debian's qt6-translations-l10n, which scripts/setup installs); nothing loads
// them unless the application does.
//
//   followInterfaceLanguage();   // at start-up, and after every change of the language
//
// The interface language is the one Lumbra's own texts are looked up in: the language chosen in
// the settings, else the system locale's, when it is one of the five the tables have, else English
// (the tables' fallback), so Qt's texts never speak another language than the window around them.
// Following it replaces the catalogue installed before on the application by the language's
// (found by the locale's names, "de_DE" then "de"); Qt then sends every widget a LanguageChange
// event, on which its own widgets, open ones included, write their texts again. A catalogue that
// cannot be read is logged and leaves Qt's texts in English.
//
// Main thread; an application object must exist.

#include <QString>

#include <string>

namespace lumbra {

// The language the interface speaks now: one of AppLanguage::supportedCodes().
std::string interfaceLanguage();

// Installs Qt's catalogue for the interface language from `folder` (empty: Qt's translations
// folder) in place of the one before. Returns the file installed, empty when none was found.
QString followInterfaceLanguage(const QString& folder = {});

}  // namespace lumbra
