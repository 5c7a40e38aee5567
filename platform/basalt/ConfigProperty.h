#pragma once

// Settings properties: one user-defaults value each, read and written through a back end.
//
//   basalt::ConfigProperty<double> days{"spotlightDaysAnal", 150.0, store};
//   days.value();            // the stored value, or 150.0 while nothing is stored
//   days.setValue(30.0);     // stores it at once; value() returns 30.0 from now on
//   days.channel().onUpdate(context, [](auto&, double d) { ... });  // every later new value
//
// - value() reads the back end on every call, so every property object on the same key (and any
//   other writer of the key) agrees. A stored value of another kind than the property's (a hand-
//   edited file) reads as the default.
// - setValue() announces objectWillChange, then stores. Storing a value equal to the stored one is
//   no change.
// - channel() delivers the new value after each change of the stored value, whoever wrote it, on
//   the main queue and in order (removing the stored value delivers the default). It never
//   completes. publisher() gives the latest delivered value to a new subscriber, then every later
//   one, in the same way. Both follow the back end's change signals, so they run one main-queue turn
//   behind value().
// - Every member may be called from any thread.

#include "platform/basalt/ConfigBackend.h"
#include "platform/futures/Channel.h"
#include "platform/reactive/CurrentValueSubject.h"
#include "platform/reactive/ObservableObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace basalt {

// The stored form of the value kinds a ConfigProperty holds: text, boolean, double.
template <class T>
struct ConfigValueCoding;

template <>
struct ConfigValueCoding<std::string> {
    static platform::DefaultsValue encode(const std::string& value) { return value; }
    static std::optional<std::string> decode(const platform::DefaultsValue& stored) {
        if (auto text = stored.getIf<std::string>()) return *text;
        return std::nullopt;
    }
    // A value read for the caller alone: its text is moved out, not copied (a list's text is long).
    static std::optional<std::string> decode(platform::DefaultsValue&& stored) {
        if (auto text = stored.getIf<std::string>()) return std::move(*text);
        return std::nullopt;
    }
};

template <>
struct ConfigValueCoding<bool> {
    static platform::DefaultsValue encode(bool value) { return value; }
    static std::optional<bool> decode(const platform::DefaultsValue& stored) {
        if (auto flag = stored.getIf<bool>()) return *flag;
        if (auto number = stored.getIf<int64_t>()) return *number != 0;
        return std::nullopt;
    }
};

template <>
struct ConfigValueCoding<double> {
    static platform::DefaultsValue encode(double value) { return value; }
    // A whole number written by hand ("days": 30) is stored as an integer; it still counts.
    static std::optional<double> decode(const platform::DefaultsValue& stored) {
        if (auto number = stored.getIf<double>()) return *number;
        if (auto number = stored.getIf<int64_t>()) return static_cast<double>(*number);
        return std::nullopt;
    }
};

namespace detail {

template <class T, class Coding>
struct PropertyState {
    PropertyState(std::string k, T d, std::shared_ptr<ConfigBackend> s)
        : key(std::move(k)), defaultValue(std::move(d)), store(std::move(s)), current(defaultValue) {}

    T decodeOrDefault(const std::optional<platform::DefaultsValue>& stored) const {
        if (stored) {
            if (auto value = Coding::decode(*stored)) return std::move(*value);
        }
        return defaultValue;
    }
    T decodeOrDefault(std::optional<platform::DefaultsValue>&& stored) const {
        if (stored) {
            if (auto value = Coding::decode(std::move(*stored))) return std::move(*value);
        }
        return defaultValue;
    }

    const std::string key;
    const T defaultValue;
    const std::shared_ptr<ConfigBackend> store;
    platform::Producer<T> producer;
    platform::CurrentValueSubject<T> current;
};

}  // namespace detail

// The common machinery of ConfigProperty and ConfigPropertyRaw; Coding gives the stored form.
template <class T, class Coding>
class ConfigPropertyBase : public platform::ObservableObject {
public:
    using Value = T;

    ConfigPropertyBase(std::string key, T defaultValue, std::shared_ptr<ConfigBackend> store)
        : state_(std::make_shared<State>(std::move(key), std::move(defaultValue), std::move(store))) {
        state_->current.send(value());
        std::weak_ptr<State> weak = state_;
        subscription_ = state_->store->changes(state_->key).sink(
            [weak](const std::optional<platform::DefaultsValue>& stored) {
                auto state = weak.lock();
                if (!state) return;
                T value = state->decodeOrDefault(stored);
                state->current.send(value);
                state->producer.update(std::move(value));
            });
    }

    const std::string& key() const { return state_->key; }
    const T& defaultValue() const { return state_->defaultValue; }

    T value() const { return state_->decodeOrDefault(state_->store->value(state_->key)); }
    void setValue(const T& value) {
        objectWillChange.send();
        state_->store->setValue(state_->key, Coding::encode(value));
    }

    platform::Channel<T> channel() const { return state_->producer.channel(); }
    platform::AnyPublisher<T> publisher() const { return state_->current.eraseToAnyPublisher(); }

private:
    using State = detail::PropertyState<T, Coding>;
    std::shared_ptr<State> state_;
    platform::AnyCancellable subscription_;
};

// A text, boolean or double setting.
template <class T>
class ConfigProperty : public ConfigPropertyBase<T, ConfigValueCoding<T>> {
public:
    using ConfigPropertyBase<T, ConfigValueCoding<T>>::ConfigPropertyBase;
};

}  // namespace basalt
