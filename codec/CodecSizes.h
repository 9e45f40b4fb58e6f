// Buffer sizes the application needs around the codec.
#pragma once

#include <cstdint>

namespace vorma::codec {

// Bytes of a 24-bit frame buffer of width x height with rows padded to a multiple of 4.
int32_t FrameBufferSize(int32_t width, int32_t height);
// The codec's size estimate of a compressed frame.
int32_t MaxCompressedFrameSize(int32_t width, int32_t height);

}  // namespace vorma::codec
