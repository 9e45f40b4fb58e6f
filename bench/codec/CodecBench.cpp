// Whole-frame codec speed on camera-like content: decoding and encoding (colour conversion
// included) of key and inter frames, one thread; plus the encoder object's memory.
#include <benchmark/benchmark.h>

#include <vector>

#include "codec/VideoDecoder.h"
#include "codec/VideoEncoder.h"
#include "tests/codec/AllocationCounter.h"
#include "tests/codec/CameraScene.h"
#include "tools/vormacodec/PictureQuality.h"
#include "video/TestPatternSource.h"

using namespace vorma::codec;

namespace {

constexpr int kFrames = 80;  // two periods of the scene's back-and-forth motion

struct Scene {
    int width, height;
    std::vector<std::vector<uint8_t>> frames;
    Scene(int w, int h) : width(w), height(h), frames(kFrames) {
        for (int f = 0; f < kFrames; ++f) {
            frames[f].resize(static_cast<size_t>(FrameBufferSize(w, h)));
            test::MakeCameraFrame(w, h, f, frames[f].data());
        }
    }
};

const Scene& SceneOf(int width) {
    static const Scene vga(640, 480), qvga(320, 240);
    return width == 640 ? vga : qvga;
}

EncoderParameters Parameters(int width, int height, int format, int keyint) {
    return EncoderParameters{width, height, format == 3 ? 0 : 1, keyint, 1, 50, 50};
}

// Encodes the frames in turn from `first` on, one per iteration, and reports the rate and
// the average frame size.
void EncodeFrames(benchmark::State& state, VideoEncoder& encoder,
                  const std::vector<std::vector<uint8_t>>& frames, int first) {
    std::vector<uint8_t> out(static_cast<size_t>(encoder.FrameBufferBytes()) * 2);
    const int32_t fb = encoder.FrameBufferBytes();
    size_t bytes = 0;
    size_t f = static_cast<size_t>(first);
    for (auto _ : state) {
        encoder.SetInput(frames[f].data(), fb);
        bytes += static_cast<size_t>(encoder.Encode(out.data(), static_cast<int32_t>(out.size())));
        f = (f + 1) % frames.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes_per_frame"] =
        static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

// args: width, height, format, key (1) or inter (0)
void BM_Encode(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const int format = static_cast<int>(state.range(2));
    const bool key = state.range(3) != 0;
    const Scene& scene = SceneOf(w);
    VideoEncoder encoder;
    // Interval 1: every frame a key frame; 0: only the first one.
    encoder.Start(Parameters(w, h, format, key ? 1 : 0));
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 6);
    const int32_t fb = encoder.FrameBufferBytes();
    encoder.SetInput(scene.frames[0].data(), fb);
    encoder.Encode(out.data(), static_cast<int32_t>(out.size()));
    EncodeFrames(state, encoder, scene.frames, 1);
}

// The call's own content and settings: the built-in test pattern at 640x480 in format 5,
// quality and complexity 50, a key frame every 50 pictures, 20 pictures of the pattern's
// 30 a second.
void BM_EncodeTestPattern(benchmark::State& state) {
    constexpr int w = 640, h = 480;
    static const std::vector<std::vector<uint8_t>> frames = [] {
        std::vector<std::vector<uint8_t>> f(kFrames);
        for (int n = 0; n < kFrames; ++n) {
            f[n].resize(static_cast<size_t>(FrameBufferSize(w, h)));
            vorma::RenderTestPattern(static_cast<uint32_t>(n * 3 / 2), w, h, f[n].data());
        }
        return f;
    }();
    VideoEncoder encoder;
    encoder.Start(Parameters(w, h, 5, 50));
    EncodeFrames(state, encoder, frames, 0);
}

// What vormacodec encode does per picture at its default settings (format 5, quality and
// complexity 50, a key frame every 50): input, encoding, reconstruction, and its picture
// statistics (1) or not (0), which must stay a small part of the whole.
// args: width, height, statistics
void BM_ToolEncode(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const bool statistics = state.range(2) != 0;
    const Scene& scene = SceneOf(w);
    VideoEncoder encoder;
    encoder.Start(Parameters(w, h, 5, 50));
    const int32_t fb = encoder.FrameBufferBytes();
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 6), picture(static_cast<size_t>(fb));
    vormacodec::PictureQuality quality;
    size_t f = 0;
    for (auto _ : state) {
        encoder.SetInput(scene.frames[f].data(), fb);
        benchmark::DoNotOptimize(encoder.Encode(out.data(), static_cast<int32_t>(out.size())));
        encoder.GetPicture(picture.data(), fb);
        if (statistics) quality.Add(scene.frames[f].data(), picture.data(), size_t(w) * h);
        f = (f + 1) % scene.frames.size();
    }
    benchmark::DoNotOptimize(quality.Psnr(0));
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The room scenes of codec_rd_bench, 640 x 480 in format 5 at quality 20, 50 or 80 with a
// key frame every 50 pictures, by either encoder. args: scene (0 still, 1 panning,
// 2 person), quality, encoder (0 compatible, 1 efficient)
void BM_EncodeRoom(benchmark::State& state) {
    constexpr int w = 640, h = 480;
    const auto scene = static_cast<test::RoomScene>(state.range(0));
    static std::vector<std::vector<uint8_t>> frames[3];
    auto& pictures = frames[state.range(0)];
    if (pictures.empty()) {
        pictures.resize(kFrames);
        for (int n = 0; n < kFrames; ++n) {
            pictures[n].resize(static_cast<size_t>(FrameBufferSize(w, h)));
            test::MakeRoomFrame(scene, w, h, n, pictures[n].data());
        }
    }
    EncoderParameters p = Parameters(w, h, 5, 50);
    p.quality = static_cast<int32_t>(state.range(1));
    p.encoder = static_cast<int32_t>(state.range(2));
    VideoEncoder encoder;
    encoder.Start(p);
    EncodeFrames(state, encoder, pictures, 0);
}

// A stream of one key frame and many inter frames, decoded in order again and again.
// args: width, height, format, key, with the picture conversion (1) or without (0)
void BM_Decode(benchmark::State& state) {
    const bool picture = state.range(4) != 0;
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const int format = static_cast<int>(state.range(2));
    const bool key = state.range(3) != 0;
    const Scene& scene = SceneOf(w);
    VideoEncoder encoder;
    encoder.Start(Parameters(w, h, format, key ? 1 : 0));
    const int32_t fb = encoder.FrameBufferBytes();
    std::vector<std::vector<uint8_t>> stream;
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 6);
    for (int round = 0; round < 3; ++round)
        for (int f = 0; f < kFrames; ++f) {
            encoder.SetInput(scene.frames[f].data(), fb);
            const int32_t n = encoder.Encode(out.data(), static_cast<int32_t>(out.size()));
            stream.emplace_back(out.begin(), out.begin() + n);
        }
    VideoDecoder decoder;
    std::vector<uint8_t> rgb(static_cast<size_t>(fb));
    decoder.Decode(stream[0].data(), static_cast<int32_t>(stream[0].size()));
    size_t next = 1;
    for (auto _ : state) {
        if (next == stream.size()) {
            state.PauseTiming();
            decoder.Decode(stream[0].data(), static_cast<int32_t>(stream[0].size()));
            next = 1;
            state.ResumeTiming();
        }
        const auto& frame = stream[next++];
        decoder.Decode(frame.data(), static_cast<int32_t>(frame.size()));
        if (picture) decoder.GetPicture(rgb.data(), fb);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_EncoderMemory(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const int format = static_cast<int>(state.range(2));
    size_t bytes = 0;
    for (auto _ : state) {
        const size_t before = test::AllocatedBytes();
        auto encoder = std::make_unique<VideoEncoder>();
        encoder->Start(Parameters(w, h, format, 50));
        bytes = test::AllocatedBytes() - before;
        benchmark::DoNotOptimize(encoder.get());
    }
    state.counters["encoder_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int key : {0, 1})
        for (int format : {3, 5})
            for (auto size : {std::pair{640, 480}, std::pair{320, 240}})
                b->Args({size.first, size.second, format, key});
    b->ArgNames({"w", "h", "format", "key"});
}

void DecodeSizes(benchmark::internal::Benchmark* b) {
    for (int key : {0, 1})
        for (int format : {3, 5})
            for (auto size : {std::pair{640, 480}, std::pair{320, 240}})
                b->Args({size.first, size.second, format, key, 1});
    b->Args({640, 480, 3, 0, 0});
    b->ArgNames({"w", "h", "format", "key", "picture"});
}

BENCHMARK(BM_Decode)->Apply(DecodeSizes);
BENCHMARK(BM_Encode)->Apply(Sizes);
BENCHMARK(BM_EncodeTestPattern);
BENCHMARK(BM_EncodeRoom)
    ->ArgsProduct({{0, 1, 2}, {20, 50, 80}, {0, 1}})
    ->ArgNames({"scene", "quality", "encoder"});
BENCHMARK(BM_ToolEncode)
    ->ArgsProduct({{640}, {480}, {0, 1}})
    ->Args({320, 240, 0})
    ->Args({320, 240, 1})
    ->ArgNames({"w", "h", "statistics"});
BENCHMARK(BM_EncoderMemory)->Args({640, 480, 5})->Args({640, 480, 3})->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
