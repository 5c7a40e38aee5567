#pragma once

// The application's bus: one process-wide publisher of values of any type that never completes.
// The signals service's hook is LBBus::send, so every signal sent anywhere is published here too,
// synchronously, on the sender's thread.
//
// A subscriber narrows the bus to one payload type and receives on the main queue, with its owner
// held weakly; the subscription lives in the owner's bag and ends when the owner is freed:
//
//   class RecentsWatcher2 : public LBBus::Owner, ... {
//       RecentsWatcher2() {
//           sinkOnMain(LBBus::typed<LBSignal::Recents::Deleted>(), *this,
//                      [](RecentsWatcher2& self, const LBSignal::Recents::Deleted& d) { ... });
//       }
//   };
//
// Delivery is always asynchronous, also for values published on the main thread, and values sent
// in order from one thread arrive in that order. A value that reaches its subscription after the
// owner was freed is dropped.
//
// Owners held by a std::shared_ptr (through enable_shared_from_this, when subscribing after it
// owns them) may be freed on any thread. Any other owner (one that subscribes in its constructor,
// or a never-freed singleton) must be freed on the main thread.

#include "platform/dispatch/Dispatch.h"
#include "platform/reactive/AnyPublisher.h"
#include "platform/reactive/Cancellable.h"
#include "platform/reactive/PassthroughSubject.h"

#include <any>
#include <concepts>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace lumbra {

class LBBus {
public:
    LBBus() = delete;

    // The subscriptions of one owner. Only ever added to; freed with the owner, which cancels them.
    class CancellableBag {
    public:
        std::vector<platform::AnyCancellable> items;
    };

    // Base of every object that keeps bus subscriptions: it carries the object's bag.
    class Owner {
    public:
        Owner();
        virtual ~Owner();
        Owner(const Owner&) = delete;
        Owner& operator=(const Owner&) = delete;

    private:
        friend class LBBus;
        std::unique_ptr<CancellableBag> bag_;
        // Alive exactly as long as the owner: what subscriptions hold weakly when the owner is not
        // owned by a shared_ptr.
        std::shared_ptr<const void> lifeToken_;
    };

    // The bus. Made on first use, never completes.
    static platform::PassthroughSubject<std::any>& subject();
    // Publishes the value at once, on the calling thread (the signals service's hook).
    static void send(const std::any& value);

    // The bus narrowed to the values of type T (everything else is dropped). Each call makes its
    // own stream; the bus keeps no per-type state.
    template <class T>
    static platform::AnyPublisher<T> typed() {
        return subject().compactMap([](const std::any& value) -> std::optional<T> {
            if (const T* typedValue = std::any_cast<T>(&value)) return *typedValue;
            return std::nullopt;
        });
    }

    // Keeps the token in the owner's bag, made on the first call. Main thread.
    static void store(platform::AnyCancellable token, Owner& owner);
    // How many tokens the owner's bag holds (0 before the first store).
    static std::size_t storedCount(const Owner& owner);

    // A weak reference to the owner for handlers (see the header comment).
    template <class O>
        requires std::derived_from<O, Owner>
    static std::weak_ptr<O> weakOwner(O& owner) {
        if constexpr (requires { owner.weak_from_this(); }) {
            if (auto strong = owner.weak_from_this().lock()) return std::shared_ptr<O>(strong, &owner);
        }
        auto token = std::const_pointer_cast<void>(static_cast<Owner&>(owner).lifeToken_);
        return std::shared_ptr<O>(token, &owner);
    }
};

// Receives the publisher's values on the main queue and hands each to handler(owner, value) while
// the owner lives; the subscription is kept in the owner's bag.
template <class O, class P, class F>
    requires std::derived_from<O, LBBus::Owner>
void sinkOnMain(const P& publisher, O& owner, F handler) {
    using T = typename P::Output;
    std::weak_ptr<O> weak = LBBus::weakOwner(owner);
    auto token = publisher.receiveOn(platform::DispatchQueue::main())
                     .sink([weak, handler = std::move(handler)](const T& value) mutable {
                         if (auto strong = weak.lock()) handler(*strong, value);
                     });
    LBBus::store(std::move(token), owner);
}

}  // namespace lumbra
