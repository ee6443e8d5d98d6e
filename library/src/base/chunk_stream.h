// Sources of chunks handed out one at a time (the stream functions' iterators step these).
#pragma once

#include <functional>
#include <iterator>
#include <memory>
#include <optional>

#include "base/chunk.h"
#include "runtime/exhaustion.h"
#include "base/result.h"

namespace brevora {

// Receives a core's chunks in document order, a batch at a time, as they are made; returns false
// when it wants no more (the core then stops early).
using ChunkBatchSink = std::function<bool(ChunkList&&)>;

// A finished result handed on as one batch (none when it is empty), or its failure returned.
inline Status send_whole(Result<ChunkList> chunks, const ChunkBatchSink& sink) {
    if (!chunks) return std::move(chunks).error();
    if (!chunks->empty()) sink(std::move(chunks).value());
    return ok_status();
}

// Moves a batch onto the end of `out`, taking it whole when `out` is empty.
template <typename List>
void append_batch(List& out, List&& batch) {
    if (out.empty()) out = std::move(batch);
    else out.insert(out.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
}

// All that a batch producer makes, in one list: `produce` is called once with the sink to feed.
template <typename List, typename Produce>
List collect_batches(Produce produce) {
    List out;
    produce([&out](List&& batch) {
        append_batch(out, std::move(batch));
        return true;
    });
    return out;
}

// A producer of results. next() may block (a live producer); it is called by one thread at a time
// and returns none once every result has been taken, and none again after that.
class ChunkSource {
public:
    virtual ~ChunkSource() = default;
    virtual std::optional<Result<Chunk>> next() = 0;
};

// A finished chunk list, each chunk handed out as a success.
class ListChunkSource final : public ChunkSource {
public:
    explicit ListChunkSource(ChunkList chunks) : chunks_(std::move(chunks)) {}
    ~ListChunkSource() override { release_chunks(chunks_); }  // dropped early, perhaps out of memory
    std::optional<Result<Chunk>> next() override {
        if (pos_ >= chunks_.size()) return std::nullopt;
        return Result<Chunk>(std::move(chunks_[pos_++]));
    }

private:
    ChunkList chunks_;
    size_t pos_ = 0;
};

}  // namespace brevora
