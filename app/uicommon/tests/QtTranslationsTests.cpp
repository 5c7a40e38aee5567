// Qt's own texts in the interface language: the grant dialog (Qt's file dialog, as the folder-access
// question builds it) reads its labels, buttons and column headers in the language chosen, a switch
// re-titles the open dialog and the next one, and English or a language the tables lack leaves
// Qt's English. Before, Qt's catalogues were never loaded: the dialog stayed English on a German
// desktop beside Lumbra's German instruction.

#include "app/uicommon/AppLanguage.h"
#include "app/uicommon/QtTranslations.h"

#include "Pavane/foundation/Localization.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"
#include "platform/ui/OpenPanel.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTreeView>

#include <memory>
#include <string>

namespace {

using lumbra::AppLanguage;

// What a person reads on the dialog: the "look in" and "directory" labels, the cancel button and
// the file list's first header after the name.
struct DialogTexts {
    QString lookIn, fileName, cancel, sizeHeader;
    bool operator==(const DialogTexts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const DialogTexts& t) {
    return out << '"' << t.lookIn.toStdString() << "\" \"" << t.fileName.toStdString() << "\" \"" << t.cancel.toStdString()
               << "\" \"" << t.sizeHeader.toStdString() << '"';
}

DialogTexts textsOf(QFileDialog& dialog) {
    QCoreApplication::processEvents();  // the LanguageChange events Qt posts
    DialogTexts t;
    if (auto* label = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"))) t.lookIn = label->text();
    if (auto* label = dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"))) t.fileName = label->text();
    if (auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
        if (QPushButton* cancel = box->button(QDialogButtonBox::Cancel)) t.cancel = cancel->text();
    if (auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
        t.sizeHeader = tree->model()->headerData(1, Qt::Horizontal).toString();
    return t;
}

// The grant dialog as the folder-access question makes it: Qt's own dialog choosing one folder,
// with its instruction inside.
std::unique_ptr<platform::OpenPanel> grantPanel() {
    auto panel = std::make_unique<platform::OpenPanel>();
    panel->title = panel->message = QStringLiteral("Choose the folder");
    panel->prompt = QStringLiteral("Grant");
    panel->canChooseDirectories = true;
    panel->canChooseFiles = false;
    panel->directoryURL = platform::URL::fileURLWithPath(platform::test::tempHome(), true);
    return panel;
}

class QtTranslationsTest : public ::testing::Test {
protected:
    // Qt's catalogue is the process's: each test starts and ends in English.
    void SetUp() override {
        pavane::setForceCurrentLocale(std::string("en"));
        lumbra::followInterfaceLanguage();
    }
    void TearDown() override {
        pavane::setForceCurrentLocale(std::nullopt);
        lumbra::followInterfaceLanguage();
        platform::test::drainMainQueue();
    }
    platform::UserDefaults defaults_{platform::test::tempHome() + "/.config/qt-translations-test/defaults.json"};
    AppLanguage language_{defaults_, [](const std::string&) {}};
};

TEST_F(QtTranslationsTest, TheGrantDialogSpeaksTheChosenLanguageAndFollowsASwitchLive) {
    // The catalogues are part of the set-up (qt6-translations-l10n): missing, this is a fault.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* code : {"de", "ru"})
        ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/qtbase_%1.qm").arg(QLatin1String(code))))
            << "no qtbase_" << code << ".qm in " << folder.toStdString() << ": scripts/setup installs qt6-translations-l10n";

    const DialogTexts english{QStringLiteral("Look in:"), QStringLiteral("Directory:"), QStringLiteral("Cancel"), QStringLiteral("Size")};
    const DialogTexts german{QStringLiteral("Suchen in:"), QStringLiteral("Verzeichnis:"), QStringLiteral("Abbrechen"), QStringLiteral("Größe")};
    const DialogTexts russian{QStringLiteral("Перейти к:"), QStringLiteral("Каталог:"), QStringLiteral("Отмена"), QStringLiteral("Размер")};

    auto before = grantPanel();
    EXPECT_EQ(textsOf(*before->dialog()), english);

    language_.set(std::string("de"));
    auto german1 = grantPanel();
    EXPECT_EQ(textsOf(*german1->dialog()), german) << "a dialog made after the switch";
    EXPECT_EQ(textsOf(*before->dialog()), german) << "the dialog open during the switch";

    language_.set(std::string("ru"));
    auto russian1 = grantPanel();
    EXPECT_EQ(textsOf(*russian1->dialog()), russian);
    EXPECT_EQ(textsOf(*german1->dialog()), russian);

    language_.set(std::string("en"));
    EXPECT_EQ(textsOf(*grantPanel()->dialog()), english);
    EXPECT_EQ(textsOf(*russian1->dialog()), english);
}

// The language Qt's texts follow is the one Lumbra's texts are looked up in: a regional locale
// reads its language's table, and a language without a table reads English, so Qt's does too.
TEST_F(QtTranslationsTest, QtFollowsTheLanguageTheTablesAreReadIn) {
    const struct {
        const char* locale;
        const char* language;
    } cases[] = {{"de_AT", "de"}, {"uk-UA", "uk"}, {"es", "es"}, {"fr_FR", "en"}, {"pt", "en"}, {"en_GB", "en"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        pavane::setForceCurrentLocale(std::string(c.locale));
        EXPECT_EQ(lumbra::interfaceLanguage(), c.language);
        const QString file = lumbra::followInterfaceLanguage();
        EXPECT_EQ(QFileInfo(file).fileName().toStdString(), std::string("qtbase_") + c.language + ".qm");
    }
    // From German to a language without a table: Qt's German goes.
    pavane::setForceCurrentLocale(std::string("de"));
    lumbra::followInterfaceLanguage();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    pavane::setForceCurrentLocale(std::string("fr_FR"));
    lumbra::followInterfaceLanguage();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

}  // namespace
