// Deterministic camera-like pictures for codec tests and benchmarks: a textured square
// moving a few pixels per frame over a still background with mild sensor noise.
#pragma once

#include <cstdint>

namespace vorma::codec::test {

// Fills a frame buffer of width x height (blue, green, red) with picture number frame.
// The motion runs back and forth, so a sequence can be replayed in a loop without a cut.
void MakeCameraFrame(int width, int height, int frame, uint8_t* bgr);

}  // namespace vorma::codec::test
