// The temporary trees the copy engine's tests run on: a source and a destination folder in the
// test's own home, and what a test asks of a path afterwards.
#pragma once

#include "platform/core/FileOps.h"
#include "platform/core/URL.h"
#include "platform/testsupport/TempHome.h"

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iterator>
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

// Runs `work` on this thread as permission bits bind a user: a root test run takes out of the
// thread's effective set the capabilities that override them (CAP_DAC_OVERRIDE,
// CAP_DAC_READ_SEARCH, CAP_FOWNER), keeping its ids, so files it made stay its own, and puts them
// back afterwards (they stay permitted). Capabilities belong to each thread: the process's other
// threads keep theirs, so `work` does its file work on this thread. No child process: a fork
// while another thread held a lock (the sanitizer's allocator, taken by a worker ending) left the
// child waiting on it for ever, and the suite with it. Returns what `work` returned, or
// "capabilities: ..." when they could not be changed.
inline std::string boundByPermissions(const std::function<std::string()>& work) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};  // pid 0: this thread
    __user_cap_data_struct held[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, held) != 0) return "capabilities: capget failed";
    __user_cap_data_struct bound[_LINUX_CAPABILITY_U32S_3];
    std::copy(std::begin(held), std::end(held), std::begin(bound));
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) bound[cap / 32].effective &= ~(1u << (cap % 32));
    if (::syscall(SYS_capset, &header, bound) != 0) return "capabilities: capset failed";
    std::string said = work();
    if (::syscall(SYS_capset, &header, held) != 0) said += "\ncapabilities: not restored";
    return said;
}

}  // namespace lumbra::test
