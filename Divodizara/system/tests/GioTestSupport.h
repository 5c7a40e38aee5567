#pragma once

// GIO reads the XDG folders once per process and caches the desktop entries, so each test that
// asks it about applications runs again in a process of its own: the test re-runs its own
// executable for just itself, and that run (marked by an environment variable) sets up a desktop
// of fake applications in its temporary home before GIO is first used.

#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace gio_test {

inline bool isIsolatedRun() {
    const char* mark = std::getenv("LUMBRA_GIO_ISOLATED_RUN");
    return mark && std::string(mark) == "1";
}

// Runs the current test again in a new process; its exit status (0: passed).
inline int runIsolated() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.emplace_back("LUMBRA_GIO_ISOLATED_RUN=1");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{exe, filter};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline std::string home() { return platform::test::tempHome(); }
inline std::string appsDir() { return home() + "/.local/share/applications"; }

// A desktop of our own: no system applications, the system's MIME database, no session bus.
inline void setUpDesktop() {
    namespace fs = std::filesystem;
    fs::create_directories(home() + "/sys");
    fs::create_directories(home() + "/sysconf");
    fs::create_directories(appsDir());
    fs::create_directory_symlink("/usr/share/mime", home() + "/sys/mime");
    ::setenv("XDG_DATA_DIRS", (home() + "/sys").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (home() + "/sysconf").c_str(), 1);
    ::setenv("GIO_USE_VFS", "local", 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home() + "/no-bus").c_str(), 1);
    ::unsetenv("XDG_CURRENT_DESKTOP");
}

// A fake application "<id>.desktop" for the MIME types whose program writes its arguments, one per
// line, into the FIFO at `fifo` (made here when missing). `field` is the Exec field code.
inline std::string fakeApp(const std::string& id, const std::string& mimeTypes, const std::string& fifo,
                           const std::string& field = "%U") {
    if (!fifo.empty() && ::access(fifo.c_str(), F_OK) != 0) ::mkfifo(fifo.c_str(), 0600);
    const std::string program = home() + "/bin/" + id;
    platform::test::writeFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + fifo + "'\n");
    ::chmod(program.c_str(), 0755);
    // GIO finds applications by type through the folder's mimeinfo.cache, as
    // update-desktop-database writes it.
    static std::map<std::string, std::map<std::string, std::string>> caches;  // home -> type -> ids
    auto& cache = caches[home()];
    std::string rest = mimeTypes;
    for (std::size_t end; (end = rest.find(';')) != std::string::npos; rest.erase(0, end + 1))
        if (end > 0) cache[rest.substr(0, end)] += id + ".desktop;";
    std::string text = "[MIME Cache]\n";
    for (const auto& [type, ids] : cache) text += type + "=" + ids + "\n";
    platform::test::writeFile(appsDir() + "/mimeinfo.cache", text);
    return platform::test::writeFile(appsDir() + "/" + id + ".desktop",
                                     "[Desktop Entry]\nType=Application\nName=" + id + "\nIcon=" + id + "-icon\nExec=" +
                                         program + " " + field + "\nMimeType=" + mimeTypes + "\n");
}

inline void mimeApps(const std::string& defaults) {
    platform::test::writeFile(home() + "/.config/mimeapps.list", "[Default Applications]\n" + defaults);
}

// What a fake application wrote into the FIFO, waiting for it at most `ms` milliseconds.
inline std::string readFifo(const std::string& fifo, int ms = 20000) {
    int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return "<no fifo>";
    std::string out;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) break;  // no writer came
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, std::size_t(n));
        } else if (n == 0) {
            break;  // the writer is done
        }
    }
    ::close(fd);
    return out;
}

}  // namespace gio_test

// Re-runs the test in a process of its own unless this is that run; then sets up the desktop.
#define GIO_ISOLATED_TEST_BODY()                      \
    if (!gio_test::isIsolatedRun()) {                 \
        EXPECT_EQ(gio_test::runIsolated(), 0);        \
        return;                                       \
    }                                                 \
    gio_test::setUpDesktop()
