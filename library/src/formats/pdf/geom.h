// The PDF affine matrix [a b c d e f] in 32-bit floats.
#pragma once

namespace brevora::pdf {

struct Matrix {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    // self x other: applies self first, then other.
    Matrix concat(const Matrix& o) const {
        return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c,
                c * o.b + d * o.d, e * o.a + f * o.c + o.e, e * o.b + f * o.d + o.f};
    }
    void apply(float x, float y, float& ox, float& oy) const {
        ox = a * x + c * y + e;
        oy = b * x + d * y + f;
    }
};

}  // namespace brevora::pdf
