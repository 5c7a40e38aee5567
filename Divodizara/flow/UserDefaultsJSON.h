#pragma once

// UserDefaultsJSON<T>: a view property whose value is kept as JSON text under a user-defaults key
// (pretty-printed, sorted keys). Made with a default, it reads the key once: a missing or
// undecodable value prints "UserDefaultsJSON: ERROR <description>" and the default is shown.
// Assigning writes through to the user defaults first and then changes the shown value, which
// tells the view (onChange) so it can redraw.
//
// A value that cannot be encoded is not taken: the stored text and the shown value both stay as
// they were (so the view never shows a value that is not stored), the error line is printed and
// the failure is returned to the caller.
//
// Copies share one state (as a view's state does). Used on the main thread.

#include "Divodizara/flow/IO.h"
#include "platform/core/Result.h"

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

namespace divodizara {

template <class T>
class UserDefaultsJSON {
public:
    struct Binding {
        std::function<T()> get;
        std::function<platform::Result<void>(T)> set;
    };

    UserDefaultsJSON(T wrappedValue, std::string key,
                     std::shared_ptr<platform::UserDefaults> userDefaults = Vodu::standardUserDefaults())
        : initialValue_(wrappedValue),
          userDefaults_(userDefaults),
          io_(Vodu::jsonUserDefaultsIO<T>(key, std::move(userDefaults))),
          state_(std::make_shared<State>(State{readOr(io_, std::move(wrappedValue)), nullptr})) {}

    const T& get() const { return state_->value; }
    // Stores the value, then shows it; an encoding failure changes nothing and is returned.
    platform::Result<void> set(T value) {
        auto written = io_.write(value);
        if (written.isFailure()) {
            printError(written.error());
            return written;
        }
        state_->value = std::move(value);
        if (state_->onChange) state_->onChange();
        return {};
    }
    template <class F>
    platform::Result<void> modify(F&& change) {
        T value = get();
        std::forward<F>(change)(value);
        return set(std::move(value));
    }
    // The two-way binding for controls ($property).
    Binding projectedValue() {
        auto self = *this;
        return Binding{[self] { return self.get(); }, [self](T value) mutable { return self.set(std::move(value)); }};
    }
    // Called after each change of the shown value (the view redraws).
    void setOnChange(std::function<void()> onChange) { state_->onChange = std::move(onChange); }

    const T& initialValue() const { return initialValue_; }

private:
    struct State {
        T value;
        std::function<void()> onChange;
    };
    static T readOr(const Vodu::IO<T>& io, T fallback) {
        auto read = io.read();
        if (read.isSuccess()) return std::move(read).value();
        printError(read.error());
        return fallback;
    }
    static void printError(const platform::Error& error) {
        std::cout << "UserDefaultsJSON: ERROR " << error.localizedDescription() << "\n" << std::flush;
    }

    T initialValue_;
    std::shared_ptr<platform::UserDefaults> userDefaults_;
    Vodu::IO<T> io_;
    std::shared_ptr<State> state_;
};

}  // namespace divodizara
