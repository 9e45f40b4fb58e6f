// Per-block cost of the sound path on the main thread: the silence gate's scan, the
// compression of a recorded block and the decompression of a received one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "audio/AudioTypes.h"
#include "audio/EchoCanceller.h"
#include "audio/GsmDecoder.h"
#include "audio/GsmEncoder.h"
#include "audio/SilenceGate.h"

namespace {

using namespace vorma::audio;

PcmBlock ToneBlock() {
    PcmBlock block;
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(128 + std::lround(90 * std::sin(i * 0.35)));
    }
    return block;
}

// One 40 ms block through the echo canceller: the played block as the far end and a
// recorded one (the far end's echo with a little of the near end's own sound) cleaned.
// At 25 blocks a second, the share of a core is the time per block over 40 ms.
void BM_EchoCancellerBlock(benchmark::State& state) {
    EchoCanceller canceller;
    if (!canceller.IsValid()) {
        state.SkipWithError("no audio processing");
        return;
    }
    const PcmBlock far = ToneBlock();
    PcmBlock near;
    std::size_t block = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < near.size(); ++i)
            near[i] = static_cast<std::uint8_t>((far[i] + 128 + ((i + block) % 7)) / 2);
        canceller.Far(far.data(), far.size());
        canceller.Near(near.data(), near.size());
        benchmark::DoNotOptimize(near.data());
        ++block;
    }
}
BENCHMARK(BM_EchoCancellerBlock);

void BM_GateScanOfSilence(benchmark::State& state) {
    const PcmBlock silence = SilentPcmBlock();  // the whole block is scanned
    for (auto _ : state) {
        benchmark::DoNotOptimize(IsVoicedBlock(silence.data(), silence.size(), 1));
    }
}
BENCHMARK(BM_GateScanOfSilence);

void BM_EncodeBlock(benchmark::State& state) {
    const PcmBlock tone = ToneBlock();
    GsmEncoder encoder;
    GsmBlock out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(encoder.EncodePcm(tone.data(), tone.size(), out));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeBlock);

void BM_DecodeBlock(benchmark::State& state) {
    const PcmBlock tone = ToneBlock();
    GsmEncoder encoder;
    GsmBlock block;
    encoder.EncodePcm(tone.data(), tone.size(), block);
    GsmDecoder decoder;
    PcmBlock out;
    for (auto _ : state) benchmark::DoNotOptimize(decoder.DecodePcm(block.data(), out));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeBlock);

}  // namespace

BENCHMARK_MAIN();
