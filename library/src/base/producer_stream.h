// A chunk source fed by a producer thread through a bounded channel: the live form of a stream.
// The producer runs detached; dropping the source closes the receiving end, so the producer's
// next send fails and it stops after the work under way. Nobody joins it.
#pragma once

#include <exception>
#include <functional>
#include <new>

#include "base/chunk_stream.h"
#include "base/fault_guard.h"
#include "base/result.h"
#include "runtime/channel.h"
#include "runtime/exhaustion.h"
#include "runtime/forks.h"
#include "runtime/runtime.h"

namespace brevora {

using ResultSender = runtime::channel::Sender<Result<Chunk>>;

class ProducerChunkSource final : public ChunkSource {
public:
    explicit ProducerChunkSource(runtime::channel::Receiver<Result<Chunk>> rx) : rx_(std::move(rx)) {}
    ProducerChunkSource(const ProducerChunkSource&) = delete;
    ProducerChunkSource& operator=(const ProducerChunkSource&) = delete;
    ~ProducerChunkSource() override {
        // In a child the channel is left as it is, never closed or freed: its lock may be held by
        // the parent's producer thread, which the child lacks.
        if (runtime::forks::generation() == generation_) rx_.~Receiver();
    }
    std::optional<Result<Chunk>> next() override {
        if (done_) return std::nullopt;
        // In a child made by fork the producer thread stayed in the parent: nothing would ever
        // arrive. The channel is left alone; its lock may be held by that thread.
        if (runtime::forks::generation() != generation_) {
            done_ = true;
            return Result<Chunk>(ChunkError::parse(
                "The stream cannot be read in a process forked after it was opened: its producer "
                "thread stayed in the parent process"));
        }
        auto item = rx_.receive();
        if (!item) done_ = true;
        return item;
    }

private:
    union {  // destroyed by hand, only in the process that made it
        runtime::channel::Receiver<Result<Chunk>> rx_;
    };
    uint64_t generation_ = runtime::forks::generation();
    bool done_ = false;
};

inline void run_producer(ResultSender tx, std::function<void(ResultSender&)> produce) {
    if (!runtime::make_thread_ready()) {  // no room for the thread's state: nothing of the work is begun
        tx.finish_with(ChunkError::out_of_memory());
        return;
    }
    Status done = fault_guard([&]() -> Status {
        produce(tx);
        return Unit{};
    });
    if (!done) tx.finish_with(std::move(done).error());
}

// Starts `produce` on a thread of its own (runtime.h says why not a kept one) with the sending end
// of a channel of `capacity` results. A fault escaping `produce` is sent as the last result: the
// Parse error "internal parser panic: {}", or OutOfMemory for exhaustion. A thread that cannot be
// started is reported by throwing std::bad_alloc, so the call that asked for the stream fails as
// out of memory.
inline std::unique_ptr<ChunkSource> spawn_producer(size_t capacity, std::function<void(ResultSender&)> produce) {
    auto [tx, rx] = runtime::channel::bounded<Result<Chunk>>(capacity);
    auto source = std::make_unique<ProducerChunkSource>(std::move(rx));
    auto sender = std::make_shared<ResultSender>(std::move(tx));
    const bool started = runtime::start_stream_thread([sender, produce = std::move(produce)]() mutable {
        run_producer(std::move(*sender), std::move(produce));
    });
    if (!started) throw std::bad_alloc();
    return source;
}

}  // namespace brevora
