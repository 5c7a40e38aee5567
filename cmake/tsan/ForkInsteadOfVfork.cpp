// Linked into every executable of the ThreadSanitizer tree only (see the top-level CMakeLists.txt).
//
// QProcess starts children with clone(CLONE_VM | CLONE_VFORK): the child borrows the parent's
// memory until it execs. The sanitizer's clone wrapper treats every clone as a fork and runs its
// after-fork bookkeeping in the child, which with a shared address space lands in the parent's
// thread state: the parent then ignores its own locks (every mutex-protected structure it shares
// with a thread looks racy) and dies at its next thread start ("starting new threads after
// multi-threaded fork"). Dropping the two flags makes the child a plain fork, which the sanitizer
// models correctly; QProcess still learns of a failed exec or chdir through its pipe, so it behaves
// as before.

#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" __attribute__((visibility("default"))) int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) {
    va_list rest;
    va_start(rest, arg);
    pid_t* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    pid_t* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    // The next definition is the sanitizer's own wrapper, which calls the C library's.
    static const auto next = reinterpret_cast<Clone>(::dlsym(RTLD_NEXT, "clone"));
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK)) flags &= ~(CLONE_VM | CLONE_VFORK);
    return next(fn, stack, flags, arg, parentTid, tls, childTid);
}
