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
// Cost: a sent value is unwrapped once, into the one subject of its type; each subscriber then gets
// a copy of the value (the payloads' path lists are shared, see SharedList.h) and one main-queue
// hop. Values of a type nobody narrowed to stop after subject().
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
#include <typeindex>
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

    // The bus: every value. Made on first use, never completes.
    static platform::PassthroughSubject<std::any>& subject();
    // Publishes the value at once, on the calling thread (the signals service's hook): to subject()
    // and then to the subject of its type. Any thread.
    static void send(const std::any& value);

    // The values of type T only. One subject per type, made at the first call and kept.
    template <class T>
    static platform::AnyPublisher<T> typed() {
        return typedSubject<T>().eraseToAnyPublisher();
    }
    template <class T>
    static platform::PassthroughSubject<T>& typedSubject() {
        auto channel = channelFor(typeid(T), [] { return std::shared_ptr<Channel>(std::make_shared<TypedChannel<T>>()); });
        return static_cast<TypedChannel<T>&>(*channel).subject;
    }

    // Keeps the token in the owner's bag, made on the first call. Main thread (checked).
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

private:
    struct Channel {
        virtual ~Channel() = default;
        virtual void send(const std::any& value) = 0;
    };
    template <class T>
    struct TypedChannel final : Channel {
        platform::PassthroughSubject<T> subject;
        void send(const std::any& value) override { subject.send(*std::any_cast<T>(&value)); }
    };
    // The channel of a type, made by `make` when there is none yet. Any thread.
    static std::shared_ptr<Channel> channelFor(std::type_index type, std::shared_ptr<Channel> (*make)());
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
