// AVX2 conversion from the picture planes to the frame buffer: the clamped sums are taken
// in bytes with saturation and the pixels packed by byte shuffles, 32 pixels a step, then
// 16; the cells a step cannot fill are left to the scalar kernels.
#include "dsp/DspX86.h"

#ifdef VORMA_DSP_X86

#include <immintrin.h>

#include <array>

#include "dsp/colour_x86.h"

namespace vorma::codec {

namespace {

// Shuffle that moves one channel of 16 pixels to its places in output register o of the
// 48 packed bytes (0x80 where another channel's byte goes).
constexpr std::array<uint8_t, 16> PackMask(int o, int channel) {
    std::array<uint8_t, 16> mask{};
    for (int k = 0; k < 16; ++k) {
        const int byte = 16 * o + k;
        mask[k] = byte % 3 == channel ? static_cast<uint8_t>(byte / 3) : 0x80;
    }
    return mask;
}

struct PackMasks {
    alignas(16) std::array<uint8_t, 16> m[3][3] = {
        {PackMask(0, 0), PackMask(0, 1), PackMask(0, 2)},
        {PackMask(1, 0), PackMask(1, 1), PackMask(1, 2)},
        {PackMask(2, 0), PackMask(2, 1), PackMask(2, 2)},
    };
};

constexpr PackMasks kPackMasks{};

inline __m128i Mask(int o, int channel) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(kPackMasks.m[o][channel].data()));
}

// 16 pixels from their blue, green and red bytes to 48 packed bytes, writing nothing else.
inline void StorePixels(__m128i b, __m128i g, __m128i r, uint8_t* bgr) {
    for (int o = 0; o < 3; ++o) {
        const __m128i packed = _mm_or_si128(
            _mm_or_si128(_mm_shuffle_epi8(b, Mask(o, 0)), _mm_shuffle_epi8(g, Mask(o, 1))),
            _mm_shuffle_epi8(r, Mask(o, 2)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bgr + 16 * o), packed);
    }
}

// A channel's difference per pixel, split into the part to add and the part to subtract
// (each at most 227, so both fit bytes and the saturating byte sums clamp exactly).
struct Delta {
    __m128i up, down;
};

// Repeats each of the low byte values n times (n = 2 or 4) to give one per pixel.
template <int n>
inline __m128i Spread(__m128i d) {
    d = _mm_unpacklo_epi8(d, d);
    return n == 4 ? _mm_unpacklo_epi16(d, d) : d;
}

template <int n>
inline Delta SplitDelta(__m128i d16) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i up = _mm_packus_epi16(_mm_max_epi16(d16, zero), zero);
    const __m128i down = _mm_packus_epi16(_mm_max_epi16(_mm_sub_epi16(zero, d16), zero), zero);
    return {Spread<n>(up), Spread<n>(down)};
}

inline __m128i Apply(__m128i l, const Delta& d) {
    return _mm_subs_epu8(_mm_adds_epu8(l, d.up), d.down);
}

// The same for 32 pixels: pixels 0-15 in the low lane, 16-31 in the high one.
struct Delta32 {
    __m256i up, down;
};

inline Delta32 Join(const Delta& low, const Delta& high) {
    return {_mm256_inserti128_si256(_mm256_castsi128_si256(low.up), high.up, 1),
            _mm256_inserti128_si256(_mm256_castsi128_si256(low.down), high.down, 1)};
}

inline __m256i Apply(__m256i l, const Delta32& d) {
    return _mm256_subs_epu8(_mm256_adds_epu8(l, d.up), d.down);
}

// Byte shuffles stay within a lane, so each lane packs its own 16 pixels; lane swaps then
// put the 96 bytes in order for three full-width stores.
inline void StorePixels(__m256i b, __m256i g, __m256i r, uint8_t* bgr) {
    __m256i packed[3];
    for (int o = 0; o < 3; ++o) {
        const __m256i mb = _mm256_broadcastsi128_si256(Mask(o, 0));
        const __m256i mg = _mm256_broadcastsi128_si256(Mask(o, 1));
        const __m256i mr = _mm256_broadcastsi128_si256(Mask(o, 2));
        packed[o] =
            _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(b, mb), _mm256_shuffle_epi8(g, mg)),
                            _mm256_shuffle_epi8(r, mr));
    }
    __m256i* out = reinterpret_cast<__m256i*>(bgr);
    _mm256_storeu_si256(out, _mm256_permute2x128_si256(packed[0], packed[1], 0x20));
    _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(packed[2], packed[0], 0x30));
    _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(packed[1], packed[2], 0x31));
}

// (k * x) >> 10 for 16-bit x in -128 ... 127, as in Scaled.
inline __m256i Scaled(__m256i x64, int k) {
    return _mm256_mulhi_epi16(x64, _mm256_set1_epi16(static_cast<int16_t>(k)));
}

// The channel differences of 16 cells of two pixels, split as in SplitDelta: a 128-bit lane
// holds 8 cells, so the in-lane packs and byte doubling give pixels 0-15 and 16-31.
inline Delta32 SplitDelta32(__m256i d16) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i up = _mm256_packus_epi16(_mm256_max_epi16(d16, zero), zero);
    const __m256i down =
        _mm256_packus_epi16(_mm256_max_epi16(_mm256_sub_epi16(zero, d16), zero), zero);
    return {_mm256_unpacklo_epi8(up, up), _mm256_unpacklo_epi8(down, down)};
}

// Blue, green and red differences of 16 cells of the two-row bands, green with one shift.
struct Deltas32 {
    Delta32 blue, green, red;
};

inline Deltas32 DeltasOf16Cells(const uint8_t* u, const uint8_t* v) {
    const __m256i k128 = _mm256_set1_epi16(128);
    const __m256i uu = _mm256_sub_epi16(
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u))), k128);
    const __m256i vv = _mm256_sub_epi16(
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v))), k128);
    const __m256i w = _mm256_set1_epi32((-731 << 16) | (-352 & 0xFFFF));
    const __m256i lo = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(uu, vv), w), 10);
    const __m256i hi = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(uu, vv), w), 10);
    return {SplitDelta32(Scaled(_mm256_slli_epi16(uu, 6), 1814)),
            SplitDelta32(_mm256_packs_epi32(lo, hi)),
            SplitDelta32(Scaled(_mm256_slli_epi16(vv, 6), 1436))};
}

// Bands of n rows and n x n cells, 32 pixels (32 / n cells) a step, then 16.
template <int n, bool oneShiftGreen>
void PlanesToBgrBand_Avx2(const uint8_t* y, ptrdiff_t yStride, const uint8_t* u, const uint8_t* v,
                          uint8_t* bgr, ptrdiff_t bgrStride, int cells) {
    constexpr int kCellsPerStep = 16 / n;
    int c = 0;
    for (; c + 2 * kCellsPerStep <= cells; c += 2 * kCellsPerStep) {
        Delta32 db, dg, dr;
        if constexpr (n == 2 && oneShiftGreen) {
            const Deltas32 d = DeltasOf16Cells(u + c, v + c);
            db = d.blue, dg = d.green, dr = d.red;
        } else {
            const CellDeltas low = DeltasOfCells<n, oneShiftGreen>(u + c, v + c);
            const CellDeltas high =
                DeltasOfCells<n, oneShiftGreen>(u + c + kCellsPerStep, v + c + kCellsPerStep);
            db = Join(SplitDelta<n>(low.blue), SplitDelta<n>(high.blue));
            dg = Join(SplitDelta<n>(low.green), SplitDelta<n>(high.green));
            dr = Join(SplitDelta<n>(low.red), SplitDelta<n>(high.red));
        }
        for (int i = 0; i < n; ++i) {
            const __m256i l =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + i * yStride + n * c));
            StorePixels(Apply(l, db), Apply(l, dg), Apply(l, dr), bgr + i * bgrStride + 3 * n * c);
        }
    }
    for (; c + kCellsPerStep <= cells; c += kCellsPerStep) {
        const CellDeltas cd = DeltasOfCells<n, oneShiftGreen>(u + c, v + c);
        const Delta db = SplitDelta<n>(cd.blue);
        const Delta dg = SplitDelta<n>(cd.green);
        const Delta dr = SplitDelta<n>(cd.red);
        for (int i = 0; i < n; ++i) {
            const __m128i l =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i * yStride + n * c));
            StorePixels(Apply(l, db), Apply(l, dg), Apply(l, dr), bgr + i * bgrStride + 3 * n * c);
        }
    }
    if (c < cells) {
        const auto tail = n == 4 ? PlanesToBgrBand5_C : PlanesToBgrBand3_C;
        tail(y + n * c, yStride, u + c, v + c, bgr + 3 * n * c, bgrStride, cells - c);
    }
}

void PlanesToBgrBand5_Avx2(const uint8_t* y, ptrdiff_t yStride, const uint8_t* u, const uint8_t* v,
                           uint8_t* bgr, ptrdiff_t bgrStride, int cells) {
    PlanesToBgrBand_Avx2<4, false>(y, yStride, u, v, bgr, bgrStride, cells);
}

void PlanesToBgrBand3_Avx2(const uint8_t* y, ptrdiff_t yStride, const uint8_t* u, const uint8_t* v,
                           uint8_t* bgr, ptrdiff_t bgrStride, int cells) {
    PlanesToBgrBand_Avx2<2, true>(y, yStride, u, v, bgr, bgrStride, cells);
}

}  // namespace

void InitColourAvx2(BlockDsp& dsp) {
    dsp.PlanesToBgrBand5 = PlanesToBgrBand5_Avx2;
    dsp.PlanesToBgrBand3 = PlanesToBgrBand3_Avx2;
}

}  // namespace vorma::codec

#endif
