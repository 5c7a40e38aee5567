/*
 * Keeps at most one Qt catalogue of its own installed, matching the interface language. Each call
 * loads a candidate first and compares its file with the installed one, so a repeated call for an
 * unchanged language changes nothing. The application only borrows the translator; ownership stays
 * in the slot below.
 */
#include "app/uicommon/QtTranslations.h"

#include "app/base/Log.h"
#include "app/uicommon/AppLanguage.h"

#include "Pavane/foundation/Localization.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <algorithm>
#include <memory>

namespace lumbra {

namespace {

// The catalogue installed on the application, for as long as it is.
std::unique_ptr<QTranslator>& installed() {
    // The slot is never freed, so its translator is not destroyed during static destruction, when
    // the application object may be gone.
    static auto* translator = new std::unique_ptr<QTranslator>();
    return *translator;
}

}  // namespace

std::string interfaceLanguage() {
    const auto code = pavane::languageCode(pavane::chosenLocaleIdentifier());
    const auto& codes = AppLanguage::supportedCodes();
    if (code && std::find(codes.begin(), codes.end(), *code) != codes.end()) return *code;
    return "en";
}

QString followInterfaceLanguage(const QString& folder) {
    auto* app = QCoreApplication::instance();
    if (!app) return {};
    const std::string language = interfaceLanguage();
    const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto next = std::make_unique<QTranslator>();
    const bool loaded = next->load(QLocale(QString::fromStdString(language)), QStringLiteral("qtbase"), QStringLiteral("_"), from);
    // Going from German to French the two paths differ and the old catalogue is removed; loading
    // German again gives the same path and it stays. A failed load removes it in either case.
    if (auto& before = installed(); before && (!loaded || before->filePath() != next->filePath())) {
        QCoreApplication::removeTranslator(before.get());
        before.reset();
    }
    if (!loaded) {
        // English is Qt's own language: without its catalogue only a few plurals read less well.
        if (language != "en")
            Log::ui().error("Qt's texts stay English: no catalogue qtbase_%{public}s.qm in %{public}s", language.c_str(),
                            from.toUtf8().constData());
        return {};
    }
    // Still set only when the paths matched above. The newly loaded duplicate is then dropped, and
    // widgets get no needless language change event.
    if (installed()) return installed()->filePath();
    QCoreApplication::installTranslator(next.get());
    installed() = std::move(next);
    return installed()->filePath();
}

}  // namespace lumbra
