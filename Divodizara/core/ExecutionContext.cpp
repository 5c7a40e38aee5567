#include "Divodizara/core/ExecutionContext.h"

#include "platform/core/Data.h"
#include "platform/core/PlatformPaths.h"
#include "platform/dispatch/Dispatch.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace divodizara {

namespace {

std::string threadDescription() {
    char name[64] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) name[0] = '\0';
    char address[32];
    std::snprintf(address, sizeof address, "%p", reinterpret_cast<void*>(pthread_self()));
    return std::string("<Thread: ") + address + ">{number = " + std::to_string(static_cast<long>(::syscall(SYS_gettid))) +
           ", name = " + (name[0] ? name : "(null)") + "}";
}

}  // namespace

std::string dbgName() {
    // There are no operation queues in this system, so the dispatch queue comes first.
    std::string label = platform::DispatchQueue::currentLabel();
    if (!label.empty() && platform::isValidUTF8(label)) return label;
    return threadDescription();
}

namespace detail {

std::string resolveUserHome(std::optional<std::string_view> databaseHome, const char* homeVariable) {
    if (databaseHome && !databaseHome->empty()) return std::string(*databaseHome);
    // No user-database entry (a container without /etc/passwd line for the uid, for example): the
    // process's own setting is the best answer left, and stopping the process over it helps nobody.
    if (homeVariable && homeVariable[0] == '/') return homeVariable;
    return "/";
}

}  // namespace detail

platform::URL userHome() { return platform::URL::fileURLWithPath(userHomePath(), true); }

std::string userHomePath() {
    const std::string database = platform::PlatformPaths::userDatabaseHome();
    const std::string home = detail::resolveUserHome(database, std::getenv("HOME"));
    return platform::URL::fileURLWithPath(home, true).path();
}

}  // namespace divodizara
