/*
 * Computes buffer sizes in 32-bit integers; a row of 10 pixels takes 30 bytes, padded to 32.
 */
#include "codec/CodecSizes.h"

namespace vorma::codec {

int32_t FrameBufferSize(int32_t width, int32_t height) {
    return ((width * 3 + 3) & ~3) * height;
}

int32_t MaxCompressedFrameSize(int32_t width, int32_t height) {
    const int32_t x = ((width + 8) / 8) * (height + 8);
    return ((x / 8 + x / 32) * 150 + 18) / 2;
}

}  // namespace vorma::codec
