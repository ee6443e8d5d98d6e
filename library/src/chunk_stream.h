// Sources of chunks handed out one at a time (the stream functions' iterators step these).
#pragma once

#include <memory>
#include <optional>

#include "chunk.h"
#include "exhaustion.h"
#include "result.h"

namespace brevora {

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
