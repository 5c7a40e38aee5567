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

#include "Pavane/foundation/Localization.h"
#include "platform/basalt/ConfigUserDefaults.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QVariantAnimation>

#include <memory>

namespace {

using lumbra::PreludeView;

platform::URL onboardingFolder(const std::string& path) { return platform::URL::fileURLWithPath(path, true); }

// The folder-access page over folders that all still ask for access (the longest rows).
QWidget* accessPage() {
    lumbra::AccessScreenModel m;
    m.pickerEntitlementRow = [] { return std::vector<platform::URL>{onboardingFolder("/home/u/Downloads")}; };
    m.pickerRows = [] { return std::vector<platform::URL>{onboardingFolder("/home/u/Desktop"), onboardingFolder("/home/u/Documents")}; };
    m.watchedPaths = [] { return std::set<std::string>{}; };
    m.requestAccess = [](const std::vector<platform::URL>&) {};
    m.revokeAccess = [](const std::vector<platform::URL>&) {};
    m.isReadable = [](const platform::URL&) { return false; };
    m.reduceMotion = [] { return true; };
    return new lumbra::AccessScreenView(m, 86);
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

TEST_F(OnboardingTextTest, EveryPageOfTheCardAndTheReleaseNotesAreWholeInEveryLanguage) {
    for (double fontScale : {1.0, 1.5}) {
        for (const std::string& code : lumbra::AppLanguage::supportedCodes()) {
            lumbra::test::LargerFont font(fontScale);
            pavane::setForceCurrentLocale(code);
            const std::string trace = code + " ×" + std::to_string(fontScale);

            PreludeView::Services services;
            services.diskAccess = [] { return false; };
            services.makeAccessPage = accessPage;
            services.reduceMotion = [] { return true; };
            services.announce = [](const std::string&) {};
            // The card in a window of its size, as the shell shows it.
            platform::Window window(QSize(PreludeView::cardWidth, PreludeView::cardHeight));
            auto* card = new PreludeView(config_, [] {}, services);
            window.setContentView(card);
            window.makeKeyAndOrderFront();
            for (int page = 0; page < PreludeView::pageCount; ++page) {
                SCOPED_TRACE(trace + " onboarding page " + std::to_string(page));
                card->goTo(page);
                for (auto* move : card->findChildren<QVariantAnimation*>()) move->setCurrentTime(move->duration());
                platform::test::drainMainQueue();
                QCoreApplication::processEvents();
                report(lumbra::textsCutShort(&window));
            }
            window.close();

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

}  // namespace
