/*
 * Wraps a platform stream so that its batches reach the handler as lists of FileEvent. The stream
 * pointer is the only running state, shared between threads under the mutex: once stop() has taken
 * it, isRunning() answers false and watchedFolderCount() 0.
 */
#include "app/sources/FSEventsStream.h"

namespace lumbra {

std::unique_ptr<FSEventsStream> FSEventsStream::make(std::vector<std::string> paths, double latency, Handler handler) {
    auto queue = platform::DispatchQueue::make(queueLabel, platform::QoS::utility);
    if (paths.empty() || !handler) return nullptr;
    auto stream = platform::FSEventStream::create(
        std::move(paths), latency, [handler = std::move(handler)](const platform::FSEventBatch& batch) {
            std::vector<FileEvent> events;
            events.reserve(batch.size());
            for (const auto& e : batch) events.push_back(FileEvent{e.path, FileEventFlags(e.flags), e.renameCookie});
            handler(std::move(events));
        });
    if (!stream) return nullptr;
    // The queue is attached before start(), so the first batch already has it to run on.
    stream->setDispatchQueue(queue);
    if (!stream->start()) return nullptr;
    std::unique_ptr<FSEventsStream> out(new FSEventsStream());
    out->streamRef_ = std::move(stream);
    out->queue_ = std::move(queue);
    return out;
}

FSEventsStream::~FSEventsStream() { stop(); }

void FSEventsStream::stop() {
    std::unique_ptr<platform::FSEventStream> stream;
    {
        std::lock_guard lock(mutex_);
        // Taking the pointer under the lock lets only one of several callers stop the stream; the
        // stopping itself runs unlocked, so queries need not wait for it.
        stream = std::move(streamRef_);
    }
    if (!stream) return;
    stream->stop();
    stream->invalidate();
}

bool FSEventsStream::isRunning() const {
    std::lock_guard lock(mutex_);
    return streamRef_ != nullptr;
}

size_t FSEventsStream::watchedFolderCount() const {
    std::lock_guard lock(mutex_);
    return streamRef_ ? streamRef_->watchedFolderCount() : 0;
}

}  // namespace lumbra
