#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"

#include "platform/dispatch/Dispatch.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace platform
