// The About window and the questions Lumbra asks as a person reads them, in every language and with
// large fonts: every text whole in the room it is shown in (it wraps, or the window holds it).

#include "app/shell/AboutView.h"
#include "app/uicommon/AppLanguage.h"
#include "app/uicommon/ShownText.h"
#include "app/uicommon/tests/LargerFont.h"
#include "app/uicommon/WndKind.h"

#include "Pavane/foundation/Localization.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>

#include <string>
#include <vector>

namespace {

// Looks the key up at the moment of the call, so the locale forced just before decides the
// language. Without args the parameter list is simply empty.
QString text(const char* key, const std::vector<std::string>& args = {}) {
    std::vector<pavane::LocalizedArg> params(args.begin(), args.end());
    return pavane::localizedQString(key, std::nullopt, params);
}

// Questions Lumbra asks, with their longest texts: a title, a body, the buttons, the check box.
struct Question {
    const char* what;
    // A function rather than ready strings: it runs again for each new alert and fetches the texts
    // in the language then in force. Stored strings would stay in the first language tested.
    std::function<void(platform::Alert&)> fill;
};

// Built on the first call and kept. The entries hold keys and no localized text, so one list
// serves every language and font size.
const std::vector<Question>& questions() {
    static const std::vector<Question> all{
        {"move to the trash",
         [](platform::Alert& a) {
             a.setMessageText(text("delete_dialog_title_multiple", {"12"}));
             a.setInformativeText(text("delete_dialog_message_multiple"));
             a.addButton(text("delete_dialog_button"));
             a.setCancelButton(a.addButton(text("common_cancel")));
             a.setShowsSuppressionButton(true);
             a.setSuppressionButtonTitle(text("common_dont_ask_again"));
         }},
        {"change the extension",
         [](platform::Alert& a) {
             a.setMessageText(text("rename_ext_changed_title", {".markdown"}));
             a.setInformativeText(text("rename_ext_changed_body", {".txt"}));
             a.addButton(text("rename_ext_button_use", {".markdown"}));
             a.addButton(text("rename_ext_button_keep", {".txt"}));
         }},
        {"rebuild the index",
         [](platform::Alert& a) {
             a.setMessageText(text("alert_rebuild_title"));
             a.setInformativeText(text("alert_rebuild_body"));
             a.addButton(text("alert_rebuild_confirm"));
             a.addButton(text("common_cancel"));
         }},
        {"reset the shortcut",
         [](platform::Alert& a) {
             a.setMessageText(text("settings_shorcuts_reset_to_defoult_title"));
             a.setInformativeText(text("settings_shorcuts_reset_to_defoult_text"));
             a.addButton(text("settings_shorcuts_reset_to_defoult_yes"));
             a.addButton(text("settings_shorcuts_reset_to_defoult_no"));
         }},
        {"no access",
         [](platform::Alert& a) {
             a.setMessageText(text("accessView_no_access"));
             // A path reads the same in every language, and having no spaces it gives word
             // wrapping no ordinary place to break.
             a.setInformativeText(QStringLiteral("/home/someone/Documents/Projects/2026/Reports"));
             a.addButton(text("accessView_grant_access"));
             a.addButton(text("other_cancel"));
         }},
    };
    return all;
}

// Each language is gone through at both font sizes, with the About window and the five questions
// shown in turn: 2 × 6 = 12 windows per language.
TEST(ShellTextTest, AboutAndEveryQuestionAreWholeInEveryLanguage) {
    platform::Application app;
    for (double fontScale : {1.0, 1.5}) {
        for (const std::string& code : lumbra::AppLanguage::supportedCodes()) {
            // Font and locale are set before any window of this pass is made, so the windows are
            // built and laid out with both.
            lumbra::test::LargerFont font(fontScale);
            pavane::setForceCurrentLocale(code);
            // std::to_string writes six decimals, so a failure at the larger size is traced as the
            // code followed by "×1.500000".
            const std::string trace = code + " ×" + std::to_string(fontScale);
            {
                SCOPED_TRACE(trace + " About");
                lumbra::AboutView about;
                about.show();
                // Blocks waiting on the main queue run first, then Qt's pending events, so the
                // texts are measured in a settled window.
                platform::test::drainMainQueue();
                QCoreApplication::processEvents();
                for (const std::string& cut : lumbra::textsCutShort(&about)) ADD_FAILURE() << cut;
            }
            for (const Question& q : questions()) {
                SCOPED_TRACE(trace + " " + q.what);
                platform::Alert alert;
                q.fill(alert);
                // The box is shown directly instead of being run as a question, so the test
                // doesn't wait for an answer.
                QMessageBox* box = alert.messageBox();
                box->show();
                platform::test::drainMainQueue();
                QCoreApplication::processEvents();
                // ADD_FAILURE doesn't end the test: every cut text is reported and the remaining
                // languages still run.
                for (const std::string& cut : lumbra::textsCutShort(box)) ADD_FAILURE() << cut;
                box->hide();
            }
        }
    }
    // Lifts the forced locale so it doesn't carry over into later tests in the process.
    pavane::setForceCurrentLocale(std::nullopt);
}

}  // namespace
