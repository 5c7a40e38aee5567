// The desktop host's move to the trash: the confirmation's "don't ask again" is kept in the
// settings the host was given, so the panel's next Delete trashes without asking.

#include "app/base/Config.h"
#include "app/viewmodelui/QtViewModelHost.h"

#include "platform/basalt/ConfigUserDefaults.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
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
