// The real program in two processes (offscreen): a second launch hands over to the running one,
// which shows its main window, and SIGTERM ends the running one through its termination order and
// its teardown with exit code 0, also while its thumbnails and its initial stream are still being
// made (in the sanitizer build a report fails the test). A start removes the thumbnail helpers'
// folders that a process killed mid-thumbnail left behind.

#include "platform/core/ProcessInfo.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/EndedProcess.h"
#include "platform/testsupport/TempHome.h"
#include "platform/testsupport/WaitScale.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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
#ifdef LUMBRA_LSAN_SUPPRESSIONS
        // Leaks inside system libraries, as the suite's own processes suppress them.
        env.insert("LSAN_OPTIONS", "suppressions=" LUMBRA_LSAN_SUPPRESSIONS);
#endif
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
    // other processes, not timers of ours; the bound scaled for a busy machine).
    static bool waitForOutput(QProcess& process, std::string& output, const std::string& text, int timeoutMs = 20000) {
        QElapsedTimer timer;
        timer.start();
        while (output.find(text) == std::string::npos) {
            if (timer.elapsed() > platform::test::scaledMs(timeoutMs)) return false;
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
    ASSERT_TRUE(second->waitForFinished(platform::test::scaledMs(20000)));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    const std::string secondOutput = second->readAll().toStdString();
    EXPECT_NE(secondOutput.find("already running"), std::string::npos) << secondOutput;
    EXPECT_EQ(secondOutput.find("applicationWillFinishLaunching"), std::string::npos) << "no second application";

    ASSERT_TRUE(waitForOutput(*first, firstOutput, "showMainWnd done")) << firstOutput;
    EXPECT_NE(firstOutput.find("showMainWnd[dockReopen]"), std::string::npos);

    ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
    ASSERT_TRUE(first->waitForFinished(platform::test::scaledMs(20000)));
    firstOutput += first->readAll().toStdString();
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_NE(firstOutput.find("applicationWillTerminate"), std::string::npos) << firstOutput;
}

// Pictures to thumbnail and enough files that the initial stream still runs when the window shows;
// SIGTERM right then, or as soon as the launch is done, must end the process through its
// termination order and its teardown (the running query ended, so no worker is left waiting on
// it), exit 0, and leave no worker inside Qt's image or type plugins while the application object
// goes.
TEST_F(LumbraAppProcessTests, SigtermWhileThumbnailsAndTheStreamAreBeingMadeEndsCleanly) {
    const std::string home = platform::test::tempHome();
    for (int i = 0; i < 40; ++i) {
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i * 9, 200, 200));
        const std::string path = platform::test::writeFile(home + "/Documents/Photo " + std::to_string(i) + ".png", "");
        ASSERT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
    }
    for (int i = 0; i < 1500; ++i)
        platform::test::writeFile(home + "/Documents/notes/note " + std::to_string(i) + ".txt", "note\n");

    for (const bool windowShown : {true, false}) {
        SCOPED_TRACE(windowShown ? "SIGTERM once the window shows" : "SIGTERM once the launch is done");
        auto first = start();
        std::string firstOutput;
        ASSERT_TRUE(waitForOutput(*first, firstOutput, "applicationDidFinishLaunching")) << firstOutput;
        if (windowShown) {
            auto second = start();
            ASSERT_TRUE(second->waitForFinished(platform::test::scaledMs(20000)));
            ASSERT_TRUE(waitForOutput(*first, firstOutput, "showMainWnd done")) << firstOutput;
        }

        ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
        ASSERT_TRUE(first->waitForFinished(platform::test::scaledMs(20000))) << "still running 20 s (scaled) after SIGTERM";
        firstOutput += first->readAll().toStdString();
        EXPECT_EQ(first->exitStatus(), QProcess::NormalExit) << firstOutput;
        EXPECT_EQ(first->exitCode(), 0) << firstOutput;
        EXPECT_NE(firstOutput.find("applicationWillTerminate"), std::string::npos) << firstOutput;
        EXPECT_EQ(firstOutput.find("Background work still running at exit"), std::string::npos) << firstOutput;
        for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:"})
            EXPECT_EQ(firstOutput.find(report), std::string::npos) << firstOutput;
    }
}

// A Lumbra killed while its thumbnail helper ran (kill -9) left the helper's folder in the
// temporary folder, named for it: the next start removes it, off the main thread, and leaves the
// folder of a process that still runs and one of another user.
TEST_F(LumbraAppProcessTests, TheStartRemovesTheThumbnailFoldersOfProcessesThatNoLongerRun) {
    const std::string tmp = platform::test::tempHome() + "/tmp";
    const auto ended = platform::test::endedProcess();
    const auto selfStart = platform::ProcessInfo::startTicks(::getpid());
    if (!ended || !selfStart) GTEST_SKIP() << "no /proc to tell a process's start time";
    const auto folder = [&](int pid, unsigned long long start) {
        const std::string path = tmp + "/lumbra-thumb-" + std::to_string(pid) + "-" + std::to_string(start) + "-Xy12Zw";
        platform::test::writeFile(path + "/thumb.png", "part of a picture");
        return path;
    };
    const std::string dead = folder(ended->pid, ended->start);
    const std::string live = folder(::getpid(), *selfStart);
    const std::string others = ::geteuid() == 0 ? folder(ended->pid, ended->start + 1) : std::string();
    if (!others.empty()) {
        ASSERT_EQ(::chown((others + "/thumb.png").c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
    }
    environment.insert("TMPDIR", QString::fromStdString(tmp));

    auto app = start();
    std::string output;
    EXPECT_TRUE(waitForOutput(*app, output, "left by processes that no longer run, removed: 1")) << output;
    ::kill(static_cast<pid_t>(app->processId()), SIGTERM);
    ASSERT_TRUE(app->waitForFinished(platform::test::scaledMs(20000)));
    struct stat st {};
    EXPECT_NE(::lstat(dead.c_str(), &st), 0) << "the dead process's folder is gone";
    EXPECT_EQ(platform::test::readFile(live + "/thumb.png"), "part of a picture") << "a running process's stays";
    if (!others.empty()) {
        EXPECT_EQ(::lstat(others.c_str(), &st), 0) << "another user's stays";
    }
}

}  // namespace
