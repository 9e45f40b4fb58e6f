/*
 * Fills the table of function pointers through which the block kernels and colour conversions are
 * reached, and keeps one shared copy of it. InitDsp first sets every entry to its scalar version,
 * then lets each instruction set up to the permitted level overwrite the entries it implements, so
 * no entry stays null and the last writer wins. Dsp() does this once, at the level CpuDspLevel()
 * detects.
 */
#include "codec/dsp/BlockDsp.h"

#include "codec/dsp/DspX86.h"

namespace vorma::codec {

void InitScalarDsp(BlockDsp& dsp) {
    dsp.ForwardTransform8x8 = ForwardTransform8x8_C;
    dsp.InverseTransform8x8 = InverseTransform8x8_C;
    dsp.QuantizeBlock = QuantizeBlock_C;
    dsp.QuantizeBlockGain = QuantizeBlockGain_C;
    dsp.LoadBlock8x8 = LoadBlock8x8_C;
    dsp.StoreBlock8x8 = StoreBlock8x8_C;
    dsp.CopyBlock8x8 = CopyBlock8x8_C;
    dsp.BlockSSD8x8 = BlockSSD8x8_C;
    dsp.BlockSSD8x8x8 = BlockSSD8x8x8_C;
    dsp.QuadrantMaxSSD8x8 = QuadrantMaxSSD8x8_C;
    dsp.QuadrantMaxSSD8x8x8 = QuadrantMaxSSD8x8x8_C;
    dsp.BlockMean8x8 = BlockMean8x8_C;
    dsp.BlockSum8x8 = BlockSum8x8_C;
    dsp.CopyBlockMean8x8 = CopyBlockMean8x8_C;
    dsp.BgrToPlanesBand5 = BgrToPlanesBand5_C;
    dsp.BgrToPlanesBand3 = BgrToPlanesBand3_C;
    dsp.PlanesToBgrBand5 = PlanesToBgrBand5_C;
    dsp.PlanesToBgrBand3 = PlanesToBgrBand3_C;
    dsp.BgrToGrey = BgrToGrey_C;
    dsp.GreyToBgr = GreyToBgr_C;
}

DspLevel CpuDspLevel() {
#ifdef VORMA_DSP_X86
    // SSE2 is part of x86-64 itself; AVX2 and AVX-512 also need the operating system to save
    // the wider registers, which __builtin_cpu_supports takes into account.
    __builtin_cpu_init();
    // Both features are required: a CPU with avx512f alone drops to the AVX2 test.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
        return DspLevel::Avx512;
    if (__builtin_cpu_supports("avx2")) return DspLevel::Avx2;
    return DspLevel::Sse2;
#else
    return DspLevel::Scalar;
#endif
}

void InitDsp(BlockDsp& dsp, DspLevel level) {
    InitScalarDsp(dsp);
#ifdef VORMA_DSP_X86
    const DspLevel cpu = CpuDspLevel();
    // A request above the CPU's level is lowered, because running unsupported instructions would
    // fault: Avx512 asked for on an AVX2 machine fills the table as Avx2 does.
    if (level > cpu) level = cpu;
    if (level >= DspLevel::Sse2) {
        InitTransformSse2(dsp);
        InitBlockSse2(dsp);
        InitQuantizeSse2(dsp);
        InitColourSse2(dsp);
    }
    // This must follow the SSE2 step: in the reverse order the SSE2 kernels would replace the
    // wider ones.
    if (level >= DspLevel::Avx2) {
        InitTransformAvx2(dsp);
        InitBlockAvx2(dsp);
        InitQuantizeAvx2(dsp);
        InitColourAvx2(dsp);
    }
    if (level >= DspLevel::Avx512) InitTransformAvx512(dsp);
#else
    (void)level;
#endif
}

namespace {

BlockDsp BuildDsp() {
    BlockDsp dsp{};
    InitDsp(dsp, CpuDspLevel());
    return dsp;
}

}  // namespace

const BlockDsp& Dsp() {
    static const BlockDsp dsp = BuildDsp();
    return dsp;
}

}  // namespace vorma::codec
