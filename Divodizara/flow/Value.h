#pragma once

// Vodu::Value<T>: the smallest observable holder of the framework. One value that views observe
// and bind to, and that other code follows as a signal: every new value is sent on contentSignal()
// (on the global user-interactive queue unless a subscriber names its own) and announced with
// objectWillChange on the main queue, always after the value has been stored.
//
// A new value object announces once shortly after creation (its signal replays the first value
// to the announcing handler). The announcing handler holds the object weakly; a binding holds it
// strongly. content may be read and written from any thread.
//
// Values are owned by shared_ptr; make them with make().

#include "Divodizara/flow/Signal.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/reactive/ObservableObject.h"

#include <functional>
#include <memory>
#include <utility>

namespace divodizara::Vodu {

template <class T>
class Value final : public platform::ObservableObject, public std::enable_shared_from_this<Value<T>> {
    struct Passkey {};

public:
    using Ptr = std::shared_ptr<Value>;

    // A two-way binding: reads and writes the value's content.
    struct Binding {
        std::function<T()> get;
        std::function<void(T)> set;
    };

    Value(Passkey, T value)
        : content_(Signal<T>::make(platform::DispatchQueue::global(platform::QoS::userInteractive), std::move(value))) {}

    static Ptr make(T value) {
        auto object = std::make_shared<Value>(Passkey{}, std::move(value));
        object->content_->onUpdate(object, platform::DispatchQueue::main(),
                                   [](Value& self, const T&) { self.objectWillChange.send(); });
        return object;
    }
    // make(value), then block(object) on the calling thread before the object is returned.
    template <class F>
        requires std::invocable<F&, const Ptr&>
    static Ptr make(T value, F block) {
        auto object = make(std::move(value));
        block(object);
        return object;
    }

    // The current value (the signal always holds one).
    T content() const { return *content_->currentValue(); }
    void setContent(T value) { content_->update(std::move(value)); }
    // Reads, changes and writes back: one new value on the signal.
    template <class F>
        requires std::invocable<F&, T&>
    void modifyContent(F change) {
        T value = content();
        change(value);
        setContent(std::move(value));
    }
    // The signal of values ($content).
    const std::shared_ptr<Signal<T>>& contentSignal() const { return content_; }

    Binding asBinding() {
        auto self = this->shared_from_this();
        return Binding{[self] { return self->content(); }, [self](T value) { self->setContent(std::move(value)); }};
    }

private:
    const std::shared_ptr<Signal<T>> content_;
};

}  // namespace divodizara::Vodu
