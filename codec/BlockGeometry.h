// Block layout of a picture for the codec objects: block counts, offset tables, the luma
// motion vector field and the coefficient context, re-created when the geometry changes.
#pragma once

#include <cstdint>

#include "codec/ContextBase.h"

namespace vorma::codec {

struct BlockGeometry {
    int32_t lumaBlocksPerRow = 0, lumaRows = 0;
    int32_t chromaBlocksPerRow = 0, chromaRows = 0;
    BlockOffsetTable lumaOffsets;
    BlockOffsetTable chromaOffsets;
    MotionVectorField field;
    CoefficientContext x{};

    void Create(int32_t width, int32_t height, int32_t chromaWidth, int32_t chromaHeight) {
        lumaBlocksPerRow = (width + 7) / 8;
        lumaRows = (height + 7) / 8;
        chromaBlocksPerRow = (chromaWidth + 7) / 8;
        chromaRows = (chromaHeight + 7) / 8;
        lumaOffsets.Create(lumaBlocksPerRow, lumaRows, width);
        chromaOffsets.Create(chromaBlocksPerRow, chromaRows, chromaWidth);
        field.Create(lumaBlocksPerRow, lumaRows, width);
    }
};

}  // namespace vorma::codec
