// The PDF affine matrix [a b c d e f] in 32-bit floats, and float sort keys.
#pragma once

#include <bit>
#include <cstdint>

namespace brevora::pdf {

// Unsigned bits that order as the float does (-0 ties +0); the caller keeps NaN out. Sorting such
// keys with the element's index in the low bits is a stable sort done as one integer sort.
inline uint32_t order_bits(float f) {
    uint32_t u = std::bit_cast<uint32_t>(f == 0 ? 0.0f : f);
    return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

struct Matrix {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    // self x other: applies self first, then other.
    Matrix concat(const Matrix& o) const {
        float oe, of;
        concat_translation(o, oe, of);
        return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d, oe, of};
    }
    // The e and f of concat(o) alone, for a caller that has its linear part already.
    void concat_translation(const Matrix& o, float& oe, float& of) const {
        oe = e * o.a + f * o.c + o.e;
        of = e * o.b + f * o.d + o.f;
    }
    void apply(float x, float y, float& ox, float& oy) const {
        ox = a * x + c * y + e;
        oy = b * x + d * y + f;
    }
};

}  // namespace brevora::pdf
