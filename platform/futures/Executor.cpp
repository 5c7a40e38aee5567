/*
 * Builds executors from a kind plus, for two of the kinds, a queue or a shared function, and hands
 * each block to the target its kind selects. The factories for those two kinds abort on an empty
 * argument, and execute() relies on this when it dereferences queue_ or custom_ unchecked.
 */
#include "platform/futures/Executor.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace platform {

Executor::Executor() : kind_(Kind::primary) {}

Executor::Executor(Kind kind, DispatchQueuePtr queue, std::shared_ptr<const CustomFunction> custom)
    : kind_(kind), queue_(std::move(queue)), custom_(std::move(custom)) {}

Executor Executor::main() { return Executor(Kind::main, nullptr, nullptr); }
Executor Executor::primary() { return Executor(Kind::primary, nullptr, nullptr); }
Executor Executor::immediate() { return Executor(Kind::immediate, nullptr, nullptr); }

Executor Executor::queue(DispatchQueuePtr queue) {
    if (!queue) {
        std::fprintf(stderr, "Executor::queue: null dispatch queue\n");
        std::abort();
    }
    return Executor(Kind::queue, std::move(queue), nullptr);
}

Executor Executor::custom(CustomFunction function) {
    if (!function) {
        std::fprintf(stderr, "Executor::custom: empty function\n");
        std::abort();
    }
    // Copies of the executor share this one function object, so blocks submitted from several
    // threads may call it concurrently.
    return Executor(Kind::custom, nullptr, std::make_shared<const CustomFunction>(std::move(function)));
}

DispatchQueuePtr Executor::dispatchQueue() const {
    switch (kind_) {
        case Kind::main: return DispatchQueue::main();
        case Kind::primary: return DispatchQueue::global(QoS::default_);
        case Kind::queue: return queue_;
        case Kind::immediate:
        case Kind::custom: return nullptr;
    }
    return nullptr;
}

void Executor::execute(DispatchBlock block) const {
    switch (kind_) {
        case Kind::main: DispatchQueue::main()->async(std::move(block)); return;
        case Kind::primary: DispatchQueue::global(QoS::default_)->async(std::move(block)); return;
        case Kind::queue: queue_->async(std::move(block)); return;
        // Runs before execute() returns, under any lock the caller holds. FutureState delivers
        // only after releasing its mutex, so an inline handler can use the same future.
        case Kind::immediate: block(); return;
        case Kind::custom: (*custom_)(std::move(block)); return;
    }
}

}  // namespace platform
