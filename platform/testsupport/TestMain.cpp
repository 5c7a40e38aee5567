// GoogleTest main for every suite: a Qt application object on the main thread (so the main
// dispatch queue works) and a temporary HOME/XDG tree per test.

#include "platform/dispatch/ExitQuiesce.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#ifdef LUMBRA_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace platform::test {
void installTempHomeListener();
}

// The sanitizers' settings for every test process, however it is started (CTest cannot hand a
// discovered test more than one environment variable): leak checks with the suppressions of
// libraries that are not ours, and a stack for every undefined-behaviour report. Variables set in
// the environment still win. Visible and exported: the sanitizer runtime looks them up in the
// executable.
#define LUMBRA_SANITIZER_HOOK extern "C" __attribute__((visibility("default"), used)) const char*
LUMBRA_SANITIZER_HOOK __asan_default_options() { return "detect_leaks=1"; }
LUMBRA_SANITIZER_HOOK __lsan_default_options() { return "suppressions=" LUMBRA_LSAN_SUPPRESSIONS; }
LUMBRA_SANITIZER_HOOK __ubsan_default_options() { return "print_stacktrace=1"; }
#undef LUMBRA_SANITIZER_HOOK

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Variables a test changes while workers run (an icon read asks Qt for the data folders, which
    // reads the environment): they exist from the start, empty when unset, which every reader takes
    // as unset. glibc then changes them by swapping one entry, where adding or removing one moves
    // the array a concurrent getenv walks (a worker crashed in getenv that way). A test that changes
    // one restores it with setenv, never unsetenv.
    for (const char* name : {"LANGUAGE", "XDG_DATA_DIRS"}) ::setenv(name, "", 0);
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    TestApplication::setApplicationName("LumbraTests");
    platform::test::installTempHomeListener();
    const int result = RUN_ALL_TESTS();
    // Blocks a test queued may still run on the workers (an icon read that asks Qt for the data
    // folders, a late write). They end before the application object and the process's static
    // objects go, as in the application: a worker that read the environment or Qt's caches while
    // the process tore them down crashed a suite that had passed.
    if (!platform::closeWorkerPoolsForExit(std::chrono::seconds(10))) {
        std::fprintf(stderr, "Background work still running as the tests end:\n");
        for (const auto& line : platform::describeWorkStillRunning()) std::fprintf(stderr, "  %s\n", line.c_str());
        std::_Exit(result);
    }
    return result;
}
