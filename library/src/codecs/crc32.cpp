#include "codecs/crc32.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace brevora::crc32 {
namespace {

// zlib's own, for short runs and processors without carry-less multiplication. Its length type is
// narrower than size_t on some platforms: long runs go in pieces.
uint32_t by_table(uint32_t crc, const unsigned char* p, size_t n) noexcept {
    while (n > 0) {
        const size_t piece = n < (size_t{1} << 30) ? n : size_t{1} << 30;
        crc = static_cast<uint32_t>(crc32_z(crc, p, static_cast<z_size_t>(piece)));
        p += piece;
        n -= piece;
    }
    return crc;
}

#if defined(__x86_64__)

// x^n mod P, bit-reflected and shifted left by one, as the folding multiplies it: moving a 128-bit
// lane forward by d bits multiplies its two halves by the constants for d + 32 and d - 32.
constexpr uint64_t fold_constant(unsigned n) {
    constexpr uint64_t P = 0x104C11DB7;
    uint64_t r = 1;
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if (r & (uint64_t{1} << 32)) r ^= P;
    }
    uint64_t reflected = 0;
    for (unsigned i = 0; i < 32; ++i)
        if (r & (uint64_t{1} << i)) reflected |= uint64_t{1} << (31 - i);
    return reflected << 1;
}

constexpr uint64_t K1 = fold_constant(4 * 128 + 32), K2 = fold_constant(4 * 128 - 32);
constexpr uint64_t K3 = fold_constant(128 + 32), K4 = fold_constant(128 - 32);
static_assert(K1 == 0x154442bd4 && K2 == 0x1c6e41596 && K3 == 0x1751997d0 && K4 == 0x0ccaa009e);

__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

__attribute__((target("pclmul,sse2"))) inline __m128i load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Folds whole 16-byte blocks (n >= 64) into one 128-bit remainder, then lets the table finish on
// those 16 bytes and the tail: the remainder stands for the message read so far, the starting
// value already folded in, so its CRC from zero continues as the message's would.
__attribute__((target("pclmul,sse2"))) uint32_t by_folding(uint32_t crc, const unsigned char* p, size_t n) noexcept {
    __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(~crc)));
    __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
    p += 64;
    n -= 64;
    const __m128i k12 = _mm_set_epi64x(static_cast<long long>(K2), static_cast<long long>(K1));
    while (n >= 64) {
        x0 = fold(x0, k12, load(p));
        x1 = fold(x1, k12, load(p + 16));
        x2 = fold(x2, k12, load(p + 32));
        x3 = fold(x3, k12, load(p + 48));
        p += 64;
        n -= 64;
    }
    const __m128i k34 = _mm_set_epi64x(static_cast<long long>(K4), static_cast<long long>(K3));
    x0 = fold(x0, k34, x1);
    x0 = fold(x0, k34, x2);
    x0 = fold(x0, k34, x3);
    while (n >= 16) {
        x0 = fold(x0, k34, load(p));
        p += 16;
        n -= 16;
    }
    alignas(16) unsigned char rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), x0);
    return by_table(by_table(0xFFFFFFFFu, rest, sizeof rest), p, n);
}

bool can_fold() noexcept {
    static const bool yes = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
    return yes;
}

#endif

}  // namespace

uint32_t update(uint32_t crc, const void* data, size_t size) noexcept {
    const auto* p = static_cast<const unsigned char*>(data);
#if defined(__x86_64__)
    // Below a few blocks the table is as quick and the folding's set-up is not paid.
    if (size >= 128 && can_fold()) return by_folding(crc, p, size);
#endif
    return by_table(crc, p, size);
}

}  // namespace brevora::crc32
