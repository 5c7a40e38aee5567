#pragma once

// A sequential asynchronous loop over a sequence.

#include "platform/futures/Executor.h"
#include "platform/futures/Future.h"

#include <functional>
#include <iterator>
#include <memory>
#include <ranges>
#include <type_traits>
#include <variant>
#include <vector>

namespace divodizara {

// Calls body(element) for each element in order on the primary (global) executor, never on the
// caller's thread. body returns a platform::Future of any type; each one is awaited to its end
// before the next call, so two bodies never run at once. The returned future succeeds after the
// last body's future has completed. The body cannot fail: a failed body future counts as done.
//
// The elements are copied, so the sequence need not outlive the loop. Each body future is awaited
// by the loop's pool thread, which the pool replaces while it waits.
template <std::ranges::input_range S, class Body>
    requires std::invocable<Body&, const std::remove_cvref_t<std::ranges::range_reference_t<const S>>&>
platform::Future<std::monostate> forEachAsync(const S& sequence, Body body) {
    using E = std::remove_cvref_t<std::ranges::range_reference_t<const S>>;
    auto elements = std::make_shared<std::vector<E>>(std::ranges::begin(sequence), std::ranges::end(sequence));
    platform::Promise<std::monostate> done;
    platform::Executor::primary().execute([elements, body = std::move(body), done]() mutable {
        for (const E& element : *elements) {
            auto future = std::invoke(body, element);
            (void)future.wait();
        }
        done.succeed(std::monostate{});
    });
    return done.future();
}

}  // namespace divodizara
