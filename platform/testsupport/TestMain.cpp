// GoogleTest main for every suite: a Qt application object on the main thread (so the main
// dispatch queue works) and a temporary HOME/XDG tree per test.

#include "platform/dispatch/ExitQuiesce.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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


extern char** environ;

namespace {

// A suite that hangs would otherwise end only by CTest's timeout, which says nothing of where it
// hung. Shortly before that timeout the watchdog writes the test that is running and the stacks of
// every thread of this process and of the processes it started (a test's own child process among
// them), then ends the process. LUMBRA_TEST_WATCHDOG_SECONDS changes the time (0: no watchdog).
class Watchdog : public ::testing::EmptyTestEventListener {
public:
    explicit Watchdog(std::chrono::seconds after) {
        std::thread([after] { watch(after); }).detach();
    }

private:
    // Never destroyed: the waiting thread outlives the listener, which gtest deletes at exit.
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        std::string running = "(before the first test)";
    };
    static State& state() {
        static State* shared = new State();
        return *shared;
    }

    void OnTestStart(const ::testing::TestInfo& test) override {
        std::lock_guard lock(state().mutex);
        state().running = std::string(test.test_suite_name()) + "." + test.name();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        std::lock_guard lock(state().mutex);
        state().running = "(between tests)";
    }

    static void watch(std::chrono::seconds after) {
        std::unique_lock lock(state().mutex);
        // Never told to stop: the process ends with the thread still waiting here.
        state().cv.wait_for(lock, after, [] { return false; });
        const std::string running = state().running;
        lock.unlock();
        std::fprintf(stderr, "\nWatchdog: the tests still run after %lld s, in %s. Stacks follow.\n",
                     static_cast<long long>(after.count()), running.c_str());
        std::fflush(stderr);
        ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        for (const int pid : processTree(::getpid())) printStacks(pid);
        std::_Exit(1);
    }

    // This process and every process below it, parents first.
    static std::vector<int> processTree(int root) {
        std::vector<int> tree{root};
        for (std::size_t at = 0; at < tree.size(); ++at) {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
                const std::string name = entry.path().filename().string();
                if (name.find_first_not_of("0123456789") != std::string::npos) continue;
                std::ifstream stat(entry.path() / "stat");
                std::string line;
                if (!std::getline(stat, line)) continue;
                // "pid (comm) state ppid ...": the comm may hold spaces; the state follows the last ')'.
                const auto close = line.rfind(')');
                if (close == std::string::npos) continue;
                int ppid = 0;
                char state = 0;
                if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == tree[at])
                    tree.push_back(std::stoi(name));
            }
        }
        return tree;
    }

    // gdb's stacks of every thread of `pid`, written to this process's standard error.
    static void printStacks(int pid) {
        std::fprintf(stderr, "\n--- process %d ---\n", pid);
        std::fflush(stderr);
        const std::string target = std::to_string(pid);
        std::vector<std::string> args{"gdb", "-nx", "-batch", "-p", target, "-ex", "thread apply all bt"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        pid_t gdb = 0;
        if (::posix_spawnp(&gdb, "gdb", &actions, nullptr, argv.data(), environ) != 0) {
            std::fprintf(stderr, "(no gdb to read the stacks with)\n");
        } else {
            int status = 0;
            while (::waitpid(gdb, &status, 0) < 0 && errno == EINTR) {
            }
        }
        posix_spawn_file_actions_destroy(&actions);
    }
};

// CTest gives each suite 1,200 s: the watchdog writes its report a little before.
std::chrono::seconds watchdogTime() {
    const char* text = std::getenv("LUMBRA_TEST_WATCHDOG_SECONDS");
    if (!text || !*text) return std::chrono::seconds(1080);
    return std::chrono::seconds(std::strtoll(text, nullptr, 10));
}

}  // namespace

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
    if (const auto after = watchdogTime(); after.count() > 0)
        ::testing::UnitTest::GetInstance()->listeners().Append(new Watchdog(after));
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
