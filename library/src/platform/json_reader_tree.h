// The arena behind json_reader::Document: nodes (json_reader.h) with the children of a container
// in one contiguous run, strings as views of the input or of the document's own text blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json_reader.h"

namespace brevora::json_reader {

static_assert(sizeof(Node) == 16, "the tree relies on compact nodes");

// Bump allocation in blocks that never move, so handles stay valid while the tree grows.
template <typename T>
class BlockArena {
public:
    T* allocate(size_t n) {
        if (n > left_) {
            size_t size = n > next_ ? n : next_;
            blocks_.emplace_back(new T[size]);
            cur_ = blocks_.back().get();
            left_ = size;
            if (next_ < kMaxBlock) next_ *= 2;
        }
        T* p = cur_;
        cur_ += n;
        left_ -= n;
        return p;
    }

private:
    static constexpr size_t kMaxBlock = size_t{1} << 20;
    std::vector<std::unique_ptr<T[]>> blocks_;
    T* cur_ = nullptr;
    size_t left_ = 0;
    size_t next_ = 256;
};

struct Document::Storage {
    BlockArena<Node> nodes;
    BlockArena<char> chars;  // decoded strings that held escapes
    Node root{};
    std::string owned_text;  // the input, when the document owns it
};

}  // namespace brevora::json_reader
