// SSE2 building blocks shared by the SSE2 and AVX2 transforms. Internal linkage only: the
// AVX2 file compiles them with other flags, so no out-of-line copy may be shared.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace vorma::codec {
namespace {

// x * 181 modulo 2^32 per lane (SSE2 has no 32-bit multiply-low).
inline __m128i Mul181(__m128i x) {
    const __m128i a = _mm_add_epi32(x, _mm_slli_epi32(x, 2));
    const __m128i b = _mm_add_epi32(_mm_slli_epi32(x, 4), _mm_slli_epi32(x, 5));
    return _mm_add_epi32(_mm_add_epi32(a, b), _mm_slli_epi32(x, 7));
}

inline __m128i ScaleEdge(__m128i x) {
    return _mm_srai_epi32(Mul181(x), 7);
}

// Lane 0 from b, lanes 1 to 3 from a.
inline __m128i TakeLane0(__m128i a, __m128i b) {
    return _mm_castps_si128(_mm_move_ss(_mm_castsi128_ps(a), _mm_castsi128_ps(b)));
}

// Scales the edge coefficients among the four int32 values of natural row u, columns
// 4h ... 4h + 3.
inline __m128i ScaleEdgesOfRow(__m128i x, int u, int h) {
    if (u == 0) return h == 0 ? TakeLane0(ScaleEdge(x), x) : ScaleEdge(x);
    if (h != 0) return x;
    return TakeLane0(x, _mm_srai_epi32(_mm_mul_epu32(x, _mm_set1_epi32(181)), 7));
}

// Bit h set when 64-bit half h of (in0, in1), two input pairs, holds a nonzero value.
inline int LiveHalves(__m128i in0, __m128i in1) {
    const __m128i zero = _mm_setzero_si128();
    const int zeros = _mm_movemask_epi8(_mm_cmpeq_epi8(in0, zero)) |
                      (_mm_movemask_epi8(_mm_cmpeq_epi8(in1, zero)) << 16);
    int live = 0;
    for (int h = 0; h < 4; ++h) live |= (((zeros >> (8 * h)) & 0xFF) != 0xFF) << h;
    return live;
}

inline __m128i Round11(__m128i x) {
    return _mm_srai_epi32(_mm_add_epi32(x, _mm_set1_epi32(1024)), 11);
}

// The inverse transform's inputs: edge coefficients prescaled in 32 bits, packed to 16 bits
// and sorted into the four parity quadrants, in[q][0] holding quadrant rows 0 and 1.
inline void GatherCoefficients(const int32_t* c, __m128i in[4][2]) {
    __m128i g[8];  // per row: even columns in the low half, odd columns in the high half
    for (int u = 0; u < 8; ++u) {
        const __m128i* p = reinterpret_cast<const __m128i*>(c + 8 * u);
        const __m128i lo = ScaleEdgesOfRow(_mm_loadu_si128(p), u, 0);
        const __m128i hi = ScaleEdgesOfRow(_mm_loadu_si128(p + 1), u, 1);
        __m128i w = _mm_packs_epi32(lo, hi);
        w = _mm_shufflelo_epi16(w, 0xD8);
        w = _mm_shufflehi_epi16(w, 0xD8);
        g[u] = _mm_shuffle_epi32(w, 0xD8);
    }
    for (int pu = 0; pu < 2; ++pu) {
        in[2 * pu][0] = _mm_unpacklo_epi64(g[pu], g[pu + 2]);
        in[2 * pu][1] = _mm_unpacklo_epi64(g[pu + 4], g[pu + 6]);
        in[2 * pu + 1][0] = _mm_unpackhi_epi64(g[pu], g[pu + 2]);
        in[2 * pu + 1][1] = _mm_unpackhi_epi64(g[pu + 4], g[pu + 6]);
    }
}

}  // namespace
}  // namespace vorma::codec
