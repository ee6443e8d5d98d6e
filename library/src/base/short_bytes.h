// Equality of short byte runs (keys, names, content types) by a few word loads: most are a few
// dozen bytes at most, and a library call for each costs more than comparing them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace brevora {

namespace detail {
template <typename Word>
inline Word load_word(const char* p) noexcept {
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
}  // namespace detail

// Whether the `n` bytes at `a` and `b` are the same. Never reads past them: the words at either
// end of a run overlap instead.
inline bool same_bytes(const char* a, const char* b, size_t n) noexcept {
    using detail::load_word;
    if (n > 32) return std::memcmp(a, b, n) == 0;
    if (n >= 8) {
        uint64_t diff = (load_word<uint64_t>(a) ^ load_word<uint64_t>(b)) |
                        (load_word<uint64_t>(a + n - 8) ^ load_word<uint64_t>(b + n - 8));
        if (n > 16)
            diff |= (load_word<uint64_t>(a + 8) ^ load_word<uint64_t>(b + 8)) |
                    (load_word<uint64_t>(a + n - 16) ^ load_word<uint64_t>(b + n - 16));
        return diff == 0;
    }
    if (n >= 4)
        return load_word<uint32_t>(a) == load_word<uint32_t>(b) && load_word<uint32_t>(a + n - 4) == load_word<uint32_t>(b + n - 4);
    if (n >= 2)
        return load_word<uint16_t>(a) == load_word<uint16_t>(b) && load_word<uint16_t>(a + n - 2) == load_word<uint16_t>(b + n - 2);
    return n == 0 || *a == *b;
}

inline bool same_bytes(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && same_bytes(a.data(), b.data(), a.size());
}

}  // namespace brevora
