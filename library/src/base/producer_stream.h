// A chunk source fed by a producer thread through a bounded channel: the live form of a stream.
// The producer runs detached; dropping the source closes the receiving end, so the producer's
// next send fails and it stops after the work under way. Nobody joins it.
#pragma once

#include <exception>
#include <functional>
#include <new>
#include <system_error>
#include <thread>

#include "base/channel.h"
#include "base/chunk_stream.h"
#include "base/exhaustion.h"
#include "base/fault_guard.h"
#include "base/result.h"

namespace brevora {

using ResultSender = channel::Sender<Result<Chunk>>;

class ProducerChunkSource final : public ChunkSource {
public:
    explicit ProducerChunkSource(channel::Receiver<Result<Chunk>> rx) : rx_(std::move(rx)) {}
    std::optional<Result<Chunk>> next() override {
        if (done_) return std::nullopt;
        auto item = rx_.receive();
        if (!item) done_ = true;
        return item;
    }

private:
    channel::Receiver<Result<Chunk>> rx_;
    bool done_ = false;
};

// Starts `produce` on a detached thread with the sending end of a channel of `capacity` results.
// A fault escaping `produce` is sent as the last result: the Parse error "internal parser panic:
// {}", or OutOfMemory for exhaustion. A thread that cannot be started (the system is out of
// threads or of memory for their stacks) is reported by throwing std::bad_alloc, so the call
// that asked for the stream fails as out of memory.
inline std::unique_ptr<ChunkSource> spawn_producer(size_t capacity, std::function<void(ResultSender&)> produce) {
    // A thread started while memory is short may find no room for its thread-local storage, which
    // ends the process.
    if (thread_room_is_short()) throw std::bad_alloc();
    auto [tx, rx] = channel::bounded<Result<Chunk>>(capacity);
    auto source = std::make_unique<ProducerChunkSource>(std::move(rx));
    try {
        std::thread([tx = std::move(tx), produce = std::move(produce)]() mutable {
            if (!make_thread_ready()) {  // no room for the thread's state: nothing of the work is begun
                tx.finish_with(ChunkError::out_of_memory());
                return;
            }
            Status done = fault_guard([&]() -> Status {
                produce(tx);
                return Unit{};
            });
            if (!done) tx.finish_with(std::move(done).error());
        }).detach();
    } catch (const std::system_error&) {
        throw std::bad_alloc();
    }
    return source;
}

}  // namespace brevora
