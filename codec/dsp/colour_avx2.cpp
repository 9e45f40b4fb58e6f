// AVX2 conversion from the picture planes to the frame buffer: the clamped sums are taken
// in bytes with saturation and the pixels packed by byte shuffles, 32 pixels a step, then
// 16; the cells a step cannot fill are left to the scalar kernels. Then the conversions
// from the frame buffer to the planes and to grey, 32 pixels a step.
#include "codec/dsp/DspX86.h"

#ifdef VORMA_DSP_X86

#include <immintrin.h>

#include <array>

#include "codec/dsp/colour_x86.h"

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

// Byte shuffles stay within a lane, so each lane packs its own 16 pixels and goes to its
// place with a half-width store: the shuffle port is what limits this kernel, and lane
// swaps before full-width stores would take it three more times.
inline void StorePixels(__m256i b, __m256i g, __m256i r, uint8_t* bgr) {
    for (int o = 0; o < 3; ++o) {
        const __m256i mb = _mm256_broadcastsi128_si256(Mask(o, 0));
        const __m256i mg = _mm256_broadcastsi128_si256(Mask(o, 1));
        const __m256i mr = _mm256_broadcastsi128_si256(Mask(o, 2));
        const __m256i packed =
            _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(b, mb), _mm256_shuffle_epi8(g, mg)),
                            _mm256_shuffle_epi8(r, mr));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bgr + 16 * o), _mm256_castsi256_si128(packed));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bgr + 48 + 16 * o),
                         _mm256_extracti128_si256(packed, 1));
    }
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

// Frame buffer to planes, 32 pixels of a row a step: each lane sorts the bytes of 16 pixels
// by colour with three shuffles per colour, then luma and the cell means are taken as in the
// SSE2 kernels, lane by lane.
namespace {

// Shuffle that gathers channel c of 16 packed pixels from input register r of their 48 bytes.
constexpr std::array<uint8_t, 16> SplitMask(int r, int channel) {
    std::array<uint8_t, 16> mask{};
    for (int p = 0; p < 16; ++p) {
        const int byte = 3 * p + channel;
        mask[p] = byte / 16 == r ? static_cast<uint8_t>(byte % 16) : 0x80;
    }
    return mask;
}

struct SplitMasks {
    alignas(16) std::array<uint8_t, 16> m[3][3];  // [channel][input register]
};

constexpr SplitMasks BuildSplitMasks() {
    SplitMasks t{};
    for (int channel = 0; channel < 3; ++channel)
        for (int r = 0; r < 3; ++r) t.m[channel][r] = SplitMask(r, channel);
    return t;
}

constexpr SplitMasks kSplitMasks = BuildSplitMasks();

inline __m256i LoadLanes(const uint8_t* low, const uint8_t* high) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// 32 pixels (96 bytes) to their blue, green and red bytes, pixels 0-15 in the low lane.
inline void SplitPixels32(const uint8_t* bgr, __m256i out[3]) {
    __m256i in[3];
    for (int r = 0; r < 3; ++r) in[r] = LoadLanes(bgr + 16 * r, bgr + 48 + 16 * r);
    for (int c = 0; c < 3; ++c) {
        __m256i x = _mm256_setzero_si256();
        for (int r = 0; r < 3; ++r) {
            const __m256i mask = _mm256_broadcastsi128_si256(
                _mm_load_si128(reinterpret_cast<const __m128i*>(kSplitMasks.m[c][r].data())));
            x = _mm256_or_si256(x, _mm256_shuffle_epi8(in[r], mask));
        }
        out[c] = x;
    }
}

// ((116 B + 601 G) >> 10) + ((306 R) >> 10) for 16-bit samples, 16 pixels.
inline __m256i Luma16x2(__m256i b, __m256i g, __m256i r) {
    const __m256i wBg = _mm256_set1_epi32((601 << 16) | 116);
    const __m256i lo = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(b, g), wBg), 10);
    const __m256i hi = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(b, g), wBg), 10);
    const __m256i red = _mm256_mulhi_epu16(_mm256_slli_epi16(r, 6), _mm256_set1_epi16(306));
    return _mm256_add_epi16(_mm256_packs_epi32(lo, hi), red);
}

// U and V of eight cells from their 32-bit channel means.
inline void Chroma8(__m256i bm, __m256i gm, __m256i rm, __m256i& u, __m256i& v) {
    const __m256i bg = _mm256_or_si256(bm, _mm256_slli_epi32(gm, 16));
    const __m256i k128 = _mm256_set1_epi32(128);
    const __m256i ub = _mm256_madd_epi16(bg, _mm256_set1_epi32((-339 << 16) | 512));
    const __m256i ur = _mm256_madd_epi16(rm, _mm256_set1_epi32(-173 & 0xFFFF));
    u = _mm256_add_epi32(_mm256_add_epi32(_mm256_srai_epi32(ub, 10), _mm256_srai_epi32(ur, 10)),
                         k128);
    const __m256i vb = _mm256_madd_epi16(bg, _mm256_set1_epi32((-428 << 16) | (-83 & 0xFFFF)));
    const __m256i vr = _mm256_madd_epi16(rm, _mm256_set1_epi32(512));
    v = _mm256_add_epi32(_mm256_add_epi32(_mm256_srai_epi32(vb, 10), _mm256_srai_epi32(vr, 10)),
                         k128);
}

// Bands of n rows and n x n cells, 32 pixels (32 / n cells) a step.
template <int n>
void BgrToPlanesBand_Avx2(const uint8_t* bgr, ptrdiff_t bgrStride, uint8_t* y, ptrdiff_t yStride,
                          uint8_t* u, uint8_t* v, int cells) {
    constexpr int kCellsPerStep = 32 / n;
    constexpr int kShift = n == 4 ? 4 : 2;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi16(1);
    int c = 0;
    for (; c + kCellsPerStep <= cells; c += kCellsPerStep) {
        // Per colour, 16-bit column sums: [0] pixels 0-7 and 16-23, [1] 8-15 and 24-31.
        __m256i sums[3][2] = {};
        for (int i = 0; i < n; ++i) {
            __m256i p[3];
            const uint8_t* row = bgr + i * bgrStride + 3 * n * c;
            // A picture arrives from memory: ask for the next band's bytes while this one is
            // converted. (A hint only, never a read; past the picture it is ignored.)
            const uintptr_t next = reinterpret_cast<uintptr_t>(row) + n * bgrStride;
            for (uintptr_t line = 0; line < 96; line += 64)
                _mm_prefetch(reinterpret_cast<const char*>(next + line), _MM_HINT_T0);
            SplitPixels32(row, p);
            __m256i w[3][2];
            for (int colour = 0; colour < 3; ++colour) {
                w[colour][0] = _mm256_unpacklo_epi8(p[colour], zero);
                w[colour][1] = _mm256_unpackhi_epi8(p[colour], zero);
                for (int h = 0; h < 2; ++h)
                    sums[colour][h] = _mm256_add_epi16(sums[colour][h], w[colour][h]);
            }
            const __m256i luma = _mm256_packus_epi16(Luma16x2(w[0][0], w[1][0], w[2][0]),
                                                     Luma16x2(w[0][1], w[1][1], w[2][1]));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + i * yStride + n * c), luma);
        }
        // Cell sums: n == 2 adds pixel pairs; n == 4 adds pairs of pairs. means[k] holds
        // cells 4k ... 4k + 3 of each lane's half of the step.
        constexpr int kGroups = n == 4 ? 1 : 2;
        __m256i means[3][kGroups];
        for (int colour = 0; colour < 3; ++colour) {
            const __m256i a = _mm256_madd_epi16(sums[colour][0], ones);
            const __m256i b = _mm256_madd_epi16(sums[colour][1], ones);
            if constexpr (n == 2) {
                means[colour][0] = _mm256_srai_epi32(a, kShift);
                means[colour][1] = _mm256_srai_epi32(b, kShift);
            } else {
                const __m256i s = _mm256_madd_epi16(_mm256_packs_epi32(a, b), ones);
                means[colour][0] = _mm256_srai_epi32(s, kShift);
            }
        }
        __m256i us[kGroups], vs[kGroups];
        for (int k = 0; k < kGroups; ++k)
            Chroma8(means[0][k], means[1][k], means[2][k], us[k], vs[k]);
        // Clamped bytes; each lane's cells end up in its first 4 (n = 4) or 8 bytes.
        const __m256i uw = _mm256_packs_epi32(us[0], us[kGroups - 1]);
        const __m256i vw = _mm256_packs_epi32(vs[0], vs[kGroups - 1]);
        const __m256i order = _mm256_setr_epi32(0, n == 4 ? 4 : 1, 4, 5, 0, 0, 0, 0);
        const __m128i ub =
            _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_packus_epi16(uw, uw), order));
        const __m128i vb =
            _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_packus_epi16(vw, vw), order));
        if constexpr (n == 4) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(u + c), ub);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(v + c), vb);
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(u + c), ub);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(v + c), vb);
        }
    }
    if (c < cells) {
        const auto tail = n == 4 ? BgrToPlanesBand5_C : BgrToPlanesBand3_C;
        tail(bgr + 3 * n * c, bgrStride, y + n * c, yStride, u + c, v + c, cells - c);
    }
}

// (19595 R + 38470 G + 7471 B) >> 16 for 16-bit samples, 16 pixels; 38470 does not fit a
// signed 16-bit weight, so green is weighted 38470 - 65536 and 65536 G added back.
inline __m256i Grey16x2(__m256i b, __m256i g, __m256i r) {
    const __m256i wBg = _mm256_set1_epi32(((38470 - 65536) << 16) | 7471);
    const __m256i wR = _mm256_set1_epi32(19595);
    const __m256i zero = _mm256_setzero_si256();
    const auto half = [&](__m256i bg, __m256i g32, __m256i r32) {
        const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(bg, wBg), g32),
                                             _mm256_madd_epi16(r32, wR));
        return _mm256_srli_epi32(sum, 16);
    };
    const __m256i lo = half(_mm256_unpacklo_epi16(b, g), _mm256_unpacklo_epi16(zero, g),
                            _mm256_unpacklo_epi16(r, zero));
    const __m256i hi = half(_mm256_unpackhi_epi16(b, g), _mm256_unpackhi_epi16(zero, g),
                            _mm256_unpackhi_epi16(r, zero));
    return _mm256_packs_epi32(lo, hi);
}

// 32 pixels a step, sorted by colour as in the planes conversion.
void BgrToGrey_Avx2(const uint8_t* bgr, uint8_t* y, size_t pixels) {
    const __m256i zero = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 32 <= pixels; i += 32) {
        __m256i p[3];
        SplitPixels32(bgr + 3 * i, p);
        __m256i w[3][2];
        for (int colour = 0; colour < 3; ++colour) {
            w[colour][0] = _mm256_unpacklo_epi8(p[colour], zero);
            w[colour][1] = _mm256_unpackhi_epi8(p[colour], zero);
        }
        const __m256i grey = _mm256_packus_epi16(Grey16x2(w[0][0], w[1][0], w[2][0]),
                                                 Grey16x2(w[0][1], w[1][1], w[2][1]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + i), grey);
    }
    if (i < pixels) BgrToGrey_C(bgr + 3 * i, y + i, pixels - i);
}

void BgrToPlanesBand5_Avx2(const uint8_t* bgr, ptrdiff_t bgrStride, uint8_t* y, ptrdiff_t yStride,
                           uint8_t* u, uint8_t* v, int cells) {
    BgrToPlanesBand_Avx2<4>(bgr, bgrStride, y, yStride, u, v, cells);
}

void BgrToPlanesBand3_Avx2(const uint8_t* bgr, ptrdiff_t bgrStride, uint8_t* y, ptrdiff_t yStride,
                           uint8_t* u, uint8_t* v, int cells) {
    BgrToPlanesBand_Avx2<2>(bgr, bgrStride, y, yStride, u, v, cells);
}

}  // namespace

void InitColourAvx2(BlockDsp& dsp) {
    dsp.BgrToPlanesBand5 = BgrToPlanesBand5_Avx2;
    dsp.BgrToPlanesBand3 = BgrToPlanesBand3_Avx2;
    dsp.PlanesToBgrBand5 = PlanesToBgrBand5_Avx2;
    dsp.PlanesToBgrBand3 = PlanesToBgrBand3_Avx2;
    dsp.BgrToGrey = BgrToGrey_Avx2;
}

}  // namespace vorma::codec

#endif
