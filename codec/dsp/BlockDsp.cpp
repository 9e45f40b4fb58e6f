#include "dsp/BlockDsp.h"

namespace vorma::codec {

void InitScalarDsp(BlockDsp& dsp) {
    dsp.ForwardTransform8x8 = ForwardTransform8x8_C;
    dsp.InverseTransform8x8 = InverseTransform8x8_C;
    dsp.QuantizeBlock = QuantizeBlock_C;
    dsp.LoadBlock8x8 = LoadBlock8x8_C;
    dsp.StoreBlock8x8 = StoreBlock8x8_C;
    dsp.CopyBlock8x8 = CopyBlock8x8_C;
    dsp.BlockSSD8x8 = BlockSSD8x8_C;
    dsp.QuadrantMaxSSD8x8 = QuadrantMaxSSD8x8_C;
    dsp.BlockMean8x8 = BlockMean8x8_C;
    dsp.BgrToPlanesBand5 = BgrToPlanesBand5_C;
    dsp.BgrToPlanesBand3 = BgrToPlanesBand3_C;
    dsp.PlanesToBgrBand5 = PlanesToBgrBand5_C;
    dsp.PlanesToBgrBand3 = PlanesToBgrBand3_C;
    dsp.BgrToGrey = BgrToGrey_C;
    dsp.GreyToBgr = GreyToBgr_C;
}

namespace {

BlockDsp BuildDsp() {
    BlockDsp dsp{};
    InitScalarDsp(dsp);
    // Vector upgrades go here, chosen by CPU features, e.g.
    //   if (__builtin_cpu_supports("sse2")) InitDspSse2(dsp);
    //   if (__builtin_cpu_supports("avx2")) InitDspAvx2(dsp);
    // Each InitDsp<Isa>() lives next to its kernels in dsp/<family>_<isa>.cpp and only
    // overwrites the entries it implements bit-exactly.
    return dsp;
}

}  // namespace

const BlockDsp& Dsp() {
    static const BlockDsp dsp = BuildDsp();
    return dsp;
}

}  // namespace vorma::codec
