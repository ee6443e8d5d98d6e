#include "codecs/json_reader/key_index.h"

#include <bit>
#include <chrono>
#include <cstring>
#include <random>

#include "base/short_bytes.h"

namespace brevora::json_reader {

namespace {

// Up to this many entries a pairwise scan of fingerprints is cheaper than hashing. Keys crafted to
// share fingerprints cost at most SCAN_ENTRIES / 2 comparisons of each key.
constexpr size_t SCAN_ENTRIES = 32;

struct SipKey {
    uint64_t k0, k1;
};

SipKey make_key() {
    try {
        std::random_device rd;
        auto word = [&rd] { return (uint64_t{rd()} << 32) ^ uint64_t{rd()}; };
        return SipKey{word(), word()};
    } catch (...) {
        // No entropy source: the clock and an address still vary from run to run.
        static int anchor;
        auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        return SipKey{now, reinterpret_cast<uintptr_t>(&anchor) ^ (now << 17)};
    }
}

const SipKey& process_key() {
    static const SipKey key = make_key();
    return key;
}

inline uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
    uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
    void absorb(uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

// One load (and a swap on a big-endian machine), where a loop of byte shifts is not folded into one.
inline uint64_t load_le64(const char* p) {
    uint64_t m;
    std::memcpy(&m, p, 8);
    if constexpr (std::endian::native == std::endian::big) m = __builtin_bswap64(m);
    return m;
}

inline bool same_key(const Node& a, const Node& b) {
    return a.len == b.len && (a.len == 0 || std::memcmp(a.str, b.str, a.len) == 0);
}

// The same, telling most keys of one length apart by their first and last bytes before comparing.
inline bool same_key_of_few(const Node& a, const Node& b) {
    if (a.len != b.len) return false;
    if (a.len == 0) return true;
    return a.str[0] == b.str[0] && a.str[a.len - 1] == b.str[a.len - 1] && std::memcmp(a.str, b.str, a.len) == 0;
}

// The length and the last (up to) eight bytes of a key: keys told apart by these, as numbered
// field names are, never reach a byte comparison.
inline uint64_t fingerprint(const Node& key) {
    uint64_t tail = 0;
    if (key.len >= 8) {
        std::memcpy(&tail, key.str + key.len - 8, 8);
    } else {
        for (uint32_t i = 0; i < key.len; ++i) tail = (tail << 8) | static_cast<unsigned char>(key.str[i]);
    }
    return tail ^ (uint64_t{key.len} << 58) ^ (uint64_t{key.len} >> 6);
}

// Entry j, whose key is that of kept entry `found` (or of none when `found` is `kept`): its value
// replaces that entry's, or it joins the kept ones. Returns how many are kept.
inline size_t settle(Node* pairs, size_t j, size_t found, size_t kept) {
    if (found < kept) {
        pairs[2 * found + 1] = pairs[2 * j + 1];
        return kept;
    }
    if (kept != j) {
        pairs[2 * kept] = pairs[2 * j];
        pairs[2 * kept + 1] = pairs[2 * j + 1];
    }
    return kept + 1;
}

}  // namespace

uint64_t keyed_hash(const char* data, size_t len) {
    const SipKey& k = process_key();
    SipState s{k.k0 ^ 0x736f6d6570736575ULL, k.k1 ^ 0x646f72616e646f6dULL, k.k0 ^ 0x6c7967656e657261ULL,
               k.k1 ^ 0x7465646279746573ULL};
    size_t i = 0;
    for (; i + 8 <= len; i += 8) s.absorb(load_le64(data + i));
    // The last 0 to 7 bytes, read as the eight bytes that end the key when it has eight (shifted
    // down past those absorbed already) and byte by byte only in a key shorter than that.
    uint64_t tail = 0;
    if (const size_t n = len - i; n > 0) {
        if (len >= 8) tail = load_le64(data + len - 8) >> (8 * (8 - n));
        else
            for (size_t j = 0; j < n; ++j) tail |= uint64_t{static_cast<unsigned char>(data[i + j])} << (8 * j);
    }
    const uint64_t last = (uint64_t{len & 0xFF} << 56) | tail;
    s.absorb(last);
    s.v2 ^= 0xFF;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

size_t KeyIndex::fold_more(Node* pairs, size_t n) {
    if (same_keys_as_last(pairs, n)) return n;
    const size_t kept = n <= SCAN_ENTRIES ? fold_small(pairs, n) : fold_hashed(pairs, n);
    if (kept == n) keep_keys(pairs, n);
    return kept;
}

bool KeyIndex::same_keys_as_last(const Node* pairs, size_t n) const {
    if (n != last_lengths_.size()) return false;
    const char* at = last_keys_.data();
    for (size_t j = 0; j < n; ++j) {
        const Node& key = pairs[2 * j];
        if (key.len != last_lengths_[j] || !same_bytes(key.str, at, key.len)) return false;
        at += key.len;
    }
    return true;
}

void KeyIndex::keep_keys(const Node* pairs, size_t n) {
    // A record's keys are a few dozen at most, and short; a larger object is compared by folding.
    constexpr size_t KEPT_KEYS_MAX = 256, KEPT_KEY_BYTES_MAX = 16 << 10;
    last_keys_.clear();
    last_lengths_.clear();
    if (n > KEPT_KEYS_MAX) return;
    size_t bytes = 0;
    for (size_t j = 0; j < n; ++j) bytes += pairs[2 * j].len;
    if (bytes > KEPT_KEY_BYTES_MAX) return;
    last_keys_.reserve(bytes);
    for (size_t j = 0; j < n; ++j) {
        last_keys_.append(pairs[2 * j].str, pairs[2 * j].len);
        last_lengths_.push_back(pairs[2 * j].len);
    }
}

size_t KeyIndex::fold_few(Node* pairs, size_t n) {
    uint64_t lengths = 1ULL << (pairs[0].len & 63);  // bit L: a kept key's length is L modulo 64
    size_t kept = 1;
    for (size_t j = 1; j < n; ++j) {
        const uint64_t length = 1ULL << (pairs[2 * j].len & 63);
        size_t found = kept;
        if (lengths & length) {
            found = 0;
            while (found < kept && !same_key_of_few(pairs[2 * found], pairs[2 * j])) ++found;
        }
        lengths |= length;
        kept = settle(pairs, j, found, kept);
    }
    return kept;
}

size_t KeyIndex::fold_small(Node* pairs, size_t n) {
    uint64_t prints[SCAN_ENTRIES];  // of the kept entries
    size_t kept = 0;
    for (size_t j = 0; j < n; ++j) {
        const Node& key = pairs[2 * j];
        const uint64_t print = fingerprint(key);
        size_t found = kept;
        for (size_t p = 0; p < kept; ++p) {
            if (prints[p] == print && same_key(pairs[2 * p], key)) {
                found = p;
                break;
            }
        }
        prints[kept] = print;  // the entry's, should it be kept
        kept = settle(pairs, j, found, kept);
    }
    return kept;
}

size_t KeyIndex::fold_hashed(Node* pairs, size_t n) {
    size_t cap = 64;
    while (cap < 2 * n) cap *= 2;
    slots_.assign(cap, 0);
    const size_t mask = cap - 1;
    // Big tables miss the cache on nearly every probe: hash a few keys ahead and prefetch their
    // slots, so the misses overlap.
    constexpr size_t AHEAD = 16;
    uint64_t ahead[AHEAD];
    auto hash_of = [&](size_t j) { return keyed_hash(pairs[2 * j].str, pairs[2 * j].len); };
    for (size_t j = 0; j < AHEAD && j < n; ++j) {
        ahead[j] = hash_of(j);
        __builtin_prefetch(&slots_[ahead[j] & mask]);
    }
    size_t kept = 0;
    for (size_t j = 0; j < n; ++j) {
        const Node& key = pairs[2 * j];
        const uint64_t h = ahead[j % AHEAD];
        if (j + AHEAD < n) {
            const uint64_t next = hash_of(j + AHEAD);
            ahead[j % AHEAD] = next;
            __builtin_prefetch(&slots_[next & mask]);
        }
        const uint64_t tag = h & 0xFFFFFFFF00000000ULL;
        size_t slot = static_cast<size_t>(h) & mask;
        for (;;) {
            const uint64_t s = slots_[slot];
            if (s == 0) {
                if (kept != j) {
                    pairs[2 * kept] = pairs[2 * j];
                    pairs[2 * kept + 1] = pairs[2 * j + 1];
                }
                slots_[slot] = tag | static_cast<uint32_t>(kept + 1);
                ++kept;
                break;
            }
            if ((s & 0xFFFFFFFF00000000ULL) == tag) {
                const size_t at = static_cast<uint32_t>(s) - 1;
                if (same_key(pairs[2 * at], key)) {
                    pairs[2 * at + 1] = pairs[2 * j + 1];
                    break;
                }
            }
            slot = (slot + 1) & mask;
        }
    }
    if (slots_.size() > (size_t{1} << 16)) std::vector<uint64_t>().swap(slots_);  // don't keep a huge table
    return kept;
}

}  // namespace brevora::json_reader
