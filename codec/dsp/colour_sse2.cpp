// SSE2 conversions between the frame buffer (blue, green, red) and the picture planes:
// 32 pixels a step into the planes, 16 a step out of them; the cells a step cannot fill
// are left to the scalar kernels.
#include "codec/dsp/DspX86.h"

#ifdef VORMA_DSP_X86

#include <emmintrin.h>

#include "codec/dsp/colour_x86.h"

namespace vorma::codec {

namespace {

// 96 bytes of 32 packed pixels into planes: out[0, 1] blue, out[2, 3] green, out[4, 5] red
// (pixels 0-15, 16-31). Each round interleaves register k with register k + 3; five rounds
// sort the bytes by colour.
inline void SplitPixels(const uint8_t* bgr, __m128i out[6]) {
    __m128i r[6];
    for (int k = 0; k < 6; ++k) r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr) + k);
    for (int round = 0; round < 5; ++round) {
        for (int k = 0; k < 3; ++k) {
            out[2 * k] = _mm_unpacklo_epi8(r[k], r[k + 3]);
            out[2 * k + 1] = _mm_unpackhi_epi8(r[k], r[k + 3]);
        }
        for (int k = 0; k < 6; ++k) r[k] = out[k];
    }
}

// Four pixels held as 32-bit blue, green, red, 0 become 12 bytes at the bottom of the result.
inline __m128i PackFourPixels(__m128i q) {
    const __m128i low3 = _mm_set1_epi64x(0x0000000000FFFFFF);
    const __m128i next3 = _mm_set1_epi64x(0x0000FFFFFF000000);
    const __m128i six =
        _mm_or_si128(_mm_and_si128(q, low3), _mm_and_si128(_mm_srli_epi64(q, 8), next3));
    return _mm_or_si128(_mm_move_epi64(six), _mm_slli_si128(_mm_srli_si128(six, 8), 6));
}

// 16 pixels from their blue, green and red bytes to 48 packed bytes, writing nothing else.
inline void StorePixels(__m128i b, __m128i g, __m128i r, uint8_t* bgr) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bgLow = _mm_unpacklo_epi8(b, g), bgHigh = _mm_unpackhi_epi8(b, g);
    const __m128i rLow = _mm_unpacklo_epi8(r, zero), rHigh = _mm_unpackhi_epi8(r, zero);
    const __m128i p0 = PackFourPixels(_mm_unpacklo_epi16(bgLow, rLow));
    const __m128i p1 = PackFourPixels(_mm_unpackhi_epi16(bgLow, rLow));
    const __m128i p2 = PackFourPixels(_mm_unpacklo_epi16(bgHigh, rHigh));
    const __m128i p3 = PackFourPixels(_mm_unpackhi_epi16(bgHigh, rHigh));
    // Each 16-byte store spills 4 bytes that the next one overwrites; the last is exact.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bgr), p0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bgr + 12), p1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bgr + 24), p2);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(bgr + 36), p3);
    const int last = _mm_cvtsi128_si32(_mm_srli_si128(p3, 8));
    __builtin_memcpy(bgr + 44, &last, 4);
}

inline __m128i Widen(__m128i bytes, bool high) {
    const __m128i zero = _mm_setzero_si128();
    return high ? _mm_unpackhi_epi8(bytes, zero) : _mm_unpacklo_epi8(bytes, zero);
}

// ((116 B + 601 G) >> 10) + ((306 R) >> 10) for 8 pixels of 16-bit samples.
inline __m128i Luma8(__m128i b, __m128i g, __m128i r) {
    const __m128i wBg = _mm_set1_epi32((601 << 16) | 116);
    const __m128i lo = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(b, g), wBg), 10);
    const __m128i hi = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(b, g), wBg), 10);
    // (306 R) >> 10 = (64 R * 306) >> 16, and 64 R fits in 16 bits.
    const __m128i red = _mm_mulhi_epu16(_mm_slli_epi16(r, 6), _mm_set1_epi16(306));
    return _mm_add_epi16(_mm_packs_epi32(lo, hi), red);
}

// 16 bytes of luma from 16 pixels of one row.
inline __m128i Luma16(const __m128i p[6], int half) {
    const __m128i b = p[half], g = p[2 + half], r = p[4 + half];
    return _mm_packus_epi16(Luma8(Widen(b, false), Widen(g, false), Widen(r, false)),
                            Luma8(Widen(b, true), Widen(g, true), Widen(r, true)));
}

// U and V of four cells from their 32-bit channel means.
inline void Chroma4(__m128i bm, __m128i gm, __m128i rm, __m128i& u, __m128i& v) {
    const __m128i bg = _mm_or_si128(bm, _mm_slli_epi32(gm, 16));
    const __m128i k128 = _mm_set1_epi32(128);
    u = _mm_add_epi32(
        _mm_add_epi32(_mm_srai_epi32(_mm_madd_epi16(bg, _mm_set1_epi32((-339 << 16) | 512)), 10),
                      _mm_srai_epi32(_mm_madd_epi16(rm, _mm_set1_epi32(-173 & 0xFFFF)), 10)),
        k128);
    v = _mm_add_epi32(
        _mm_add_epi32(
            _mm_srai_epi32(_mm_madd_epi16(bg, _mm_set1_epi32((-428 << 16) | (-83 & 0xFFFF))), 10),
            _mm_srai_epi32(_mm_madd_epi16(rm, _mm_set1_epi32(512)), 10)),
        k128);
}

// Clamped bytes of eight 32-bit values.
inline __m128i Bytes8(__m128i a, __m128i b) {
    const __m128i w = _mm_packs_epi32(a, b);
    return _mm_packus_epi16(w, w);
}

inline __m128i Bytes16(const __m128i x[4]) {
    return _mm_packus_epi16(_mm_packs_epi32(x[0], x[1]), _mm_packs_epi32(x[2], x[3]));
}

// Bands of n rows and n x n cells, 32 pixels (32 / n cells) a step.
template <int n>
void BgrToPlanesBand_Sse2(const uint8_t* bgr, ptrdiff_t bgrStride, uint8_t* y, ptrdiff_t yStride,
                          uint8_t* u, uint8_t* v, int cells) {
    constexpr int kCellsPerStep = 32 / n;
    constexpr int kShift = n == 4 ? 4 : 2;
    const __m128i ones = _mm_set1_epi16(1);
    int c = 0;
    for (; c + kCellsPerStep <= cells; c += kCellsPerStep) {
        __m128i sums[3][4] = {};  // per colour: 16-bit column sums of 8 pixels, 4 groups
        for (int i = 0; i < n; ++i) {
            __m128i p[6];
            SplitPixels(bgr + i * bgrStride + 3 * n * c, p);
            uint8_t* yo = y + i * yStride + n * c;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(yo), Luma16(p, 0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(yo + 16), Luma16(p, 1));
            for (int colour = 0; colour < 3; ++colour)
                for (int g = 0; g < 4; ++g)
                    sums[colour][g] =
                        _mm_add_epi16(sums[colour][g], Widen(p[2 * colour + g / 2], g & 1));
        }
        // Cell sums: n == 2 adds pixel pairs; n == 4 adds pairs of pairs.
        __m128i means[3][kCellsPerStep / 4];
        for (int colour = 0; colour < 3; ++colour)
            for (int k = 0; k < kCellsPerStep / 4; ++k) {
                __m128i s;
                if constexpr (n == 2) {
                    s = _mm_madd_epi16(sums[colour][k], ones);
                } else {
                    const __m128i a = _mm_madd_epi16(sums[colour][2 * k], ones);
                    const __m128i b = _mm_madd_epi16(sums[colour][2 * k + 1], ones);
                    s = _mm_madd_epi16(_mm_packs_epi32(a, b), ones);
                }
                means[colour][k] = _mm_srai_epi32(s, kShift);
            }
        __m128i us[kCellsPerStep / 4], vs[kCellsPerStep / 4];
        for (int k = 0; k < kCellsPerStep / 4; ++k)
            Chroma4(means[0][k], means[1][k], means[2][k], us[k], vs[k]);
        if constexpr (n == 4) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(u + c), Bytes8(us[0], us[1]));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(v + c), Bytes8(vs[0], vs[1]));
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(u + c), Bytes16(us));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(v + c), Bytes16(vs));
        }
    }
    if (c < cells) {
        const auto tail = n == 4 ? BgrToPlanesBand5_C : BgrToPlanesBand3_C;
        tail(bgr + 3 * n * c, bgrStride, y + n * c, yStride, u + c, v + c, cells - c);
    }
}

// Repeats each of the low 16-bit values n times (n = 2 or 4) to give one per pixel.
template <int n>
inline __m128i Spread(__m128i d) {
    d = _mm_unpacklo_epi16(d, d);
    return n == 4 ? _mm_unpacklo_epi32(d, d) : d;
}

// Bands of n rows and n x n cells, 16 pixels (16 / n cells) a step.
template <int n, bool oneShiftGreen>
void PlanesToBgrBand_Sse2(const uint8_t* y, ptrdiff_t yStride, const uint8_t* u, const uint8_t* v,
                          uint8_t* bgr, ptrdiff_t bgrStride, int cells) {
    constexpr int kCellsPerStep = 16 / n;
    const __m128i zero = _mm_setzero_si128();
    int c = 0;
    for (; c + kCellsPerStep <= cells; c += kCellsPerStep) {
        const CellDeltas cd = DeltasOfCells<n, oneShiftGreen>(u + c, v + c);
        const __m128i bd = cd.blue, gd = cd.green, rd = cd.red;
        // Per pixel deltas for pixels 0-7 and 8-15 of the step.
        const __m128i d[3][2] = {
            {Spread<n>(bd), Spread<n>(_mm_srli_si128(bd, 16 / n))},
            {Spread<n>(gd), Spread<n>(_mm_srli_si128(gd, 16 / n))},
            {Spread<n>(rd), Spread<n>(_mm_srli_si128(rd, 16 / n))},
        };
        for (int i = 0; i < n; ++i) {
            const __m128i l =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i * yStride + n * c));
            const __m128i lLow = _mm_unpacklo_epi8(l, zero), lHigh = _mm_unpackhi_epi8(l, zero);
            __m128i out[3];
            for (int colour = 0; colour < 3; ++colour)
                out[colour] = _mm_packus_epi16(_mm_add_epi16(lLow, d[colour][0]),
                                               _mm_add_epi16(lHigh, d[colour][1]));
            StorePixels(out[0], out[1], out[2], bgr + i * bgrStride + 3 * n * c);
        }
    }
    if (c < cells) {
        const auto tail = n == 4 ? PlanesToBgrBand5_C : PlanesToBgrBand3_C;
        tail(y + n * c, yStride, u + c, v + c, bgr + 3 * n * c, bgrStride, cells - c);
    }
}

void BgrToPlanesBand5_Sse2(const uint8_t* bgr, ptrdiff_t bgrStride, uint8_t* y, ptrdiff_t yStride,
                           uint8_t* u, uint8_t* v, int cells) {
    BgrToPlanesBand_Sse2<4>(bgr, bgrStride, y, yStride, u, v, cells);
}

void BgrToPlanesBand3_Sse2(const uint8_t* bgr, ptrdiff_t bgrStride, uint8_t* y, ptrdiff_t yStride,
                           uint8_t* u, uint8_t* v, int cells) {
    BgrToPlanesBand_Sse2<2>(bgr, bgrStride, y, yStride, u, v, cells);
}

void PlanesToBgrBand5_Sse2(const uint8_t* y, ptrdiff_t yStride, const uint8_t* u, const uint8_t* v,
                           uint8_t* bgr, ptrdiff_t bgrStride, int cells) {
    PlanesToBgrBand_Sse2<4, false>(y, yStride, u, v, bgr, bgrStride, cells);
}

void PlanesToBgrBand3_Sse2(const uint8_t* y, ptrdiff_t yStride, const uint8_t* u, const uint8_t* v,
                           uint8_t* bgr, ptrdiff_t bgrStride, int cells) {
    PlanesToBgrBand_Sse2<2, true>(y, yStride, u, v, bgr, bgrStride, cells);
}

// (19595 R + 38470 G + 7471 B) >> 16 for 8 pixels; 38470 does not fit a signed 16-bit
// weight, so green is weighted 38470 - 65536 and 65536 G added back.
inline __m128i Grey8(__m128i b, __m128i g, __m128i r) {
    const __m128i wBg = _mm_set1_epi32(((38470 - 65536) << 16) | 7471);
    const __m128i wR = _mm_set1_epi32(19595);
    const __m128i zero = _mm_setzero_si128();
    __m128i half[2];
    for (int h = 0; h < 2; ++h) {
        const __m128i bg = h ? _mm_unpackhi_epi16(b, g) : _mm_unpacklo_epi16(b, g);
        const __m128i g32 = h ? _mm_unpackhi_epi16(zero, g) : _mm_unpacklo_epi16(zero, g);
        const __m128i r32 = h ? _mm_unpackhi_epi16(r, zero) : _mm_unpacklo_epi16(r, zero);
        const __m128i sum =
            _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(bg, wBg), g32), _mm_madd_epi16(r32, wR));
        half[h] = _mm_srli_epi32(sum, 16);
    }
    return _mm_packs_epi32(half[0], half[1]);
}

void BgrToGrey_Sse2(const uint8_t* bgr, uint8_t* y, size_t pixels) {
    size_t i = 0;
    for (; i + 32 <= pixels; i += 32) {
        __m128i p[6];
        SplitPixels(bgr + 3 * i, p);
        for (int h = 0; h < 2; ++h) {
            const __m128i lo =
                Grey8(Widen(p[h], false), Widen(p[2 + h], false), Widen(p[4 + h], false));
            const __m128i hi =
                Grey8(Widen(p[h], true), Widen(p[2 + h], true), Widen(p[4 + h], true));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(y + i + 16 * h), _mm_packus_epi16(lo, hi));
        }
    }
    if (i < pixels) BgrToGrey_C(bgr + 3 * i, y + i, pixels - i);
}

void GreyToBgr_Sse2(const uint8_t* y, uint8_t* bgr, size_t pixels) {
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i));
        StorePixels(l, l, l, bgr + 3 * i);
    }
    if (i < pixels) GreyToBgr_C(y + i, bgr + 3 * i, pixels - i);
}

}  // namespace

void InitColourSse2(BlockDsp& dsp) {
    dsp.BgrToPlanesBand5 = BgrToPlanesBand5_Sse2;
    dsp.BgrToPlanesBand3 = BgrToPlanesBand3_Sse2;
    dsp.PlanesToBgrBand5 = PlanesToBgrBand5_Sse2;
    dsp.PlanesToBgrBand3 = PlanesToBgrBand3_Sse2;
    dsp.BgrToGrey = BgrToGrey_Sse2;
    dsp.GreyToBgr = GreyToBgr_Sse2;
}

}  // namespace vorma::codec

#endif
