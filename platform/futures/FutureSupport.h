#pragma once

// Pieces shared by futures and channels: the few operations on platform::Result they use, and the
// deadline wait that follows the process clock.

#include "platform_futures_export.h"
#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "platform/dispatch/Dispatch.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace platform::detail {

template <class T>
bool resultIsSuccess(const Result<T>& r) {
    return r.isSuccess();
}
template <class T>
const T& resultValue(const Result<T>& r) {
    return r.value();
}
template <class T>
const Error& resultError(const Result<T>& r) {
    return r.error();
}
template <class T>
Result<T> resultSuccess(T value) {
    return Result<T>::success(std::move(value));
}
template <class T>
Result<T> resultFailure(Error error) {
    return Result<T>::failure(std::move(error));
}

// Waits on `cv` (with `lock` held on its mutex) until `done()` or until the deadline passes on
// Clock::current(). Under a manual clock the wait ends when a test advances the clock past the
// deadline, never by real time. `keepAlive` owns the mutex and the condition. Returns done().
PLATFORM_FUTURES_EXPORT bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                                       const std::function<bool()>& done, DispatchTime deadline,
                                       const std::shared_ptr<void>& keepAlive);

}  // namespace platform::detail
