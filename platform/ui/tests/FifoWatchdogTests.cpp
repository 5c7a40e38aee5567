// The watchdog the icon tests run their steps under tells a thread blocked on one of its FIFOs
// from one that is only slow, by where the thread waits: a blocked open() or read() is named long
// before the watchdog's fallback bound, and a thread waiting on anything else (here a FIFO it does
// not watch) is never taken for one, however long it waits.

#include "platform/dispatch/DispatchTesting.h"
#include "platform/testsupport/IconTestSupport.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace platform {
namespace {

TEST(FifoWatchdogTests, ABlockedReaderIsToldFromAThreadWaitingElsewhere) {
    const std::string watched = test::tempHome() + "/icons/watched.png";
    const std::string elsewhere = test::tempHome() + "/icons/elsewhere.png";
    test::makeBadFile(watched, test::BadFile::fifo);
    test::makeBadFile(elsewhere, test::BadFile::fifo);

    // Waits (without end) to open a FIFO the watchdog does not watch: a step that is slow.
    std::thread waitingElsewhere([&] {
        const int fd = ::open(elsewhere.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    });

    enum class Blocks { inOpen, inRead };
    for (const Blocks how : {Blocks::inOpen, Blocks::inRead}) {
        SCOPED_TRACE(how == Blocks::inOpen ? "blocked in open()" : "blocked in read()");
        test::FifoWatchdog watchdog({watched}, std::chrono::minutes(30));
        // Looked at without blocking first: a reader that asks for no block is no block.
        const int peek = ::open(watched.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(peek, 0);
        char byte = 0;
        EXPECT_LE(::read(peek, &byte, 1), 0);
        EXPECT_FALSE(test::runMainFor([&] { return watchdog.hung(); }, std::chrono::milliseconds(300)))
            << watchdog.blockedOn();

        int writer = -1;
        std::thread reader;
        if (how == Blocks::inOpen) {
            ::close(peek);
            reader = std::thread([&] {
                const int fd = ::open(watched.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0) ::close(fd);
            });
        } else {
            // A writer that writes nothing: the reader's read waits for it.
            writer = ::open(watched.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(writer, 0);
            ASSERT_EQ(::fcntl(peek, F_SETFL, ::fcntl(peek, F_GETFL) & ~O_NONBLOCK), 0);
            reader = std::thread([&] { (void)!::read(peek, &byte, 1); });
        }
        EXPECT_TRUE(test::runMainUntil([&] { return watchdog.hung(); })) << "not seen blocked";
        EXPECT_NE(watchdog.blockedOn().find(how == Blocks::inOpen ? "open() of " + watched : "read() of a FIFO"),
                  std::string::npos)
            << watchdog.blockedOn();
        // The watchdog's writer lets an open go on; the read ends with the test's writer.
        if (writer >= 0) ::close(writer);
        reader.join();
        if (how == Blocks::inRead) ::close(peek);
    }

    // The thread waiting elsewhere was never named; let it go (a writer opens once it waits).
    int release = -1;
    ASSERT_TRUE(test::runMainUntil([&] {
        release = ::open(elsewhere.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return release >= 0;
    }));
    waitingElsewhere.join();
    ::close(release);
}

}  // namespace
}  // namespace platform
