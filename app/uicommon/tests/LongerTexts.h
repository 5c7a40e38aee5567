#pragma once

// A language whose texts are longer than any translation's today: for every key, the longest of the
// five tables' texts, then once more without its arguments ("Zugriff auf %@ geben Zugriff auf
// geben"). The tables are looked up in a resource folder of the test's own, which holds the real
// one's files beside the made-up language's folder; while the object lives, lookups in `code`
// read it. Main thread; one at a time.

#include "app/uicommon/AppLanguage.h"

#include "Pavane/foundation/StringsTable.h"
#include "platform/core/Bundle.h"
#include "platform/testsupport/TempHome.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace lumbra::test {

class LongerTexts {
public:
    // The made-up language's code: two letters no table has.
    static constexpr const char* code = "zz";

    LongerTexts() {
        const std::optional<std::string> real = platform::Bundle::main().resourcePath();
        if (const char* before = std::getenv("LUMBRA_RESOURCES")) before_ = before;
        if (!real) return;
        const QString folder = QString::fromStdString(platform::test::tempHome()) + QStringLiteral("/longer-texts-resources");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder + QStringLiteral("/zz.lproj"));
        const QDir source(QString::fromStdString(*real));
        for (const QString& entry : source.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            QFile::link(source.filePath(entry), folder + QLatin1Char('/') + entry);

        std::map<std::string, QString> longest;
        for (const std::string& language : AppLanguage::supportedCodes()) {
            auto table = pavane::StringsTable::load(*real + "/" + language + ".lproj/Localizable.strings");
            if (!table) continue;
            for (const auto& [key, value] : table->entries()) {
                const QString text = QString::fromStdString(value);
                if (text.size() > longest[key].size()) longest[key] = text;
            }
        }
        static const QRegularExpression argument(QStringLiteral("%(\\d+\\$)?(@|lld|ld|d|%)"));
        QString out;
        for (const auto& [key, text] : longest) {
            QString bare = text;
            bare.remove(argument);
            out += quoted(QString::fromStdString(key)) + QStringLiteral(" = ") + quoted(text + QLatin1Char(' ') + bare.simplified()) +
                   QStringLiteral(";\n");
        }
        QFile file(folder + QStringLiteral("/zz.lproj/Localizable.strings"));
        if (file.open(QIODevice::WriteOnly)) file.write(out.toUtf8());
        ::setenv("LUMBRA_RESOURCES", folder.toUtf8().constData(), 1);
    }
    ~LongerTexts() {
        if (before_) ::setenv("LUMBRA_RESOURCES", before_->c_str(), 1);
        else ::unsetenv("LUMBRA_RESOURCES");
    }
    LongerTexts(const LongerTexts&) = delete;
    LongerTexts& operator=(const LongerTexts&) = delete;

private:
    static QString quoted(QString text) {
        text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
        text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }

    std::optional<std::string> before_;
};

}  // namespace lumbra::test
