// The windows the application opens while its floating panel shows: each stands over the window it
// is opened from (transient for it, and on top), and the keyboard goes back to that window when it
// closes. Offscreen there is no window manager: what is checked is what Qt hands the window
// manager (the transient parent and the stays-on-top flag of the native window) and which window
// Qt makes active.

#include "platform/ui/Alert.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowStacking.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace platform {
namespace {

// Runs `act` on the modal dialog once its loop is up and it has the keyboard, as a person answers it.
void whenModal(std::function<void(QWidget*)> act) {
    DispatchQueue::main()->async([act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isActiveWindow()) {
            whenModal(act);
            return;
        }
        act(modal);
    });
}

bool onTop(const QWidget* w) { return w->windowHandle()->flags() & Qt::WindowStaysOnTopHint; }

QWindow* transientParentOf(const QWidget* w) { return w->windowHandle()->transientParent(); }

bool activate(QWidget* w) {
    if (w) w->activateWindow();
    else QApplication::setActiveWindow(nullptr);
    return test::runMainUntil([w] { return QApplication::activeWindow() == w; });
}

bool keyGoesTo(QWidget* w) {
    return test::runMainUntil([w] { return QApplication::activeWindow() == w; });
}

void pressReturn(QWidget* box) {
    QWidget* target = box->focusWidget() ? box->focusWidget() : box;
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(target, &up);
}

// The application's main panel: borderless, floating, takes the keyboard; and its settings window,
// titled and floating, as the application makes them.
class WindowStackingTest : public ::testing::Test {
protected:
    void SetUp() override {
        panel = std::make_unique<Panel>(QSize(500, 200));
        panel->setCanBecomeKeyWindow(true);
        panel->setLevel(WindowLevel::floating);
        settings = std::make_unique<Window>(QSize(300, 200), WindowStyle::titled | WindowStyle::closable);
        settings->setLevel(WindowLevel::floating);
        ordinary = std::make_unique<Window>(QSize(300, 200));
        panel->makeKeyAndOrderFront();
        ASSERT_TRUE(keyGoesTo(panel.get()));
    }
    void TearDown() override {
        ordinary.reset();
        settings.reset();
        panel.reset();
        test::drainMainQueue();
    }

    std::unique_ptr<Panel> panel;
    std::unique_ptr<Window> settings, ordinary;
};

// A question asked with no parent stands over the key window, else over the shown panel; over an
// ordinary window, or with no floating window shown, it is left to the window manager.
TEST_F(WindowStackingTest, AQuestionStandsOverTheWindowItIsOpenedFrom) {
    enum class Key { panel, settings, none, ordinaryAlone };
    struct Case {
        const char* what;
        Key key;
        bool expectedOver;  // over the key window (the panel when none)
    } cases[] = {
        {"the panel has the keyboard", Key::panel, true},
        {"the settings window over the panel has it", Key::settings, true},
        {"no window has it", Key::none, true},
        {"an ordinary window has it, the panel is hidden", Key::ordinaryAlone, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        panel->makeKeyAndOrderFront();
        ASSERT_TRUE(keyGoesTo(panel.get()));
        QWidget* key = panel.get();
        switch (c.key) {
        case Key::panel: break;
        case Key::settings:
            settings->makeKeyAndOrderFront();
            key = settings.get();
            break;
        case Key::none: key = nullptr; break;
        case Key::ordinaryAlone:
            panel->orderOut();
            ordinary->makeKeyAndOrderFront();
            key = ordinary.get();
            break;
        }
        ASSERT_TRUE(activate(key));
        QWidget* expected = c.expectedOver ? (key ? key : panel.get()) : nullptr;

        QWindow* transient = nullptr;
        bool topmost = true;
        QWidget* over = nullptr;
        Alert alert;
        alert.addButton("Remove");
        alert.addButton("Cancel");
        whenModal([&](QWidget* box) {
            transient = transientParentOf(box);
            topmost = onTop(box);
            over = WindowStacking::openedOver(box);
            pressReturn(box);
        });
        EXPECT_EQ(alert.runModal(), Alert::firstButtonReturn);
        EXPECT_EQ(over, expected);
        EXPECT_EQ(transient, expected ? expected->windowHandle() : nullptr);
        EXPECT_EQ(topmost, expected != nullptr);
        settings->orderOut();
        ordinary->orderOut();
    }
}

// The settings window and the file dialog opened from the panel stand over it too, and so does a
// settings window shown before the panel comes up; the panel itself is never opened over another
// window, even when the settings window had the keyboard. Opened over the panel, the settings
// window maps as a dialog, the kind of window Qt makes transient as it maps it; shown alone, it is
// an ordinary window.
TEST_F(WindowStackingTest, SettingsAndFileDialogsStandOverThePanelAndThePanelOverNothing) {
    settings->makeKeyAndOrderFront();
    EXPECT_EQ(transientParentOf(settings.get()), panel->windowHandle());
    EXPECT_TRUE(onTop(settings.get()));
    EXPECT_EQ(settings->windowHandle()->type(), Qt::Dialog);
    ASSERT_TRUE(keyGoesTo(settings.get()));

    panel->orderOut();
    panel->makeKeyAndOrderFront();
    EXPECT_EQ(transientParentOf(panel.get()), nullptr);
    ASSERT_TRUE(keyGoesTo(panel.get()));

    // Shown again with the panel hidden, it stands alone; the panel coming up takes it over.
    settings->orderOut();
    panel->orderOut();
    settings->makeKeyAndOrderFront();
    EXPECT_EQ(transientParentOf(settings.get()), nullptr);
    EXPECT_EQ(settings->windowHandle()->type(), Qt::Window);
    panel->makeKeyAndOrderFront();
    EXPECT_EQ(transientParentOf(settings.get()), panel->windowHandle());
    EXPECT_EQ(WindowStacking::openedOver(settings.get()), panel.get());
    ASSERT_TRUE(keyGoesTo(panel.get()));
    settings->orderOut();

    OpenPanel open;
    QWindow* transient = nullptr;
    bool topmost = false;
    whenModal([&](QWidget* dialog) {
        transient = transientParentOf(dialog);
        topmost = onTop(dialog);
        static_cast<QDialog*>(dialog)->reject();
    });
    EXPECT_EQ(open.runModal(), SavePanel::cancelResponse);
    EXPECT_EQ(transient, panel->windowHandle());
    EXPECT_TRUE(topmost);
}

// When the window opened over the panel closes, the panel has the keyboard again: a question
// answered, a file dialog left with Escape, the settings window closed. A question followed at
// once by another keeps the keyboard with the second; a window closed without the keyboard takes
// nothing from the window that has it.
TEST_F(WindowStackingTest, TheKeyboardGoesBackToThePanelWhenTheWindowOverItCloses) {
    {
        SCOPED_TRACE("a question answered");
        Alert alert;
        whenModal([](QWidget* box) { pressReturn(box); });
        alert.runModal();
        EXPECT_TRUE(keyGoesTo(panel.get()));
    }
    {
        SCOPED_TRACE("a file dialog left with Escape");
        OpenPanel open;
        whenModal([](QWidget* dialog) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(dialog->focusWidget() ? dialog->focusWidget() : dialog, &escape);
        });
        EXPECT_EQ(open.runModal(), SavePanel::cancelResponse);
        EXPECT_TRUE(keyGoesTo(panel.get()));
    }
    {
        SCOPED_TRACE("the settings window closed");
        settings->makeKeyAndOrderFront();
        ASSERT_TRUE(keyGoesTo(settings.get()));
        settings->close();
        EXPECT_TRUE(keyGoesTo(panel.get()));
    }
    {
        SCOPED_TRACE("a second question right after the first");
        bool secondKept = false;
        Alert first;
        whenModal([&](QWidget* box) {
            pressReturn(box);
            // Asked as the first one's answer is handled, in the same turn.
            Alert next;
            whenModal([&](QWidget* nextBox) {
                test::drainMainQueue();
                QApplication::processEvents();
                secondKept = nextBox->isActiveWindow();
                pressReturn(nextBox);
            });
            next.runModal();
        });
        first.runModal();
        EXPECT_TRUE(secondKept) << "the panel took the keyboard from the second question";
        EXPECT_TRUE(keyGoesTo(panel.get()));
    }
    {
        SCOPED_TRACE("a window closed without the keyboard");
        settings->makeKeyAndOrderFront();
        ordinary->makeKeyAndOrderFront();
        ASSERT_TRUE(keyGoesTo(ordinary.get()));
        settings->orderOut();
        test::drainMainQueue();
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), ordinary.get());
    }
}

}  // namespace
}  // namespace platform
