// The temporary trees the copy engine's tests run on: a source and a destination folder in the
// test's own home, and what a test asks of a path afterwards.
#pragma once

#include "platform/core/FileOps.h"
#include "platform/core/URL.h"
#include "platform/testsupport/TempHome.h"

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace lumbra::test {

inline bool present(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

inline std::string contentOf(const std::string& path) { return platform::test::readFile(path); }

struct EngineTree {
    std::string home = platform::test::tempHome();
    std::string src = home + "/src";
    std::string dst = home + "/dst";
    EngineTree() {
        (void)platform::FileOps::createDirectories(src);
        (void)platform::FileOps::createDirectories(dst);
    }
    platform::URL file(const std::string& name, const std::string& text = "data") {
        return platform::URL::fileURLWithPath(platform::test::writeFile(src + "/" + name, text), false);
    }
    platform::URL folder() const { return platform::URL::fileURLWithPath(dst, true); }
};

// Runs `work` in a child process that permission bits bind as they bind a user: a root test run
// drops there the capabilities that override them (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH,
// CAP_FOWNER), keeping its ids, so files it made stay its own. Returns what `work` returned, or
// "child: ..." when the child could not run it.
inline std::string boundByPermissions(const std::function<std::string()>& work) {
    int out[2];
    if (::pipe(out) != 0) return "child: no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "child: no fork";
    if (child == 0) {
        ::close(out[0]);
        std::string said;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3] = {};
        if (::syscall(SYS_capget, &header, caps) != 0) said = "child: capget failed";
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            const unsigned bit = 1u << (cap % 32);
            caps[cap / 32].effective &= ~bit;
            caps[cap / 32].permitted &= ~bit;
            caps[cap / 32].inheritable &= ~bit;
        }
        if (said.empty() && ::syscall(SYS_capset, &header, caps) != 0) said = "child: capset failed";
        if (said.empty()) said = work();
        for (std::size_t at = 0; at < said.size();) {
            const ssize_t n = ::write(out[1], said.data() + at, said.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(out[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return "child: ended by a signal " + std::to_string(WTERMSIG(status));
    return said;
}

}  // namespace lumbra::test
