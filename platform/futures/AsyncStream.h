#pragma once

// An asynchronous sequence of values with an unbounded buffer, in the manner of an async stream:
// a producer yields elements and finishes; one consumer takes them in order.
//
//   auto [stream, continuation] = AsyncStream<Batch>::make();
//   continuation.setOnTermination([coordinator] { coordinator->stop(); });
//   produce(continuation);                          // yield(...) ... finish() from any thread
//   while (auto batch = stream.next()) use(*batch);  // blocks until an element or the end
//
// Promises
// - Elements come out in the order yielded. The buffer has no bound: yield() never blocks and never
//   drops an element while the stream is open.
// - The stream ends when the producer calls finish() or the consumer calls cancel() (or drops its
//   last AsyncStream handle): elements yielded after that are dropped and yield() answers false.
//   Elements yielded before finish() are still delivered; cancel() discards them.
// - The on-termination hook runs exactly once, when the stream ends for either reason, on the
//   thread that ended it, without any lock of the stream held. A hook set after the end runs at
//   once. Setting it again before the end replaces it.
// - next() blocks the calling thread: call it from a worker (the pool grows when its threads
//   block), never from the main thread. tryNext() never blocks.
//
// Threads: every member of both handles is safe from any thread. Lifetime: the handles share one
// state; the hook (and what it captures) is released once it has run.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace platform {

template <class T>
class AsyncStream {
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<T> buffer;
        bool finished = false;  // no more elements will come
        bool terminated = false;  // the hook has been taken
        std::function<void()> onTermination;

        // Marks the end and takes the hook (to run outside the lock), once.
        std::function<void()> end(bool discard) {
            std::function<void()> hook;
            {
                std::lock_guard lock(mutex);
                finished = true;
                if (discard) buffer.clear();
                if (!terminated) {
                    terminated = true;
                    hook = std::move(onTermination);
                    onTermination = nullptr;
                }
            }
            cv.notify_all();
            return hook;
        }
    };

    // The consumer side's last handle cancels the stream.
    struct ConsumerToken {
        explicit ConsumerToken(std::shared_ptr<State> s) : state(std::move(s)) {}
        ConsumerToken(const ConsumerToken&) = delete;
        ConsumerToken& operator=(const ConsumerToken&) = delete;
        ~ConsumerToken() {
            if (auto hook = state->end(true)) hook();
        }
        std::shared_ptr<State> state;
    };

public:
    class Continuation {
    public:
        // Appends an element; false (and the element dropped) once the stream has ended.
        bool yield(T element) const {
            {
                std::lock_guard lock(state_->mutex);
                if (state_->finished) return false;
                state_->buffer.push_back(std::move(element));
            }
            state_->cv.notify_one();
            return true;
        }
        // Ends the stream; what was yielded before is still delivered. Later calls do nothing.
        void finish() const {
            if (auto hook = state_->end(false)) hook();
        }
        void setOnTermination(std::function<void()> hook) const {
            {
                std::lock_guard lock(state_->mutex);
                if (!state_->terminated) {
                    state_->onTermination = std::move(hook);
                    return;
                }
            }
            if (hook) hook();
        }
        bool isTerminated() const {
            std::lock_guard lock(state_->mutex);
            return state_->finished;
        }

    private:
        friend class AsyncStream;
        explicit Continuation(std::shared_ptr<State> state) : state_(std::move(state)) {}
        std::shared_ptr<State> state_;
    };

    // A new open stream and its continuation.
    static std::pair<AsyncStream, Continuation> make() {
        auto state = std::make_shared<State>();
        return {AsyncStream(state), Continuation(state)};
    }

    // The next element; none once the stream has ended and its buffer is empty.
    std::optional<T> next() {
        auto& s = *token_->state;
        std::unique_lock lock(s.mutex);
        s.cv.wait(lock, [&] { return !s.buffer.empty() || s.finished; });
        return takeLocked(s);
    }
    // The next element if one is buffered now; none otherwise (also while the stream is open).
    std::optional<T> tryNext() {
        auto& s = *token_->state;
        std::lock_guard lock(s.mutex);
        return takeLocked(s);
    }
    // Whether the stream has ended and every element has been taken.
    bool isDone() const {
        auto& s = *token_->state;
        std::lock_guard lock(s.mutex);
        return s.finished && s.buffer.empty();
    }
    // The consumer stops iterating: buffered elements are dropped and the hook runs (once).
    void cancel() {
        if (auto hook = token_->state->end(true)) hook();
    }

private:
    explicit AsyncStream(std::shared_ptr<State> state)
        : token_(std::make_shared<ConsumerToken>(std::move(state))) {}
    static std::optional<T> takeLocked(State& s) {
        if (s.buffer.empty()) return std::nullopt;
        std::optional<T> out(std::move(s.buffer.front()));
        s.buffer.pop_front();
        return out;
    }
    std::shared_ptr<ConsumerToken> token_;
};

}  // namespace platform
