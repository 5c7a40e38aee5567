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

namespace detail {
// One run of the loop: calls the body for the next element and chains the following step on the
// body's future, so no thread ever waits for a body to finish.
template <class E, class Body>
struct ForEachAsyncLoop : std::enable_shared_from_this<ForEachAsyncLoop<E, Body>> {
    ForEachAsyncLoop(std::vector<E> e, Body b) : elements(std::move(e)), body(std::move(b)) {}

    void step() {
        if (next == elements.size()) {
            done.succeed(std::monostate{});
            return;
        }
        auto future = std::invoke(body, elements[next++]);
        auto self = this->shared_from_this();
        future.onComplete(platform::Executor::primary(), [self](const auto&) { self->step(); });
    }

    std::vector<E> elements;
    Body body;
    std::size_t next = 0;
    platform::Promise<std::monostate> done;
};
}  // namespace detail

// Calls body(element) for each element in order on the primary (global) executor, never on the
// caller's thread. body returns a platform::Future of any type; the next body is called once the
// previous one's future has completed, so two bodies never run at once. The returned future
// succeeds after the last body's future has completed. The body cannot fail: a failed body future
// counts as done.
//
// The elements are copied, so the sequence need not outlive the loop. The loop chains through the
// body futures' completion handlers; no pool thread blocks waiting for them.
template <std::ranges::input_range S, class Body>
    requires std::invocable<Body&, const std::remove_cvref_t<std::ranges::range_reference_t<const S>>&>
platform::Future<std::monostate> forEachAsync(const S& sequence, Body body) {
    using E = std::remove_cvref_t<std::ranges::range_reference_t<const S>>;
    auto loop = std::make_shared<detail::ForEachAsyncLoop<E, Body>>(
        std::vector<E>(std::ranges::begin(sequence), std::ranges::end(sequence)), std::move(body));
    auto result = loop->done.future();
    platform::Executor::primary().execute([loop] { loop->step(); });
    return result;
}

}  // namespace divodizara
