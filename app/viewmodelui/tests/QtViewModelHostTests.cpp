// The desktop host's move to the trash: the confirmation's "don't ask again" is kept in the
// settings the host was given, so the panel's next Delete trashes without asking.

#include "app/base/Config.h"
#include "app/uicommon/PanelControl.h"
#include "app/viewmodel/AccessViewModel.h"
#include "app/viewmodelui/QtViewModelHost.h"

#include "platform/basalt/SignalsService.h"

#include "platform/basalt/ConfigUserDefaults.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

using platform::URL;

// Acts on every confirmation that shows while `watching` holds (looked for on each turn of the
// event loop, a modal one included; not on the main queue, which a drain would never empty).
void onEachConfirmation(std::shared_ptr<bool> watching, std::function<void(QMessageBox*)> act) {
    QTimer::singleShot(0, qApp, [watching, act] {
        if (!*watching) return;
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) act(box);
        onEachConfirmation(watching, act);
    });
}

}  // namespace

// Before, the panel's host gave the move no settings: the box was shown, ticked, and ignored.
TEST(QtViewModelHostBin, DontAskAgainIsKeptAndTheNextDeleteAsksNothing) {
    const std::string home = platform::test::tempHome();
    lumbra::Config config(std::make_shared<basalt::ConfigUserDefaults>(
        std::make_shared<platform::UserDefaults>(home + "/.config/test/defaults.json")));
    ASSERT_FALSE(config.skipDeleteConfirm.value());
    const URL first = URL::fileURLWithPath(platform::test::writeFile("Desktop/first.txt", "1"), false);
    const URL second = URL::fileURLWithPath(platform::test::writeFile("Desktop/second.txt", "2"), false);
    lumbra::QtViewModelHost host(config);
    int confirmations = 0, done = 0;
    auto watching = std::make_shared<bool>(true);
    onEachConfirmation(watching, [&](QMessageBox* box) {
        ++confirmations;
        ASSERT_NE(box->checkBox(), nullptr);
        box->checkBox()->setChecked(true);
        ASSERT_NE(box->defaultButton(), nullptr);
        box->defaultButton()->click();  // the default button moves to the trash
    });
    host.moveToBin({first}, [&] { ++done; });
    EXPECT_EQ(confirmations, 1);
    EXPECT_TRUE(config.skipDeleteConfirm.value());
    host.moveToBin({second}, [&] { ++done; });
    EXPECT_TRUE(platform::test::runMainUntil([&] { return done == 2; }));
    *watching = false;
    QApplication::processEvents();
    EXPECT_EQ(confirmations, 1);
    for (const URL& url : {first, second}) {
        EXPECT_FALSE(std::filesystem::exists(url.path()));
        EXPECT_TRUE(std::filesystem::exists(home + "/.local/share/Trash/files/" + url.lastPathComponent()));
    }
}

namespace {

// The desktop host, but for what a test run as root cannot have for real: a folder it may not
// read, which a grant does not change.
class UnreadableHost : public lumbra::QtViewModelHost {
public:
    using QtViewModelHost::QtViewModelHost;
    bool isReadable(const URL& url) override { return url.path() != unreadable && QtViewModelHost::isReadable(url); }
    bool appendBookmark(const URL& url) override {
        granted.push_back(url.path());
        return true;
    }
    std::vector<URL> allBookmarks() override { return {}; }
    std::string unreadable;
    std::vector<std::string> granted;
};

// The running application as the grant panel sees it: the onboarding card shown.
class OnboardingShown : public lumbra::PanelControl {
public:
    explicit OnboardingShown(QWidget* card) : card_(card) { install(this); }
    ~OnboardingShown() { install(nullptr); }
    QWidget* panelWindow() override { return nullptr; }
    QWidget* onboardingWindow() override { return card_; }
    void hidePanel(const std::string&) override {}
    void hidePanelForOwnWindow(const std::string&) override {}
    void togglePanel(const std::string&) override {}
    void openSettings(std::optional<lumbra::PrefTab>) override {}
    void confirmRebuildIndex() override {}
    void requestAutomaticRebuild() override {}
    void setAppIconLocation(lumbra::AppIconLocation) override {}
    QMenuBar* makeMenuBar() override { return nullptr; }
    void showGearMenu() override {}

private:
    QWidget* card_;
};

// Runs `step` on every turn of the event loop (a modal's own loop included) until it returns false.
void eachTurn(std::shared_ptr<bool> live, std::function<bool()> step) {
    QTimer::singleShot(0, qApp, [live, step] {
        if (*live && step()) eachTurn(live, step);
    });
}

void pressKey(QWidget* window, int key) {
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    for (auto type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, Qt::NoModifier, key == Qt::Key_Return ? QStringLiteral("\r") : QString());
        QApplication::sendEvent(target, &event);
    }
}

}  // namespace

// The onboarding's grant panel said what to do only in its window title, which window managers
// cut or do not show; it opened at the screen's edge half over the card; and a choice that gave no
// access closed it in silence, the folder's row left on "Give access". Now the instruction is in
// the panel, the panel is centred over the card, and such a choice is answered with why.
TEST(QtViewModelHostGrant, ThePanelAsksInItselfOverTheCardAndSaysWhyAChoiceGaveNoAccess) {
    const std::string home = platform::test::tempHome();
    lumbra::Config config(std::make_shared<basalt::ConfigUserDefaults>(
        std::make_shared<platform::UserDefaults>(home + "/.config/test/defaults.json")));
    basalt::SignalsService signals;
    const std::string documents = home + "/Documents", desktop = home + "/Desktop";
    std::filesystem::create_directories(documents);
    std::filesystem::create_directories(desktop);
    UnreadableHost host(config);
    lumbra::ViewModelHost::install(&host);
    host.unreadable = documents;
    QWidget card;
    // Within the screen, away from its edges: a panel centred over it needs no clamping.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    card.setGeometry(QRect(QPoint(), QSize(760, 560)).translated(screen.center() - QPoint(380, 280)));
    card.show();
    OnboardingShown control(&card);
    lumbra::AccessViewModel::Services services;
    services.config = &config;
    services.signals = &signals;
    services.loadBookmarksAtStart = false;
    lumbra::AccessViewModel access({}, services);
    const std::string instruction = host.localized("prelude_access_dialog_wnd_title", {documents});

    struct Case {
        const char* what;
        std::string choose;  // empty: Escape
        std::string why;     // empty: no message
    };
    const Case cases[] = {
        {"another folder", desktop, host.localized("prelude_access_failed_other_folder", {desktop, documents})},
        {"the folder, still unreadable", documents, host.localized("prelude_access_failed_unreadable", {documents})},
        {"cancelled", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.why, "prelude_access_failed_unreadable " + documents);  // the texts are the tables'
        QString shownInstruction;
        QPoint panelCentre;
        std::vector<QString> told;
        bool chosen = false;
        auto live = std::make_shared<bool>(true);
        eachTurn(live, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && !chosen) {
                if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("panelMessage")); label && label->isVisible())
                    shownInstruction = label->text();
                panelCentre = dialog->frameGeometry().center();
                chosen = true;
                if (c.choose.empty()) {
                    pressKey(dialog, Qt::Key_Escape);
                } else {
                    dialog->setDirectory(QString::fromStdString(c.choose));  // browsed there
                    pressKey(dialog, Qt::Key_Return);
                }
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                told.push_back(box->text() + "\n" + box->informativeText());
                pressKey(box, Qt::Key_Return);
            }
            return true;
        });
        access.requestAccess({URL::fileURLWithPath(documents, true)});
        *live = false;
        EXPECT_TRUE(chosen);
        EXPECT_EQ(shownInstruction.toStdString(), instruction);
        EXPECT_LE((panelCentre - card.frameGeometry().center()).manhattanLength(), 4);
        if (c.why.empty()) {
            EXPECT_TRUE(told.empty());
        } else {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].toStdString(), host.localized("prelude_access_failed_title", {documents}) + "\n" + c.why);
        }
        EXPECT_EQ(host.granted, c.choose == documents ? std::vector<std::string>{documents} : std::vector<std::string>{});
        host.granted.clear();
    }
    lumbra::ViewModelHost::install(nullptr);
}
