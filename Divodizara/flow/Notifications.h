#pragma once

// Vodu::Notifications: an in-process notification hub keyed by type. A sender posts a value of a
// type T, and every subscriber of T receives it through the one signal the hub keeps for T (on
// the global default-QoS queue). The signal keeps the last notice, so a later subscriber still
// receives it. A producer can learn of subscriptions to T through onSubscribe<T>().
//
// The type is the one named at the call (the template argument), not the dynamic type of the
// value: a notice sent as a base type reaches the subscribers of the base type. Types are keyed
// by their std::type_index, never by a hash of it.
//
// A hub has no lock: use each hub from one thread at a time. The signals it hands out are safe
// from any thread. Nothing is ever removed from a hub.

#include "divodizara_export.h"
#include "Divodizara/flow/Signal.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/reactive/Publisher.h"

#include <any>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

namespace divodizara::Vodu {

// The signal of one notice type.
template <class T>
class SignalDispatcher {
public:
    SignalDispatcher() : dispatcher(Signal<T>::make(platform::DispatchQueue::global(platform::QoS::default_))) {}
    void send(T value) { dispatcher->update(std::move(value)); }

    const std::shared_ptr<Signal<T>> dispatcher;
};

class DIVODIZARA_EXPORT Notifications {
public:
    using SubscribeSignal = Signal<platform::Void>;

    // The process-wide hub, made on first use. setMain replaces it.
    static std::shared_ptr<Notifications> main();
    static void setMain(std::shared_ptr<Notifications> hub);

    Notifications() = default;

    // Sends the notice on the signal of T.
    template <class T>
    void send(const T& notice) {
        dispatcherFor<T>()->send(notice);
    }

    // Fires T's subscription notifier (when there is one), then returns T's signal.
    template <class T>
    std::shared_ptr<Signal<T>> subscribeFor() {
        auto notifier = subscribeNotifiers_.find(std::type_index(typeid(T)));
        if (notifier != subscribeNotifiers_.end()) notifier->second->update(platform::Void{});
        return dispatcherFor<T>()->dispatcher;
    }

    // T's subscription notifier, made without a value on first request: it fires once for each
    // subscribeFor<T>() from then on.
    template <class T>
    std::shared_ptr<SubscribeSignal> onSubscribe() {
        auto& notifier = subscribeNotifiers_[std::type_index(typeid(T))];
        if (!notifier) notifier = SubscribeSignal::make(platform::DispatchQueue::global(platform::QoS::default_));
        return notifier;
    }

private:
    template <class T>
    std::shared_ptr<SignalDispatcher<T>> dispatcherFor() {
        auto& entry = dispatchers_[std::type_index(typeid(T))];
        if (auto* existing = std::any_cast<std::shared_ptr<SignalDispatcher<T>>>(&entry)) return *existing;
        auto made = std::make_shared<SignalDispatcher<T>>();
        entry = made;
        return made;
    }

    std::unordered_map<std::type_index, std::any> dispatchers_;
    std::unordered_map<std::type_index, std::shared_ptr<SubscribeSignal>> subscribeNotifiers_;
};

}  // namespace divodizara::Vodu
