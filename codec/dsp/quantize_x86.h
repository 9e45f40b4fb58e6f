// Lane tables shared by the SSE2 and AVX2 quantisers: plain data, built once by the SSE2
// file, so no vector code is shared between files compiled with different flags.
#pragma once

#include <cstdint>

namespace vorma::codec {

// Per quantiser index and natural coefficient index, 16-bit lanes for the vector formula.
struct QuantizeLanes {
    alignas(32) uint16_t half[4][64];    // 2^(s - 1), or 0 for s = 0
    alignas(32) uint16_t divide[4][64];  // 2^(16 - s), or 0 for s = 0
    alignas(32) uint16_t keep[4][64];    // all ones where s = 0 (the level is |c| itself)
    alignas(32) uint16_t step[4][64];    // 2^s
    // Byte shuffles of scan positions 16j ... 16j + 15 from natural indices 16i ... 16i + 15
    // (0x80 for the positions whose coefficient lies elsewhere), [j][i].
    alignas(16) uint8_t scan[4][4][16];
    QuantizeLanes();
};

const QuantizeLanes& QuantizeLaneTable();

}  // namespace vorma::codec
