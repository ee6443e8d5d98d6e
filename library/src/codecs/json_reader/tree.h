// The arena behind json_reader::Document: nodes (json_reader.h) with the children of a container
// in one contiguous run, strings as views of the input or of the document's own text blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "runtime/budgets.h"
#include "runtime/huge_pages.h"
#include "codecs/json_reader/json_reader.h"

namespace brevora::json_reader {

static_assert(sizeof(Node) == 16, "the tree relies on compact nodes");

// Bump allocation in blocks that never move, so handles stay valid while the tree grows. A mark
// and a rewind drop everything allocated since the mark; the blocks are kept for reuse.
template <typename T>
class BlockArena {
    static_assert(std::is_trivially_default_constructible_v<T>, "blocks are allocated unwritten");

public:
    struct Mark {
        size_t next_block;
        T* cur;
        size_t left;
    };

    T* allocate(size_t n) {
        if (n > left_) [[unlikely]]
            next_block(n);
        T* p = cur_;
        cur_ += n;
        left_ -= n;
        return p;
    }

    // Takes back the last `n` elements of the latest allocation.
    void give_back(size_t n) {
        cur_ -= n;
        left_ += n;
    }

    // Room left in the current block: what an allocation of up to this many takes without a new block.
    size_t left() const { return left_; }
    // The elements allocated since the arena was last emptied, or more: a kept block passed over as
    // too small counts whole.
    size_t allocated_at_most() const {
        size_t n = 0;
        for (size_t i = 0; i < next_block_; ++i) n += blocks_[i].size;
        return n - left_;
    }
    Mark mark() const { return Mark{next_block_, cur_, left_}; }
    // Bytes held in blocks, in use or kept.
    size_t capacity_bytes() const {
        size_t n = 0;
        for (const Block& b : blocks_) n += b.size * sizeof(T);
        return n;
    }
    // Drops everything; the blocks are kept for reuse.
    void clear() { rewind(Mark{0, nullptr, 0}); }
    void rewind(const Mark& m) {
        next_block_ = m.next_block;
        cur_ = m.cur;
        left_ = m.left;
    }

private:
    // Makes the current block one with room for `n`: the next kept block large enough, or a new one.
    void next_block(size_t n) {
        while (n > left_) {
            if (next_block_ < blocks_.size()) {  // a kept block (one too small is passed over)
                cur_ = blocks_[next_block_].data.get();
                left_ = blocks_[next_block_].size;
                ++next_block_;
                continue;
            }
            size_t size = n > next_size_ ? n : next_size_;
            blocks_.push_back(Block{std::unique_ptr<T[]>(new T[size]), size});
            // The large blocks of a large document, kept for the thread's next parse: on huge pages
            // the tree's walks miss the TLB less (the elements are not written yet, so it applies).
            runtime::advise_huge_pages(blocks_.back().data.get(), size * sizeof(T));
            next_block_ = blocks_.size();
            cur_ = blocks_.back().data.get();
            left_ = size;
            next_size_ = next_size_ < LARGE_FROM ? next_size_ * 2 : LARGE_BLOCK;
        }
    }

    struct Block {
        std::unique_ptr<T[]> data;
        size_t size;
    };
    // Blocks double up to a megabyte; a document that fills that is large, and its rest goes to
    // blocks of room past the C library's mapping ceiling (runtime::room_for): on huge pages from
    // their first write, a fault per 2 MiB instead of one per page each time a large document is
    // parsed, and unmapped when freed without raising the library's mapping threshold. The room
    // not written is address space only.
    static constexpr size_t LARGE_FROM = (size_t{1} << 20) / sizeof(T);
    static constexpr size_t LARGE_BLOCK = runtime::budgets::PAST_MAPPING_CEILING_BYTES / sizeof(T) + 1;
    std::vector<Block> blocks_;
    size_t next_block_ = 0;  // the first block not yet in use
    T* cur_ = nullptr;
    size_t left_ = 0;
    size_t next_size_ = 256;
};

struct Document::Storage {
    BlockArena<Node> nodes;
    BlockArena<char> chars;  // decoded strings that held escapes
    Node root{};
    std::vector<Node> root_children;  // a root container's children, taken over from the value stack
    std::string owned_text;  // the input, when the document owns it

    // Empties the tree, keeping the arenas' blocks and the children array's room.
    void clear() noexcept {
        nodes.clear();
        chars.clear();
        root = Node{};
        root_children.clear();
        owned_text = std::string();
    }
    size_t capacity_bytes() const {
        return nodes.capacity_bytes() + chars.capacity_bytes() + root_children.capacity() * sizeof(Node);
    }
};

}  // namespace brevora::json_reader
