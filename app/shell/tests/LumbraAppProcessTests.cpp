// The real program in two processes (offscreen): a second launch hands over to the running one,
// which shows its main window, and SIGTERM ends the running one through its termination order
// with exit code 0.

#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#ifndef LUMBRA_APP_EXECUTABLE
#error "LUMBRA_APP_EXECUTABLE names the lumbra program under test"
#endif

namespace {

class LumbraAppProcessTests : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string home = platform::test::tempHome();
        // A settings domain past the onboarding that starts hidden, written before either process
        // reads it.
        platform::test::writeFile(home + "/.config/com.qendro.Lumbra/defaults.json",
                                  "{\n  \"openMainWndOnStart\": false,\n  \"preludePassed\": true\n}\n");
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LUMBRA_LOG_STDERR", "1");
        environment = env;
    }

    std::unique_ptr<QProcess> start() {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QStringLiteral(LUMBRA_APP_EXECUTABLE), {});
        return process;
    }

    // Reads the process's output until it holds `text` or the process ends (real time: these are
    // other processes, not timers of ours).
    static bool waitForOutput(QProcess& process, std::string& output, const std::string& text, int timeoutMs = 20000) {
        QElapsedTimer timer;
        timer.start();
        while (output.find(text) == std::string::npos) {
            if (timer.elapsed() > timeoutMs) return false;
            if (process.state() == QProcess::NotRunning && process.bytesAvailable() == 0) return false;
            process.waitForReadyRead(200);
            output += process.readAll().toStdString();
        }
        return true;
    }

    QProcessEnvironment environment;
};

TEST_F(LumbraAppProcessTests, ASecondLaunchShowsTheRunningWindowAndSigtermEndsCleanly) {
    auto first = start();
    std::string firstOutput;
    ASSERT_TRUE(waitForOutput(*first, firstOutput, "applicationDidFinishLaunching")) << firstOutput;
    EXPECT_EQ(firstOutput.find("showMainWnd["), std::string::npos) << "starts hidden";

    auto second = start();
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    const std::string secondOutput = second->readAll().toStdString();
    EXPECT_NE(secondOutput.find("already running"), std::string::npos) << secondOutput;
    EXPECT_EQ(secondOutput.find("applicationWillFinishLaunching"), std::string::npos) << "no second application";

    ASSERT_TRUE(waitForOutput(*first, firstOutput, "showMainWnd done")) << firstOutput;
    EXPECT_NE(firstOutput.find("showMainWnd[dockReopen]"), std::string::npos);

    ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
    ASSERT_TRUE(first->waitForFinished(20000));
    firstOutput += first->readAll().toStdString();
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_NE(firstOutput.find("applicationWillTerminate"), std::string::npos) << firstOutput;
}

}  // namespace
