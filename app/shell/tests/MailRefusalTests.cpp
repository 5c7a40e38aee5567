// A mail that no program takes, through the path its menu items take: the gear, tray and help
// menus' commands with the desktop's own opener (GIO's handler for "mailto:", of which the fixture
// desktop has none) and the alerts run in their own event loops. The person is told so, given the
// address, and can copy the whole mail (the report's text with it).

#include "app/shell/SettingsMenuActions.h"
#include "app/uicommon/SupportMail.h"
#include "app/uicommon/tests/AnsweredAlerts.h"

#include "Divodizara/system/tests/GioTestSupport.h"
#include "Pavane/foundation/Localization.h"
#include "platform/ui/Application.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

using lumbra::test::answerAlerts;

TEST(MailRefusal, NoMailProgramTellsTheAddressAndCopiesTheMail) {
    GIO_ISOLATED_TEST_BODY();
    platform::Application app;
    // The desktop's own opener and alerts; the report's facts are those of a process whose engine
    // did not start.
    lumbra::SettingsMenuActions commands{{.diagnosticFacts = [] { return lumbra::DiagnosticFacts{}; }}};
    const std::string copy = pavane::localized("alert_copy_message");
    struct Case {
        const char* what;
        std::function<void()> command;
        std::vector<std::string> presses;  // the question's answer first, for the support mail
        const char* inMail;                // a text the copied mail holds
    };
    const std::vector<Case> cases{
        {"Request a Feature…", [&] { commands.requestFeature(); }, {copy}, "Lumbra"},
        {"Contact Support…, plain email", [&] { commands.sendSupport(); },
         {pavane::localized("alert_diagnostic_plain_email"), copy}, "Lumbra"},
        {"Contact Support…, with the report", [&] { commands.sendSupport(); },
         {pavane::localized("alert_diagnostic_add_report"), copy}, "=== Lumbra Diagnostic Report ==="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QGuiApplication::clipboard()->clear();
        const auto told = answerAlerts(c.command, c.presses);
        ASSERT_EQ(told.size(), c.presses.size()) << "the refusal is told in an alert";
        const auto& refusal = told.back();
        EXPECT_EQ(refusal.title, pavane::localized("alert_mail_failed_title"));
        EXPECT_NE(refusal.text.find(std::string(lumbra::supportEmailAddress)), std::string::npos) << refusal.text;
        const std::string copied = QGuiApplication::clipboard()->text().toStdString();
        EXPECT_EQ(copied.rfind("To: " + std::string(lumbra::supportEmailAddress) + "\nSubject: Lumbra ", 0), 0u) << copied;
        EXPECT_NE(copied.find(c.inMail), std::string::npos) << copied;
        EXPECT_NE(copied.find("———  diagnostics (please keep)  ———"), std::string::npos) << copied;
    }
}

TEST(MailRefusal, ALinkNoProgramOpensIsShownToCopy) {
    GIO_ISOLATED_TEST_BODY();
    platform::Application app;
    lumbra::SettingsMenuActions commands;
    QGuiApplication::clipboard()->clear();
    const auto told = answerAlerts([&] { commands.openWebsite(); }, {pavane::localized("alert_copy_address")});
    ASSERT_EQ(told.size(), 1u) << "the website that no browser opened is told";
    EXPECT_EQ(told[0].title, pavane::localized("alert_link_failed_title"));
    EXPECT_NE(told[0].text.find("https://"), std::string::npos) << told[0].text;
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString().rfind("https://", 0), 0u);
}

}  // namespace
