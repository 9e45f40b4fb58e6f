// SSE2 building blocks shared by the SSE2 and AVX2 colour conversions. Internal linkage
// only: the AVX2 file compiles them with other flags, so no out-of-line copy may be shared.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace vorma::codec {
namespace {

// (k * x) >> 10 for 16-bit x in -128 ... 127: (64 x * k) >> 16, and 64 x fits in 16 bits.
inline __m128i Scaled(__m128i x64, int k) {
    return _mm_mulhi_epi16(x64, _mm_set1_epi16(static_cast<int16_t>(k)));
}

// The blue, green and red differences of 16 / n cells as 16-bit values.
struct CellDeltas {
    __m128i blue, green, red;
};

template <int n, bool oneShiftGreen>
inline CellDeltas DeltasOfCells(const uint8_t* u, const uint8_t* v) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i k128 = _mm_set1_epi16(128);
    __m128i uu, vv;
    if constexpr (n == 4) {
        int uBytes, vBytes;
        __builtin_memcpy(&uBytes, u, 4);
        __builtin_memcpy(&vBytes, v, 4);
        uu = _mm_cvtsi32_si128(uBytes);
        vv = _mm_cvtsi32_si128(vBytes);
    } else {
        uu = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u));
        vv = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v));
    }
    uu = _mm_sub_epi16(_mm_unpacklo_epi8(uu, zero), k128);
    vv = _mm_sub_epi16(_mm_unpacklo_epi8(vv, zero), k128);
    const __m128i u64 = _mm_slli_epi16(uu, 6), v64 = _mm_slli_epi16(vv, 6);
    __m128i gd;
    if constexpr (oneShiftGreen) {
        const __m128i w = _mm_set1_epi32((-731 << 16) | (-352 & 0xFFFF));
        const __m128i lo = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(uu, vv), w), 10);
        const __m128i hi = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(uu, vv), w), 10);
        gd = _mm_packs_epi32(lo, hi);
    } else {
        gd = _mm_add_epi16(Scaled(u64, -352), Scaled(v64, -731));
    }
    return {Scaled(u64, 1814), gd, Scaled(v64, 1436)};
}

}  // namespace
}  // namespace vorma::codec
