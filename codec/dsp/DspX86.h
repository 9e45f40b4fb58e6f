// Entry points of the x86 vector kernels: each overwrites the table entries its family
// implements bit-exactly for one instruction set.
#pragma once

#include "codec/dsp/BlockDsp.h"

#if defined(__x86_64__) && !defined(VORMA_CODEC_NO_SIMD)
#define VORMA_DSP_X86 1

namespace vorma::codec {

void InitTransformSse2(BlockDsp& dsp);
void InitTransformAvx2(BlockDsp& dsp);
void InitTransformAvx512(BlockDsp& dsp);
void InitBlockSse2(BlockDsp& dsp);
void InitBlockAvx2(BlockDsp& dsp);
void InitQuantizeSse2(BlockDsp& dsp);
void InitQuantizeAvx2(BlockDsp& dsp);
void InitColourSse2(BlockDsp& dsp);
void InitColourAvx2(BlockDsp& dsp);

}  // namespace vorma::codec

#endif
