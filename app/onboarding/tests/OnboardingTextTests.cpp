// The onboarding card and the release notes as a person reads them, in every language and with
// large fonts: every text whole in the room it is shown in (it wraps, or its window holds it).

#include "app/onboarding/AccessScreenView.h"
#include "app/onboarding/PreludeView.h"
#include "app/onboarding/WhatsNewData.h"
#include "app/onboarding/WhatsNewWindow.h"

#include "app/base/Config.h"
#include "app/uicommon/AppLanguage.h"
#include "app/uicommon/ShownText.h"
#include "app/uicommon/tests/LargerFont.h"
#include "app/uicommon/tests/LongerTexts.h"

#include "Pavane/foundation/Localization.h"
#include "platform/basalt/ConfigUserDefaults.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QVariantAnimation>

#include <initializer_list>
#include <memory>
#include <set>

namespace {

using lumbra::PreludeView;

platform::URL onboardingFolder(const std::string& path) { return platform::URL::fileURLWithPath(path, true); }

// The states a row of the folder-access page shows, each for every row of the page: its badge
// at rest, its badge under the pointer (the revoke text), the give-access button for a folder not
// watched, and the same for a watched folder Lumbra cannot read.
enum class RowState { granted, hovered, notGranted, unreadable };
constexpr RowState rowStates[] = {RowState::granted, RowState::hovered, RowState::notGranted, RowState::unreadable};
const char* nameOf(RowState state) {
    switch (state) {
    case RowState::granted: return "granted";
    case RowState::hovered: return "hovered";
    case RowState::notGranted: return "not granted";
    case RowState::unreadable: return "unreadable";
    }
    return "";
}

// The folder-access page with every row in the state.
QWidget* accessPage(RowState state) {
    const std::vector<platform::URL> rows = {onboardingFolder("/home/u/Desktop"), onboardingFolder("/home/u/Documents"),
                                             onboardingFolder("/home/u/Public")};
    const std::vector<platform::URL> combined = {onboardingFolder("/home/u/Downloads"), onboardingFolder("/home/u/Music")};
    std::set<std::string> every;
    for (const auto& list : {rows, combined})
        for (const auto& folder : list) every.insert(folder.path());
    lumbra::AccessScreenModel m;
    m.pickerEntitlementRow = [combined] { return combined; };
    m.pickerRows = [rows] { return rows; };
    m.watchedPaths = [state, every] { return state == RowState::notGranted ? std::set<std::string>{} : every; };
    m.requestAccess = [](const std::vector<platform::URL>&) {};
    m.revokeAccess = [](const std::vector<platform::URL>&) {};
    m.isReadable = [state](const platform::URL&) { return state != RowState::unreadable; };
    m.reduceMotion = [] { return true; };
    return new lumbra::AccessScreenView(m, 86);
}

// The pointer over every badge of the page: each shows its revoke text.
void hoverEveryBadge(QWidget* page) {
    for (auto* badge : page->findChildren<lumbra::GrantedBadge*>()) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(badge, &enter);
        EXPECT_TRUE(badge->isHighlighted());
    }
}

void report(const std::vector<std::string>& cut) {
    for (const std::string& text : cut) ADD_FAILURE() << text;
}

class OnboardingTextTest : public ::testing::Test {
protected:
    void TearDown() override {
        lumbra::WhatsNewWindow::close();
        platform::test::drainMainQueue();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pavane::setForceCurrentLocale(std::nullopt);
    }
    std::shared_ptr<platform::UserDefaults> defaults_ =
        std::make_shared<platform::UserDefaults>(platform::test::tempHome() + "/.config/onboarding-text/defaults.json");
    lumbra::Config config_{std::make_shared<basalt::ConfigUserDefaults>(defaults_)};
};

// The card with its access page in the state, page by page: every text whole; `pages` says which.
void checkCard(lumbra::Config& config, RowState state, std::initializer_list<int> pages, const std::string& trace) {
    PreludeView::Services services;
    services.diskAccess = [] { return false; };
    services.makeAccessPage = [state] { return accessPage(state); };
    services.reduceMotion = [] { return true; };
    services.announce = [](const std::string&) {};
    // The card in a window of its size, as the shell shows it.
    platform::Window window(QSize(PreludeView::cardWidth, PreludeView::cardHeight));
    auto* card = new PreludeView(config, [] {}, services);
    window.setContentView(card);
    window.makeKeyAndOrderFront();
    for (int page : pages) {
        SCOPED_TRACE(trace + " onboarding page " + std::to_string(page) + (page == 1 ? std::string(", rows ") + nameOf(state) : ""));
        card->goTo(page);
        for (auto* move : card->findChildren<QVariantAnimation*>()) move->setCurrentTime(move->duration());
        platform::test::drainMainQueue();
        QCoreApplication::processEvents();
        if (page == 1 && state == RowState::hovered) hoverEveryBadge(card->currentPage());
        report(lumbra::textsCutShort(&window));
    }
    window.close();
}

// Before, the access page was checked only with every row asking for access, and a badge, which
// paints its text, was out of the check's sight: in German each badge read "Freigegebe" with its
// check mark cut, in a column as wide as the give-access button.
TEST_F(OnboardingTextTest, EveryPageOfTheCardInEveryRowStateAndTheReleaseNotesAreWholeInEveryLanguage) {
    for (double fontScale : {1.0, 1.5}) {
        for (const std::string& code : lumbra::AppLanguage::supportedCodes()) {
            lumbra::test::LargerFont font(fontScale);
            pavane::setForceCurrentLocale(code);
            const std::string trace = code + " ×" + std::to_string(fontScale);
            checkCard(config_, RowState::granted, {0, 1, 2}, trace);
            for (RowState state : {RowState::hovered, RowState::notGranted, RowState::unreadable})
                checkCard(config_, state, {1}, trace);

            SCOPED_TRACE(trace + " release notes");
            lumbra::WhatsNewWindow::show(lumbra::embeddedWhatsNewData().releases);
            platform::Window* notes = lumbra::WhatsNewWindow::window();
            ASSERT_TRUE(notes);
            platform::test::drainMainQueue();
            QCoreApplication::processEvents();
            report(lumbra::textsCutShort(notes));
            lumbra::WhatsNewWindow::close();
            platform::test::drainMainQueue();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// Texts longer than any language has today, and fonts from 1× to 2×: the access page's rows keep
// every text whole in every state, the badges and buttons as wide as their longest text.
TEST_F(OnboardingTextTest, TheAccessPageKeepsEveryTextWholeWithTextsTwiceAsLongAndFontsUpToTwice) {
    lumbra::test::LongerTexts longer;
    std::vector<std::string> languages = lumbra::AppLanguage::supportedCodes();
    languages.push_back(lumbra::test::LongerTexts::code);
    for (double fontScale : {1.0, 1.25, 1.75, 2.0}) {
        for (const std::string& code : languages) {
            lumbra::test::LargerFont font(fontScale);
            pavane::setForceCurrentLocale(code);
            for (RowState state : rowStates) checkCard(config_, state, {1}, code + " ×" + std::to_string(fontScale));
        }
    }
}

}  // namespace
