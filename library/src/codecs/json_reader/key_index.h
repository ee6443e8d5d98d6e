// Repeated keys of one JSON object: the first place, the last value. Small objects are scanned;
// larger ones go through a hash table whose key is drawn from system randomness once per process,
// so keys crafted to collide cannot make an object quadratic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/json_reader/tree.h"

namespace brevora::json_reader {

class KeyIndex {
public:
    // `pairs` holds `n` entries as key node, value node. Folds repeated keys into the place of
    // their first appearance with the last value and returns the number of entries left (the
    // survivors are packed at the front, in order).
    size_t fold_repeats(Node* pairs, size_t n) {
        if (n < 2) return n;
        return n <= FEW_ENTRIES ? fold_few(pairs, n) : fold_more(pairs, n);
    }

private:
    // Up to this many entries (the records and cells of most documents) keys are compared directly,
    // and only with kept keys of their length: most differ in length, and a fingerprint would cost
    // more than the comparisons it saves.
    static constexpr size_t FEW_ENTRIES = 8;

    size_t fold_few(Node* pairs, size_t n);
    size_t fold_more(Node* pairs, size_t n);
    size_t fold_small(Node* pairs, size_t n);
    size_t fold_hashed(Node* pairs, size_t n);
    // Reused between objects. A slot holds the upper half of the key's hash over the entry index
    // + 1 (0 for free), so most probes settle without touching the key.
    std::vector<uint64_t> slots_;
    // The keys of the last object of more than FEW_ENTRIES that had none repeated, when it had few
    // enough to keep (their bytes one after another, and their lengths): the records of a table
    // mostly have the keys of the one before in its order, and then none repeated either.
    std::string last_keys_;
    std::vector<uint32_t> last_lengths_;
    bool same_keys_as_last(const Node* pairs, size_t n) const;
    void keep_keys(const Node* pairs, size_t n);
};

// SipHash-1-3 of the bytes under the process's random key.
uint64_t keyed_hash(const char* data, size_t len);

}  // namespace brevora::json_reader
