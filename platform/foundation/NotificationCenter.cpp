#include "platform/foundation/NotificationCenter.h"

#include "platform/dispatch/Dispatch.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {

struct Observer {
    uint64_t id = 0;
    std::optional<std::string> name;  // nullopt: every name
    DispatchQueuePtr queue;
    NotificationCenter::Block block;
    // Cleared on removal; checked right before each call, so a removal during a delivery (or while a
    // block waits on its queue) stops every later call.
    std::atomic<bool> active{true};

    bool matches(const std::string& posted) const { return !name || *name == posted; }
};

}  // namespace

struct NotificationCenter::State {
    std::mutex mutex;
    uint64_t nextId = 1;
    std::vector<std::shared_ptr<Observer>> observers;

    uint64_t add(std::optional<std::string> name, DispatchQueuePtr queue, Block block) {
        auto observer = std::make_shared<Observer>();
        if (name && !name->empty()) observer->name = std::move(name);
        observer->queue = std::move(queue);
        observer->block = std::move(block);
        std::lock_guard lock(mutex);
        observer->id = nextId++;
        observers.push_back(std::move(observer));
        return nextId - 1;
    }

    void remove(uint64_t id) {
        std::shared_ptr<Observer> removed;
        {
            std::lock_guard lock(mutex);
            for (auto it = observers.begin(); it != observers.end(); ++it) {
                if ((*it)->id == id) {
                    removed = std::move(*it);
                    observers.erase(it);
                    break;
                }
            }
        }
        if (removed) removed->active.store(false);
        // `removed` (and the block it holds) is released here, outside the lock, so a block whose
        // captures post or observe again cannot deadlock.
    }
};

// ---- ObserverToken

NotificationCenter::ObserverToken::~ObserverToken() { remove(); }

NotificationCenter::ObserverToken::ObserverToken(ObserverToken&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

NotificationCenter::ObserverToken& NotificationCenter::ObserverToken::operator=(ObserverToken&& other) noexcept {
    if (this != &other) {
        remove();
        state_ = std::move(other.state_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void NotificationCenter::ObserverToken::remove() {
    uint64_t id = std::exchange(id_, 0);
    if (id == 0) return;
    if (auto state = state_.lock()) state->remove(id);
    state_.reset();
}

// ---- NotificationCenter

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

NotificationCenter::NotificationCenter() : state_(std::make_shared<State>()) {}

NotificationCenter::~NotificationCenter() {
    // Outstanding tokens hold the state weakly; deactivate the observers so queued deliveries stop.
    std::vector<std::shared_ptr<Observer>> observers;
    {
        std::lock_guard lock(state_->mutex);
        observers.swap(state_->observers);
    }
    for (auto& o : observers) o->active.store(false);
}

NotificationCenter::ObserverToken NotificationCenter::addObserver(std::optional<std::string> name,
                                                                  DispatchQueuePtr queue, Block block) {
    uint64_t id = state_->add(std::move(name), std::move(queue), std::move(block));
    return ObserverToken(state_, id);
}

void NotificationCenter::removeObserver(ObserverToken& token) { token.remove(); }

void NotificationCenter::post(const Notification& notification) {
    std::vector<std::shared_ptr<Observer>> targets;
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& o : state_->observers)
            if (o->matches(notification.name)) targets.push_back(o);
    }
    std::shared_ptr<const Notification> shared;  // one copy for every queued delivery
    for (const auto& o : targets) {
        if (!o->active.load()) continue;
        if (!o->queue) {
            o->block(notification);
            continue;
        }
        if (!shared) shared = std::make_shared<const Notification>(notification);
        o->queue->async([o, shared] {
            if (o->active.load()) o->block(*shared);
        });
    }
}

namespace {

// The subscription of a publisher(name) subscriber: holds the observer and removes it on cancel.
class NotificationSubscription final : public Cancellable {
public:
    void attach(NotificationCenter::ObserverToken token) {
        std::unique_lock lock(mutex_);
        if (cancelled_) {
            lock.unlock();
            token.remove();
            return;
        }
        token_ = std::move(token);
    }
    void cancel() override {
        NotificationCenter::ObserverToken token;
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
            token = std::move(token_);
        }
        // The token (and with it the observer holding the subscriber) goes here, outside the lock.
    }

private:
    std::mutex mutex_;
    bool cancelled_ = false;
    NotificationCenter::ObserverToken token_;
};

}  // namespace

class NotificationCenter::Publisher final : public PublisherImpl<Notification> {
public:
    Publisher(std::weak_ptr<State> state, std::string name) : state_(std::move(state)), name_(std::move(name)) {}

    void subscribe(const SubscriberPtr<Notification>& subscriber) const override {
        auto subscription = std::make_shared<NotificationSubscription>();
        subscriber->receiveSubscription(subscription);
        auto state = state_.lock();
        if (!state) return;  // the centre is gone: nothing will ever be posted
        uint64_t id = state->add(name_, nullptr, [subscriber](const Notification& n) { subscriber->receive(n); });
        subscription->attach(ObserverToken(state, id));
    }

private:
    std::weak_ptr<State> state_;
    std::string name_;
};

AnyPublisher<Notification> NotificationCenter::publisher(std::string name) {
    return AnyPublisher<Notification>(std::make_shared<const Publisher>(state_, std::move(name)));
}

void NotificationCenter::post(std::string name, std::any object, std::map<std::string, std::any> userInfo) {
    post(Notification{std::move(name), std::move(object), std::move(userInfo)});
}

}  // namespace platform
