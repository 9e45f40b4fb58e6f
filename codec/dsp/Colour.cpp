// Plain C++ conversions between the frame buffer (blue, green, red) and the picture planes.
#include <algorithm>

#include "codec/dsp/BlockDsp.h"

namespace vorma::codec {

namespace {

// The weights sum to 1023, so white gives 178 + 76 = 254 and the cast needs no clamp. Red is
// shifted separately, which affects rounding: green 1 with red 2 gives 0, where a single shift
// would give 1.
inline uint8_t LumaOf(const uint8_t* p) {
    return static_cast<uint8_t>(((116 * p[0] + 601 * p[1]) >> 10) + ((306 * p[2]) >> 10));
}

inline uint8_t ClampByte(int v) {
    return static_cast<uint8_t>(ClampToByte(v));
}

// One chroma cell of n x n pixels (n = 4 or 2, shift = log2(n * n)).
template <int n, int shift>
void BgrToPlanesBand(const uint8_t* bgr, ptrdiff_t bgrStride, uint8_t* y, ptrdiff_t yStride,
                     uint8_t* u, uint8_t* v, int cells) {
    for (int c = 0; c < cells; ++c) {
        int sb = 0, sg = 0, sr = 0;
        for (int i = 0; i < n; ++i) {
            const uint8_t* p = bgr + i * bgrStride + 3 * n * c;
            uint8_t* yo = y + i * yStride + n * c;
            for (int j = 0; j < n; ++j, p += 3) {
                yo[j] = LumaOf(p);
                sb += p[0];
                sg += p[1];
                sr += p[2];
            }
        }
        // Chroma comes from the truncated channel means of the cell, not from averaging chroma per
        // pixel.
        const int bm = sb >> shift, gm = sg >> shift, rm = sr >> shift;
        // The right shifts round negative terms down, and the two parts round separately. With all
        // means at 100, u is 16 - 17 + 128 = 127, where one combined shift would give 128.
        u[c] = ClampByte(((512 * bm - 339 * gm) >> 10) + ((-173 * rm) >> 10) + 128);
        v[c] = ClampByte(((-83 * bm - 428 * gm) >> 10) + ((512 * rm) >> 10) + 128);
    }
}

// ClampToByte of -512 ... 767 without branches.
struct ClipTable {
    // The extreme indices come from blue: its difference runs from -227 to 224, so with luma added
    // the lookup stays within -227 ... 479.
    uint8_t v[1280];
    ClipTable() {
        for (int i = 0; i < 1280; ++i) v[i] = ClampByte(i - 512);
    }
};

const uint8_t* Clip() {
    static const ClipTable table;
    // Points at the entry for 0, which makes negative indices down to -512 valid.
    return table.v + 512;
}

template <int n, bool oneShiftGreen>
void PlanesToBgrBand(const uint8_t* y, ptrdiff_t yStride, const uint8_t* u, const uint8_t* v,
                     uint8_t* bgr, ptrdiff_t bgrStride, int cells) {
    const uint8_t* clip = Clip();
    for (int c = 0; c < cells; ++c) {
        const int uu = u[c] - 128, vv = v[c] - 128;
        // The two forms can differ by one, so each format must keep its own: uu = vv = -1 gives
        // 1083 >> 10 = 1 with one shift, but 0 + 0 = 0 with two.
        const int gd = oneShiftGreen ? ((-352 * uu - 731 * vv) >> 10)
                                     : (((-352 * uu) >> 10) + ((-731 * vv) >> 10));
        // Each channel of the cell clamps through the table shifted by its difference.
        const uint8_t* cb = clip + ((1814 * uu) >> 10);
        const uint8_t* cg = clip + gd;
        const uint8_t* cr = clip + ((1436 * vv) >> 10);
        for (int i = 0; i < n; ++i) {
            // Advances n luma samples or 3 * n frame-buffer bytes per cell. All n x n pixels share
            // the cell's three table pointers, so only luma varies inside it.
            const uint8_t* yi = y + i * yStride + n * c;
            uint8_t* p = bgr + i * bgrStride + 3 * n * c;
            for (int j = 0; j < n; ++j) {
                const int l = yi[j];
                p[3 * j] = cb[l];
                p[3 * j + 1] = cg[l];
                p[3 * j + 2] = cr[l];
            }
        }
    }
}

}  // namespace

void BgrToPlanesBand5_C(const uint8_t* bgr, ptrdiff_t bgrStride, uint8_t* y, ptrdiff_t yStride,
                        uint8_t* u, uint8_t* v, int cells) {
    // The second argument is log2 of the pixels per cell, 4 for 16 pixels, and must change
    // together with the first.
    BgrToPlanesBand<4, 4>(bgr, bgrStride, y, yStride, u, v, cells);
}

void BgrToPlanesBand3_C(const uint8_t* bgr, ptrdiff_t bgrStride, uint8_t* y, ptrdiff_t yStride,
                        uint8_t* u, uint8_t* v, int cells) {
    BgrToPlanesBand<2, 2>(bgr, bgrStride, y, yStride, u, v, cells);
}

void PlanesToBgrBand5_C(const uint8_t* y, ptrdiff_t yStride, const uint8_t* u, const uint8_t* v,
                        uint8_t* bgr, ptrdiff_t bgrStride, int cells) {
    PlanesToBgrBand<4, false>(y, yStride, u, v, bgr, bgrStride, cells);
}

void PlanesToBgrBand3_C(const uint8_t* y, ptrdiff_t yStride, const uint8_t* u, const uint8_t* v,
                        uint8_t* bgr, ptrdiff_t bgrStride, int cells) {
    PlanesToBgrBand<2, true>(y, yStride, u, v, bgr, bgrStride, cells);
}

// These weights sum to 65536, so white gives exactly 255, unlike LumaOf. The largest sum, 65536 *
// 255, still fits in 32 unsigned bits.
void BgrToGrey_C(const uint8_t* bgr, uint8_t* y, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i, bgr += 3)
        y[i] = static_cast<uint8_t>((19595u * bgr[2] + 38470u * bgr[1] + 7471u * bgr[0]) >> 16);
}

// Equal channels survive the round trip: BgrToGrey_C turns them back into the same y.
void GreyToBgr_C(const uint8_t* y, uint8_t* bgr, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i, bgr += 3) bgr[0] = bgr[1] = bgr[2] = y[i];
}

}  // namespace vorma::codec
