#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/X11Support.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/testsupport/IconTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
namespace {

// Runs `act` on the alert once its modal loop is up (from the main queue, which the loop serves).
void whenModal(std::function<void(QMessageBox*)> act) {
    DispatchQueue::main()->async([act] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            whenModal(act);  // not up yet: look again on the next turn
            return;
        }
        act(box);
    });
}

QPushButton* buttonTitled(QMessageBox* box, const QString& title) {
    for (QAbstractButton* b : box->buttons())
        if (b->text() == title) return qobject_cast<QPushButton*>(b);
    return nullptr;
}

TEST(AlertTests, RunModalReturnsTheClickedButtonAndTheSuppressionState) {
    Alert alert;
    alert.setMessageText("Rebuild the index?");
    alert.setInformativeText("It takes a few minutes.");
    EXPECT_EQ(alert.addButton("Rebuild"), 0);
    EXPECT_EQ(alert.addButton("Cancel"), 1);
    alert.setShowsSuppressionButton(true);
    alert.setSuppressionButtonTitle("Don't ask again");

    bool sawModal = false;
    whenModal([&](QMessageBox* box) {
        sawModal = Application::shared().isRunningModal();
        EXPECT_EQ(box->text(), "Rebuild the index?");
        // Buttons keep the order they were added in, the first is the default.
        EXPECT_EQ(box->defaultButton(), buttonTitled(box, "Rebuild"));
        ASSERT_NE(box->checkBox(), nullptr);
        EXPECT_TRUE(box->checkBox()->isVisible());
        EXPECT_EQ(box->checkBox()->text(), "Don't ask again");
        box->checkBox()->setChecked(true);
        buttonTitled(box, "Cancel")->click();
    });
    EXPECT_EQ(alert.runModal(), Alert::secondButtonReturn);
    EXPECT_TRUE(sawModal);
    EXPECT_TRUE(alert.suppressionButtonChecked());
}

TEST(AlertTests, ReturnPicksTheFirstButtonAndEscapeTheCancelButton) {
    {
        Alert alert;
        alert.addButton("Move to Bin");
        alert.addButton("Cancel");
        whenModal([](QMessageBox* box) {
            EXPECT_FALSE(box->checkBox()->isVisible());
            QTest::keyClick(box, Qt::Key_Return);
        });
        EXPECT_EQ(alert.runModal(), Alert::firstButtonReturn);
        EXPECT_FALSE(alert.suppressionButtonChecked());
    }
    {
        Alert alert;
        alert.addButton("Delete");
        alert.addButton("Keep");
        alert.addButton("Later");
        alert.setCancelButton(1);
        whenModal([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
        EXPECT_EQ(alert.runModal(), Alert::secondButtonReturn);
    }
    {
        Alert alert;
        alert.addButton("OK");
        alert.addButton("Cancel");
        whenModal([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
        EXPECT_EQ(alert.runModal(), Alert::secondButtonReturn);
    }
    {
        // No buttons: one "OK" is added.
        Alert alert;
        whenModal([](QMessageBox* box) { buttonTitled(box, "OK")->click(); });
        EXPECT_EQ(alert.runModal(), Alert::firstButtonReturn);
        EXPECT_EQ(alert.buttonCount(), 1);
    }
}

// A sheet is modal to its window only: the call returns at once, the completion gets the
// response when the sheet closes, and the alert is freed afterwards.
TEST(AlertTests, ASheetReturnsAtOnceAndCompletesWithTheResponse) {
    QWidget window;
    window.show();
    auto alert = std::make_unique<Alert>();
    alert->setMessageText("No access");
    alert->addButton("Grant");
    alert->addButton("Remove");
    alert->addButton("Cancel");
    QPointer<QMessageBox> box = alert->messageBox();
    std::optional<int> answer;
    Alert::beginSheetModal(std::move(alert), &window, [&](int response) { answer = response; });
    EXPECT_FALSE(answer) << "returns before the sheet closes";
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->parentWidget(), &window);
    buttonTitled(box, "Remove")->click();
    EXPECT_EQ(answer, Alert::secondButtonReturn);
    QCoreApplication::processEvents();
    EXPECT_FALSE(box) << "freed once it closed";

    // Without a window it runs modally.
    auto modal = std::make_unique<Alert>();
    modal->addButton("OK");
    whenModal([](QMessageBox* b) { buttonTitled(b, "OK")->click(); });
    Alert::beginSheetModal(std::move(modal), nullptr, [&](int response) { answer = response; });
    EXPECT_EQ(answer, Alert::firstButtonReturn);
}

// A key as the X server hands it over: to the focused widget, with its time stamp and Qt's repeat
// flag.
void key(QWidget* window, QEvent::Type type, int code, quint64 time, bool flaggedRepeat = false) {
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QKeyEvent event(type, code, Qt::NoModifier, code == Qt::Key_Return ? QStringLiteral("\r") : QString(), flaggedRepeat);
    event.setTimestamp(time);
    QApplication::sendEvent(target, &event);
}

// Return (or Enter) pressed on the field that asks the question and held down: X repeats it every
// 40 ms as a release and a press with one time stamp, which Qt flags as a repeat only when it
// already holds the press as it reads the release. No repeat answers, flagged or not; the real
// release and a new press do.
TEST(AlertTests, AKeyHeldIntoTheAlertAnswersNothingUntilPressedAnew) {
    for (const int code : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        SCOPED_TRACE(code == Qt::Key_Return ? "Return" : "Enter");
        QWidget window;
        auto* field = new QLineEdit(&window);
        window.show();
        field->setFocus();
        std::optional<int> answer;
        bool openAfterRepeats = false;
        QObject::connect(field, &QLineEdit::returnPressed, field, [&] {
            Alert alert;
            alert.addButton("Remove");
            alert.addButton("Cancel");
            whenModal([&](QMessageBox* box) {
                quint64 time = 1660;
                for (const bool flagged : {false, true, true, false, false}) {
                    key(box, QEvent::KeyRelease, code, time, flagged);
                    key(box, QEvent::KeyPress, code, time, flagged);
                    time += 40;
                }
                openAfterRepeats = box->isVisible();
                key(box, QEvent::KeyRelease, code, time + 13);  // let go
                key(box, QEvent::KeyPress, code, time + 400);   // pressed anew
                key(box, QEvent::KeyRelease, code, time + 480);
            });
            answer = alert.runModal();
        });
        key(&window, QEvent::KeyPress, code, 1000);
        EXPECT_TRUE(openAfterRepeats) << "a repeat of the held key answered";
        EXPECT_EQ(answer, Alert::firstButtonReturn);
    }
}

// The window manager gives the alert the keyboard only after the key that asked was let go of: the
// release went to the window that asked, which the alert blocks, so it never reaches the alert. The
// key is up when the alert gets the keyboard, and one fresh press answers.
TEST(AlertTests, AKeyLetGoOfBeforeTheAlertGotTheKeyboardLeavesTheNextPressFresh) {
    const struct {
        int code;
        std::uint32_t keysym;
    } keys[] = {{Qt::Key_Return, 0xff0d}, {Qt::Key_Enter, 0xff8d}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.code == Qt::Key_Return ? "Return" : "Enter");
        bool down = false;
        x11::setKeyboardForTesting([&](std::uint32_t keysym) { return down && keysym == k.keysym; });
        QWidget window;
        auto* field = new QLineEdit(&window);
        window.show();
        field->setFocus();
        std::optional<int> answer;
        bool openAfterFreshPress = false;
        QObject::connect(field, &QLineEdit::returnPressed, field, [&] {
            Alert alert;
            alert.addButton("Remove");
            alert.addButton("Cancel");
            whenModal([&](QMessageBox* box) {
                // The keyboard leaves the application's windows, the key goes up, and the alert gets
                // the keyboard.
                QApplication::setActiveWindow(nullptr);
                down = false;
                box->activateWindow();
                if (!test::runMainUntil([box] { return QApplication::activeWindow() == box; })) {
                    ADD_FAILURE() << "the alert did not get the keyboard";
                    box->reject();
                    return;
                }
                key(box, QEvent::KeyPress, k.code, 1400);
                key(box, QEvent::KeyRelease, k.code, 1480);
                openAfterFreshPress = box->isVisible();
                if (openAfterFreshPress) box->reject();
            });
            answer = alert.runModal();
        });
        down = true;
        key(&window, QEvent::KeyPress, k.code, 1000);
        x11::setKeyboardForTesting({});
        EXPECT_FALSE(openAfterFreshPress) << "the fresh press answered nothing";
        EXPECT_EQ(answer, Alert::firstButtonReturn);
    }
}

// The style's icon never comes from the desktop's icon theme: Qt reads those files on the main
// thread, and a FIFO standing as the theme's warning icon held the application as the alert was
// made. The alerts are shown, painted and answered; the watchdog turns a blocked read into a
// failure.
TEST(AlertTests, TheStyleIconsNeverReadTheIconTheme) {
    const test::TestIconTheme theme;
    std::vector<std::string> fifos;
    for (const char* name : {"dialog-warning", "dialog-information", "dialog-error", "dialog-question"}) {
        fifos.push_back(theme.file("128x128/apps", name));
        test::makeBadFile(fifos.back(), test::BadFile::fifo);
    }
    test::FifoWatchdog watchdog(fifos);
    for (const AlertStyle style : {AlertStyle::warning, AlertStyle::informational, AlertStyle::critical}) {
        Alert alert;
        alert.setAlertStyle(style);
        alert.addButton("OK");
        bool drawn = false;
        whenModal([&](QMessageBox* box) {
            drawn = !box->iconPixmap().isNull() && !box->grab().isNull();
            buttonTitled(box, "OK")->click();
        });
        EXPECT_EQ(alert.runModal(), Alert::firstButtonReturn);
        EXPECT_TRUE(drawn);
    }
    watchdog.stop();
    EXPECT_FALSE(watchdog.hung()) << "an alert read an icon of the theme: " << watchdog.blockedOn();
}

}  // namespace
}  // namespace platform
