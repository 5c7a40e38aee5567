#pragma once

// The alerts a command shows, as the running application shows them: each runs in its own event
// loop (platform::Alert::runModal), and is read and answered from inside that loop, on its next
// turn, by the button a person would press.
//
//   auto told = answerAlerts([&] { commands.requestFeature(); }, {"Copy Message"});
//   EXPECT_NE(told[0].text.find("support@"), std::string::npos);

#include "platform/dispatch/DispatchTesting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumbra::test {

struct ToldAlert {
    std::string title, text;
    std::vector<std::string> buttons;
    std::string transientFor;  // the object name of the window it stands over, "" for none
};

// Runs `command`; every alert that comes up meanwhile is recorded and answered by the button whose
// title is the next of `presses` (when they run out, or none matches, the alert's Escape answer).
// A command whose alert comes later (after work on a worker) is waited for until `atLeast` alerts
// were told, within the tests' bound.
inline std::vector<ToldAlert> answerAlerts(const std::function<void()>& command, std::vector<std::string> presses = {},
                                           std::size_t atLeast = 0) {
    std::vector<ToldAlert> told;
    auto pending = std::make_shared<std::vector<std::string>>(std::move(presses));
    QTimer watcher;
    watcher.setInterval(0);
    QPointer<QMessageBox> last;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == last || !box->isVisible()) return;
        last = box;
        ToldAlert alert{box->text().toStdString(), box->informativeText().toStdString(), {}, {}};
        for (QAbstractButton* button : box->buttons()) alert.buttons.push_back(button->text().toStdString());
        if (QWidget* parent = box->parentWidget()) alert.transientFor = parent->window()->objectName().toStdString();
        told.push_back(alert);
        QAbstractButton* press = nullptr;
        if (!pending->empty()) {
            for (QAbstractButton* button : box->buttons())
                if (button->text().toStdString() == pending->front()) press = button;
            pending->erase(pending->begin());
        }
        if (press) press->click();
        else box->reject();
    });
    watcher.start();
    command();
    if (told.size() < atLeast) platform::test::runMainUntil([&] { return told.size() >= atLeast; });
    watcher.stop();
    return told;
}

}  // namespace lumbra::test
