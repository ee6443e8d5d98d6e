// The output one call may make: bytes of chunk and Markdown text and a cost per record, counted
// before they are written, against the larger of a floor and a multiple of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/result.h"

namespace brevora {

class OutputBudget {
public:
    // `input_bytes`: what the call read, after inflation where it inflates.
    explicit OutputBudget(uint64_t input_bytes);
    // False (and `message()` says why) once more than the limit has been asked for in total.
    bool take(uint64_t bytes);
    // As take, for `records` records of `text_bytes` bytes of text together.
    bool take_records(uint64_t records, uint64_t text_bytes);
    // take as a Status: the Parse error of message().
    Status spend(uint64_t bytes);
    // "Output would exceed the budget of {} bytes"
    std::string message() const;
    ChunkError error() const { return ChunkError::parse(message()); }
    uint64_t limit() const { return limit_; }
    uint64_t used() const { return used_; }

private:
    uint64_t limit_;
    uint64_t used_ = 0;
};

}  // namespace brevora
