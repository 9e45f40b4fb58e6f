// Plain C++ 8x8 integer cosine transforms (exact sums over the 64 x 64 kernel).
#include "codec/dsp/BlockDsp.h"
#include "codec/dsp/CodecTables.h"

namespace vorma::codec {

void ForwardTransform8x8_C(const int32_t* samples, int32_t* coefficients) {
    const int16_t(&m)[64][64] = TransformMatrix();
    int16_t x[64];
    for (int n = 0; n < 64; ++n) x[n] = static_cast<int16_t>(samples[n]);
    for (int k = 0; k < 64; ++k) {
        int32_t s = 0;
        for (int n = 0; n < 64; ++n) s += int32_t{m[k][n]} * x[n];
        if (IsEdgeCoefficient(k)) s = (s * 181) >> 7;
        coefficients[k] = (s + 1024) >> 11;
    }
}

void InverseTransform8x8_C(const int32_t* coefficients, int32_t* values) {
    const int16_t(&m)[64][64] = TransformMatrix();
    int32_t t[64];
    // The DC kernel row is 256 everywhere.
    const int32_t dc = 256 * coefficients[0];
    for (int n = 0; n < 64; ++n) t[n] = dc;
    // Intra blocks carry few nonzero coefficients: add one kernel row per coefficient. The
    // operands fit in 16 bits (coefficients up to 1024, edge-scaled up to 1448).
    for (int k = 1; k < 64; ++k) {
        int32_t g = coefficients[k];
        if (g == 0) continue;
        if (IsEdgeCoefficient(k)) g = (g * 181) >> 7;
        const int16_t g16 = static_cast<int16_t>(g);
        const int16_t* row = m[k];
        for (int n = 0; n < 64; ++n) t[n] += int32_t{row[n]} * g16;
    }
    for (int n = 0; n < 64; ++n) values[n] = (t[n] + 1024) >> 11;
}

}  // namespace vorma::codec
