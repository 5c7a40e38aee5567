#pragma once

// A process-wide broadcast of named notifications between subsystems, like Foundation's
// NotificationCenter.
//
// - post() delivers synchronously, on the posting thread, to every observer registered without a
//   queue, and through queue->async to observers registered with a queue. Observers are called in
//   the order they were added.
// - Observing the name "" (or std::nullopt) receives every notification.
// - An observer is removed when its token is destroyed or passed to removeObserver(). From then on
//   it receives nothing more, also when the removal happens while a post is delivering (a block
//   already queued on an observer's queue checks before it runs). A removal from another thread
//   does not wait for a call that is already running.
// - Every member may be called from any thread, and from inside an observer.

#include "platform_foundation_export.h"

#include "platform/reactive/AnyPublisher.h"

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class DispatchQueue;
using DispatchQueuePtr = std::shared_ptr<DispatchQueue>;

struct Notification {
    std::string name;
    std::any object;
    std::map<std::string, std::any> userInfo;
};

class PLATFORM_FOUNDATION_EXPORT NotificationCenter {
    struct State;
    class Publisher;

public:
    using Block = std::function<void(const Notification&)>;

    // Removes its observer when destroyed (or on remove()). Move-only; an empty token does nothing.
    class PLATFORM_FOUNDATION_EXPORT ObserverToken {
    public:
        ObserverToken() = default;
        ~ObserverToken();
        ObserverToken(ObserverToken&& other) noexcept;
        ObserverToken& operator=(ObserverToken&& other) noexcept;
        ObserverToken(const ObserverToken&) = delete;
        ObserverToken& operator=(const ObserverToken&) = delete;

        void remove();
        // Whether the token still holds an observer.
        explicit operator bool() const { return id_ != 0; }

    private:
        friend class NotificationCenter;
        friend class NotificationCenter::Publisher;
        ObserverToken(std::weak_ptr<State> state, uint64_t id) : state_(std::move(state)), id_(id) {}
        std::weak_ptr<State> state_;
        uint64_t id_ = 0;
    };

    // The process-wide centre: made on first use, never destroyed.
    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Calls `block` for every notification named `name` ("" or nullopt: every notification), on
    // `queue` when one is given, else on the posting thread.
    [[nodiscard]] ObserverToken addObserver(std::optional<std::string> name, DispatchQueuePtr queue, Block block);
    void removeObserver(ObserverToken& token);

    void post(const Notification& notification);
    void post(std::string name, std::any object = {}, std::map<std::string, std::any> userInfo = {});

    // The notifications named `name`, delivered on the posting thread (add receive(on:) to move
    // them). The observer lives as long as the subscription.
    AnyPublisher<Notification> publisher(std::string name);

private:
    std::shared_ptr<State> state_;
};

}  // namespace platform
