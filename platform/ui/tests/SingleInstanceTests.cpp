/*
 * Plays both sides of a single-instance socket: the test process holds the primary, and a helper
 * program started by runHelper acts as a later launch or writes raw text to the socket. The helper
 * prints the role it got, while its effect on the primary shows as reopenRequested signals and log
 * messages. Those come in as the main thread runs, so the tests wait for them with runMainUntil
 * instead of blocking. Socket files left behind and folders open to others are covered too, with
 * XDG_RUNTIME_DIR expected to name a private folder at the start.
 */
#include "platform/ui/SingleInstance.h"

#include "platform/core/Logger.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/testsupport/TempHome.h"
#include "platform/testsupport/WaitScale.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

// Id128 writes the UUID as 32 hex digits without braces or dashes, so a name is 49 characters
// long, fits a socket path and never meets another test's socket.
QString uniqueName() { return QStringLiteral("lumbra-test-%1.sock").arg(QUuid::createUuid().toString(QUuid::Id128)); }

// Runs the helper program (a second process) and waits for it while the main thread keeps
// serving the socket; returns its standard output.
QString runHelper(const QStringList& arguments, int* exitCode = nullptr) {
    QProcess process;
    process.start(QStringLiteral(LUMBRA_UI_INSTANCE_HELPER), arguments);
    EXPECT_TRUE(process.waitForStarted(test::scaledMs(10000)));
    // A blocking waitForFinished() here would stop the primary in this same thread from answering
    // the helper that is being waited for.
    EXPECT_TRUE(test::runMainUntil([&] { return process.state() == QProcess::NotRunning; }));
    if (exitCode) *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

TEST(SingleInstanceTests, SecondLaunchSendsReopenAndEnds) {
    const QString name = uniqueName();
    SingleInstance first(name);
    ASSERT_EQ(first.start(), SingleInstance::Role::primary);
    int reopens = 0;
    QObject::connect(&first, &SingleInstance::reopenRequested, [&] { ++reopens; });

    // The socket sits in the private runtime folder with owner-only access.
    EXPECT_EQ(QFileInfo(first.socketPath()).absolutePath(), QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).absolutePath());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(first.socketPath()).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // The mask 077 covers the group's and others' bits: mode 0600 leaves 0, while 0644 would leave
    // 044 and fail.
    EXPECT_EQ(st.st_mode & 077, 0u);

    EXPECT_EQ(runHelper({"launch", name}), "secondary");
    // The helper can be gone before the signal is emitted here, so the count is waited for, not
    // read at once.
    EXPECT_TRUE(test::runMainUntil([&] { return reopens == 1; }));
    // A second launch shows that the listener goes on after its first client.
    EXPECT_EQ(runHelper({"launch", name}), "secondary");
    EXPECT_TRUE(test::runMainUntil([&] { return reopens == 2; }));
}

TEST(SingleInstanceTests, AnythingButTheOneCommandIsIgnored) {
    const QString name = uniqueName();
    SingleInstance first(name);
    ASSERT_EQ(first.start(), SingleInstance::Role::primary);
    int reopens = 0;
    QObject::connect(&first, &SingleInstance::reopenRequested, [&] { ++reopens; });
    ScopedLogCapture log;

    // Near misses: a longer word, other case, the command twice, a carriage return, 200 characters
    // and nothing at all.
    const QString bad[] = {
        "quit\n", "reopen now\n", "REOPEN\n", "reopen\nreopen\n", "reopen\r\n", QString(200, QLatin1Char('x')), "",
    };
    for (const QString& command : bad) {
        SCOPED_TRACE(command.toStdString());
        int code = -1;
        runHelper({"raw", first.socketPath(), command}, &code);
        EXPECT_EQ(code, 0);
    }
    // Every bad command has been looked at and refused...
    auto refusals = [&] {
        const auto messages = log.messages();
        return std::count_if(messages.begin(), messages.end(), [](const std::string& m) {
            return m.find("Ignored an unknown command") != std::string::npos;
        });
    };
    // Waiting for all seven refusals first gives the zero below its meaning; read earlier, it
    // would hold merely because nothing had been handled yet.
    EXPECT_TRUE(test::runMainUntil([&] { return refusals() == std::ssize(bad); }));
    EXPECT_EQ(reopens, 0);

    // ...and the listener still serves the real one, with or without the newline.
    runHelper({"raw", first.socketPath(), "reopen"});
    EXPECT_TRUE(test::runMainUntil([&] { return reopens == 1; }));
    runHelper({"raw", first.socketPath(), "reopen\n"});
    EXPECT_TRUE(test::runMainUntil([&] { return reopens == 2; }));
}

TEST(SingleInstanceTests, StaleSocketIsReplaced) {
    const QString name = uniqueName();
    const QString path = QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(name);
    {
        // A socket file whose owner died: bound, never listened on, left behind.
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        // Zeroing the address supplies the NUL after the path, which the memcpy below doesn't
        // copy.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(address.sun_path, native.constData(), native.size());
        // bind() creates the file and closing the descriptor doesn't remove it, so the path stays
        // with nobody to answer there.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    ASSERT_TRUE(QFile::exists(path));

    // Held by pointer so that the primary can be ended in the middle of the test.
    auto instance = std::make_unique<SingleInstance>(name);
    EXPECT_EQ(instance->start(), SingleInstance::Role::primary);
    EXPECT_EQ(runHelper({"launch", name}), "secondary");

    // The primary removes its socket when it goes; the next launch is primary again.
    instance.reset();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(runHelper({"launch", name}), "primary");
}

TEST(SingleInstanceTests, OnlyPrivateFoldersAreUsed) {
    const QString open = QString::fromStdString(test::tempHome()) + "/open";
    QDir().mkpath(open);
    ::chmod(QFile::encodeName(open).constData(), 0755);
    EXPECT_FALSE(SingleInstance::isPrivateDirectory(open));
    SingleInstance inOpenFolder(uniqueName(), open);
    // A folder passed in explicitly is refused outright; no fallback takes its place.
    EXPECT_EQ(inOpenFolder.start(), SingleInstance::Role::unavailable);

    // A runtime folder others can enter is not used; the fallback folder in the temporary folder
    // is made private.
    ::chmod(QFile::encodeName(qEnvironmentVariable("XDG_RUNTIME_DIR")).constData(), 0755);
    // A null array means the variable was unset, which differs from empty, so the end of the test
    // can restore either state.
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString(test::tempHome()));
    const QString fallback = SingleInstance::runtimeDirectory();
    EXPECT_TRUE(fallback.startsWith(QString::fromStdString(test::tempHome()) + "/lumbra-"));
    EXPECT_TRUE(SingleInstance::isPrivateDirectory(fallback));
    SingleInstance inFallback(uniqueName());
    EXPECT_EQ(inFallback.start(), SingleInstance::Role::primary);
    EXPECT_TRUE(inFallback.socketPath().startsWith(fallback));
    if (savedTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmp);

    // Joined to a folder, this name would point to its parent, so start() gives no role of primary
    // or secondary.
    SingleInstance badName(QStringLiteral("../escape"));
    EXPECT_EQ(badName.start(), SingleInstance::Role::unavailable);
}

}  // namespace
}  // namespace platform
