#pragma once

// Vodu documents: one value kept in memory, read once from a storage back end (IO.h) when the
// document is made, and written back through it whenever the content changes: the first change
// after a quiet second at once, then at most one write per second, the last value of a burst
// always. Writes run on the document's own serial queue, one at a time; their failures, and a
// failed first read, are collected in the document's pool and can be forwarded to any ErrorFlow.
//
// Vodu::Document<T> is observable: it announces each change of content, and each recorded error,
// with objectWillChange on the main queue. Vodu::MemData<T> is the lean variant without
// announcements of its own (views follow it through a RefreshViewModel).
//
// Stored values are protected:
// - A failed first read counts as "absent" only when nothing is stored (no such file, no such
//   key). Anything else (a corrupt or unreadable value) is kept aside before anything can be
//   written over it: the convenience makers copy it next to the original (file path or key +
//   ".unreadable"). When it cannot be kept aside, the document never writes, so the original is
//   never lost; the failure is recorded.
// - MemData writes its starting content back at once only when the read succeeded or nothing was
//   stored, never over an unreadable value (which it keeps aside, or else never writes).
// - A value still held back by the one-second window when the last user lets go of the object is
//   written anyway: the object's end queues one final write of its latest content behind any
//   write still running.
// The content is changed through setContent/modifyContent/the binding; those are what the final
// write accounts for.
//
// Documents are owned by shared_ptr; make them with the static makers.

#include "Divodizara/flow/ErrorFlow.h"
#include "Divodizara/flow/IO.h"
#include "Divodizara/flow/Pool.h"
#include "Divodizara/flow/Signal.h"
#include "Divodizara/flow/Streamed.h"
#include "Divodizara/core/Errors.h"
#include "Divodizara/core/ResultHelpers.h"
#include "platform/core/Error.h"
#include "platform/core/FileOps.h"
#include "platform/core/UUID.h"
#include "platform/core/URL.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/reactive/ObservableObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>

namespace divodizara::Vodu {

namespace document_detail {

// Whether a failed read means that nothing is stored (rather than something unreadable).
inline bool isAbsentValue(const platform::Error& error) {
    if (error.is(platform::ErrorDomain::cocoa, platform::CocoaError::fileReadNoSuchFile)) return true;
    return error.domain() == wtfErrorDomain && error.message().find("nil for optional value") != std::string::npos;
}

// Copies what is stored in a file aside, to path + ".unreadable".
inline platform::Result<void> keepFileAside(const platform::URL& url) {
    auto bytes = platform::FileOps::readFile(url.path());
    if (bytes.isFailure()) return bytes.error();
    return platform::FileOps::writeFileAtomically(url.path() + ".unreadable", std::string_view(bytes.value()));
}

using KeepAside = std::function<platform::Result<void>()>;

// What the final write needs to know: how many changes were made and which was written last.
struct WriteState {
    std::mutex mutex;
    std::uint64_t changed = 0;
    std::uint64_t written = 0;
    bool blocked = false;  // the unreadable original could not be kept aside
};

// Throttles the values of `changes` (one second, the last kept) and writes each through `write`
// as a future of the pool (held weakly); failures go to the pool's error pool. Values are numbered
// in order so the final write knows whether the latest one has been written.
template <class T>
void persist(const std::shared_ptr<Signal<T>>& changes, const std::shared_ptr<Pool>& pool,
             std::function<platform::Result<void>(const T&)> write, std::shared_ptr<WriteState> state) {
    auto numbered = changes->map(nullptr, [count = std::uint64_t(0)](const T& value) mutable {
        return std::make_pair(++count, value);
    });
    numbered->throttle(1.0, AfterThrottling::sendLast)
        ->performing(pool, [write = std::move(write), state](const std::pair<std::uint64_t, T>& item) -> platform::Result<void> {
            {
                std::lock_guard lock(state->mutex);
                if (state->blocked) return {};
                if (item.first > state->written) state->written = item.first;
            }
            return write(item.second);
        });
}

// The final write of an object that ends with an unwritten change: queued on its serial queue,
// behind any write still running, holding the back end strongly.
template <class T>
void flushIfPending(const std::shared_ptr<WriteState>& state, const platform::DispatchQueuePtr& queue,
                    std::function<platform::Result<void>(const T&)> write, T latest,
                    std::weak_ptr<ErrorFlow> errors) {
    {
        std::lock_guard lock(state->mutex);
        if (state->blocked || state->changed <= state->written) return;
        state->written = state->changed;
    }
    queue->async([write = std::move(write), latest = std::move(latest), errors] {
        auto outcome = write(latest);
        if (outcome.isFailure())
            if (auto target = errors.lock()) target->append(outcome.error());
    });
}

}  // namespace document_detail

template <class T>
class Document final : public platform::ObservableObject, public std::enable_shared_from_this<Document<T>> {
    struct Passkey {};

public:
    using Ptr = std::shared_ptr<Document>;
    struct Binding {
        std::function<T()> get;
        std::function<void(T)> set;
    };

    Document(Passkey, IO<T> io, T defaultContent, std::string label, platform::Result<T> firstRead)
        : label_(std::move(label)),
          pool_(Pool::make(platform::DispatchQueue::make("Vodu.Document." + label_, platform::QoS::userInteractive))),
          io_(std::move(io)),
          content_(firstRead.isSuccess() ? firstRead.value() : defaultContent, pool_->queue()),
          defaultContent_(std::move(defaultContent)),
          state_(std::make_shared<document_detail::WriteState>()) {}

    ~Document() override {
        document_detail::flushIfPending<T>(state_, pool_->queue(), io_.write, content_.get(), errors_);
    }

    // Reads once (on the calling thread) and starts observing. keepAside, when given, copies an
    // unreadable stored value aside before the first write could replace it.
    static Ptr make(IO<T> io, T defaultContent, std::shared_ptr<ErrorFlow> errors, std::string label,
                    document_detail::KeepAside keepAside = nullptr) {
        auto firstRead = io.readContent();
        auto document = std::make_shared<Document>(Passkey{}, std::move(io), std::move(defaultContent), std::move(label), firstRead);
        document->start(firstRead, std::move(errors), keepAside);
        return document;
    }
    // JSON in the file at url; label "json." + path.
    static Ptr makeJSON(const platform::URL& jsonURL, T defaultContent, std::shared_ptr<ErrorFlow> errors = nullptr) {
        return make(jsonFileIO<T>(jsonURL), std::move(defaultContent), std::move(errors), "json." + jsonURL.path(),
                    [jsonURL] { return document_detail::keepFileAside(jsonURL); });
    }
    // JSON text under the key of the user defaults; label "userDefaults." + key.
    static Ptr makeJSONUserDefaults(const std::string& key, T defaultContent, std::shared_ptr<ErrorFlow> errors = nullptr,
                                    std::shared_ptr<platform::UserDefaults> userDefaults = standardUserDefaults()) {
        return make(jsonUserDefaultsIO<T>(key, userDefaults), std::move(defaultContent), std::move(errors),
                    "userDefaults." + key, [key, userDefaults]() -> platform::Result<void> {
                        auto text = io_detail::userDefaultsString(*userDefaults, key);
                        if (!text) return WTF("nothing stored under " + key, 0);
                        io_detail::setUserDefaultsString(*userDefaults, key + ".unreadable", *text);
                        return {};
                    });
    }
    // The text file at url; label "plainText." + path.
    static Ptr makeText(const platform::URL& textURL, std::string defaultContent, std::shared_ptr<ErrorFlow> errors = nullptr)
        requires std::same_as<T, std::string>
    {
        return make(plainText(textURL), std::move(defaultContent), std::move(errors), "plainText." + textURL.path(),
                    [textURL] { return document_detail::keepFileAside(textURL); });
    }

    const std::string& label() const { return label_; }
    const std::shared_ptr<Pool>& pool() const { return pool_; }
    const IO<T>& io() const { return io_; }
    const T& defaultContent() const { return defaultContent_; }

    T content() const { return content_.get(); }
    void setContent(T value) {
        std::lock_guard lock(state_->mutex);
        ++state_->changed;
        content_.set(std::move(value));
    }
    template <class F>
    void modifyContent(F&& change) {
        T value = content();
        std::forward<F>(change)(value);
        setContent(std::move(value));
    }
    // $content: every value set from now on; the current one is replayed to a new subscriber.
    const std::shared_ptr<Signal<T>>& contentSignal() const { return content_.projectedValue(); }
    // Both closures hold the document strongly.
    Binding contentBinding() {
        auto self = this->shared_from_this();
        return Binding{[self] { return self->content(); }, [self](T value) { self->setContent(std::move(value)); }};
    }

private:
    void start(const platform::Result<T>& firstRead, std::shared_ptr<ErrorFlow> errors, const document_detail::KeepAside& keepAside) {
        (void)failing(firstRead, *pool_);
        if (firstRead.isFailure() && !document_detail::isAbsentValue(firstRead.error())) {
            auto kept = keepAside ? keepAside() : platform::Result<void>(WTF("the unreadable value of " + label_ + " cannot be kept aside", 0));
            if (kept.isFailure()) {
                state_->blocked = true;
                pool_->append(kept.error());
            }
        }
        if (errors) {
            errors_ = errors;
            pool_->errorPool()->forwardErrors(errors);
        }
        bindContent();
    }

    void bindContent() {
        auto changes = content_.projectedValue()->skipFirst();
        changes->onUpdate(this->shared_from_this(), platform::DispatchQueue::main(),
                          [](Document& self, const T&) { self.objectWillChange.send(); });
        document_detail::persist<T>(changes, pool_, io_.write, state_);
        pool_->errorPool()->recentError()->onUpdate(this->shared_from_this(), platform::DispatchQueue::main(),
                                                    [](Document& self, const ErrorRef&) { self.objectWillChange.send(); });
    }

    const std::string label_;
    const std::shared_ptr<Pool> pool_;
    const IO<T> io_;
    Streamed<T> content_;
    const T defaultContent_;
    const std::shared_ptr<document_detail::WriteState> state_;
    std::weak_ptr<ErrorFlow> errors_;
};

template <class T>
class MemData final : public std::enable_shared_from_this<MemData<T>> {
    struct Passkey {};

public:
    using Ptr = std::shared_ptr<MemData>;

    // Follows a store's content for views: announces each later change on the main queue.
    class RefreshViewModel final : public platform::ObservableObject, public std::enable_shared_from_this<RefreshViewModel> {
        struct P {};

    public:
        explicit RefreshViewModel(P) {}
        static std::shared_ptr<RefreshViewModel> make(MemData& data) {
            auto model = std::make_shared<RefreshViewModel>(P{});
            data.contentSignal()->skipFirst()->onUpdate(model, platform::DispatchQueue::main(),
                                                        [](RefreshViewModel& self, const T&) { self.objectWillChange.send(); });
            return model;
        }
    };

    MemData(Passkey, MemDataIO<T> io, T starting, platform::UUID id)
        : id_(id),
          pool_(Pool::make(platform::DispatchQueue::make("Vodu.MemData." + divodizara::detail::unqualifiedTypeName(typeid(T)) + "." + id.uuidString(),
                                                         platform::QoS::unspecified))),
          io_(std::move(io)),
          content_(std::move(starting), pool_->queue()),
          state_(std::make_shared<document_detail::WriteState>()) {}

    ~MemData() { document_detail::flushIfPending<T>(state_, pool_->queue(), io_.write, content_.get(), errors_); }

    // Reads once; a value read or nothing stored: the starting content is written back at once.
    // An unreadable value is never replaced by the default: it is kept aside with keepAside and
    // the content is written from its first change on; without keepAside (or when it fails) the
    // store never writes, and the reason is recorded in its pool.
    static Ptr make(MemDataIO<T> io, T defaultContent, std::shared_ptr<ErrorFlow> errors = nullptr,
                    document_detail::KeepAside keepAside = nullptr) {
        auto firstRead = io.readContent();
        const bool writeBack = firstRead.isSuccess() || document_detail::isAbsentValue(firstRead.error());
        auto data = std::make_shared<MemData>(Passkey{}, std::move(io),
                                              firstRead.isSuccess() ? firstRead.value() : std::move(defaultContent), platform::UUID());
        if (errors) {
            data->errors_ = errors;
            data->pool_->errorPool()->forwardErrors(errors);
        }
        if (!writeBack) {
            auto kept = keepAside ? keepAside()
                                  : platform::Result<void>(WTF("the unreadable stored value cannot be kept aside", 0));
            if (kept.isFailure()) {
                data->state_->blocked = true;
                data->pool_->append(kept.error());
            }
        }
        data->state_->changed = writeBack ? 1 : 0;
        auto changes = writeBack ? data->content_.projectedValue() : data->content_.projectedValue()->skipFirst();
        document_detail::persist<T>(changes, data->pool_, data->io_.write, data->state_);
        return data;
    }

    const std::shared_ptr<Pool>& pool() const { return pool_; }
    const platform::UUID& id() const { return id_; }
    void setId(platform::UUID id) { id_ = id; }
    const std::string& queueLabel() const { return pool_->queue()->label(); }

    T content() const { return content_.get(); }
    void setContent(T value) {
        std::lock_guard lock(state_->mutex);
        ++state_->changed;
        content_.set(std::move(value));
    }
    template <class F>
    void modifyContent(F&& change) {
        T value = content();
        std::forward<F>(change)(value);
        setContent(std::move(value));
    }
    const std::shared_ptr<Signal<T>>& contentSignal() const { return content_.projectedValue(); }
    std::shared_ptr<RefreshViewModel> newRefreshVM() { return RefreshViewModel::make(*this); }

private:
    platform::UUID id_;
    const std::shared_ptr<Pool> pool_;
    const MemDataIO<T> io_;
    Streamed<T> content_;
    const std::shared_ptr<document_detail::WriteState> state_;
    std::weak_ptr<ErrorFlow> errors_;
};

// The entry point of JSON documents for a codable type: flow<T>().document(...).
template <class T>
struct CodableFlow {
    typename Document<T>::Ptr document(const platform::URL& jsonURL, T defaultContent, std::shared_ptr<ErrorFlow> errors = nullptr) const {
        return Document<T>::makeJSON(jsonURL, std::move(defaultContent), std::move(errors));
    }
    typename Document<T>::Ptr document(const std::string& jsonUserDefaultsKey, T defaultContent,
                                       std::shared_ptr<ErrorFlow> errors = nullptr,
                                       std::shared_ptr<platform::UserDefaults> userDefaults = standardUserDefaults()) const {
        return Document<T>::makeJSONUserDefaults(jsonUserDefaultsKey, std::move(defaultContent), std::move(errors),
                                                 std::move(userDefaults));
    }
};
template <class T>
CodableFlow<T> flow() {
    return {};
}

}  // namespace divodizara::Vodu
