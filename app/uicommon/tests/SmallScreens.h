#pragma once

// Windows on small screens and at large scale factors, as a desktop gives them: the screens are
// real ones of Qt's offscreen platform, side by side, each at the scale factor of its row (the
// logical DPI a desktop's scale setting gives, over the base of 96). A platform's screens are set
// as it starts, so a test runs its checks in a child process of its suite started on the table:
//
//   TEST_F(SettingsOnScreens, ...) {
//       if (lumbra::test::runInChildOnScreens(smallScreens)) return;   // the suite: the child's verdict
//       for (QScreen* screen : QGuiApplication::screens()) ...          // the child: the checks
//   }

#include "platform/testsupport/TempHome.h"
#include "platform/testsupport/WaitScale.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdlib>
#include <span>
#include <string>

namespace lumbra::test {

struct ScreenCase {
    int width, height;
    double scale;
};

// The smallest screens a person may use at their usual scales, and a common large one.
inline constexpr ScreenCase smallScreens[] = {{1024, 768, 1.0},  {1024, 768, 1.5},  {1024, 768, 2.0},
                                              {1366, 768, 1.25}, {1600, 900, 1.5}, {1920, 1080, 1.0}};

// The offscreen platform's configuration of the screens, side by side.
inline QByteArray offscreenScreens(std::span<const ScreenCase> table) {
    QJsonArray screens;
    int x = 0;
    for (const ScreenCase& s : table) {
        screens.append(QJsonObject{{"name", QStringLiteral("%1x%2@%3").arg(s.width).arg(s.height).arg(s.scale)},
                                   {"x", x},
                                   {"y", 0},
                                   {"width", s.width},
                                   {"height", s.height},
                                   {"logicalDpi", 96 * s.scale},
                                   {"logicalBaseDpi", 96},
                                   {"dpr", 1}});
        x += s.width;
    }
    return QJsonDocument(QJsonObject{{"screens", screens}}).toJson();
}

// In the suite: runs the current test again in a child process on the table's screens, checks
// that it passed, and returns true (the caller returns). In that child: returns false, and the
// caller runs its checks on QGuiApplication::screens(), in the table's order.
inline bool runInChildOnScreens(std::span<const ScreenCase> table) {
    static constexpr const char* marker = "LUMBRA_SMALL_SCREENS_CHILD";
    if (std::getenv(marker)) return false;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    const std::string config = platform::test::writeFile(name + "-screens.json", offscreenScreens(table).toStdString());
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", QStringLiteral("offscreen:configfile=") + QString::fromStdString(config));
    env.insert(marker, "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + QString::fromStdString(name)});
    EXPECT_TRUE(child.waitForFinished(platform::test::scaledMs(300000))) << child.readAll().toStdString();
    // The start of its report: a failure tends to repeat on every screen.
    const std::string output = child.readAll().left(30000).toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    return true;
}

}  // namespace lumbra::test
