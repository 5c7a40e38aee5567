#pragma once

// Typed signals between the parts of the application. A signal is any copyable value; its type
// is what receivers subscribe to.
//
//   auto deleted = signals.subscribeFor<Deleted>();      // keep the channel while you listen
//   deleted.onUpdate(context, [](auto&, const Deleted& d) { ... });
//   signals.send(Deleted{paths});
//
// - send() is synchronous on the sender's thread: it hands the value to every channel obtained
//   for its type (each channel handler then runs on its own executor), then calls the hook.
// - subscribeFor<T>() gives a new channel of the values of type T sent from now on. The service
//   holds it weakly: it lives as long as the caller keeps it (or binds it to a context), and a
//   dropped channel costs nothing. It never completes.
// - The hook, when set, is called with every sent value as std::any, after the channels. Setting
//   it replaces the previous hook.
// - Thread-safe.

#include "platform_basalt_export.h"

#include "platform/futures/Channel.h"

#include <any>
#include <functional>
#include <memory>
#include <typeindex>

namespace basalt {

class PLATFORM_BASALT_EXPORT SignalsService {
public:
    using Hook = std::function<void(const std::any&)>;

    SignalsService();
    ~SignalsService();
    SignalsService(const SignalsService&) = delete;
    SignalsService& operator=(const SignalsService&) = delete;

    template <class T>
    void send(const T& signal) {
        if (auto hub = std::static_pointer_cast<platform::Producer<T>>(findHub(typeid(T)))) hub->update(signal);
        if (Hook h = hook()) h(std::any(signal));
    }

    template <class T>
    platform::Channel<T> subscribeFor() {
        auto hub = std::static_pointer_cast<platform::Producer<T>>(
            hubFor(typeid(T), [] { return std::make_shared<platform::Producer<T>>(); }));
        // A derived channel per subscriber: the hub holds it weakly, so it ends with its holder.
        return hub->map(platform::Executor::immediate(), [](const T& value) { return value; });
    }

    void setHook(Hook hook);
    Hook hook() const;

private:
    std::shared_ptr<void> findHub(std::type_index type) const;
    std::shared_ptr<void> hubFor(std::type_index type, const std::function<std::shared_ptr<void>()>& make);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace basalt
