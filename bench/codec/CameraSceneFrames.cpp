// Writes the camera-like scene of CodecBench as raw frames, top line first, blue-green-red,
// to standard output: for measuring other decoders on the same pictures.
// Usage: camera_scene_frames WIDTH HEIGHT FRAMES [still|panning|person]
// (without a scene name the moving square of CodecBench, which repeats every 80 frames)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec/CodecSizes.h"
#include "tests/codec/CameraScene.h"

using namespace vorma::codec::test;

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT FRAMES [still|panning|person]\n", argv[0]);
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]), frames = std::atoi(argv[3]);
    if (width < 8 || height < 8 || width > 4096 || height > 4096 || width % 4 || frames < 1) {
        std::fprintf(stderr, "%s: sizes from 8 to 4096, widths a multiple of 4\n", argv[0]);
        return 2;
    }
    int room = -1;
    for (int k = 0; argc == 5 && k < 3; ++k)
        if (std::strcmp(argv[4], RoomSceneName(static_cast<RoomScene>(k))) == 0) room = k;
    if (argc == 5 && room < 0) {
        std::fprintf(stderr, "%s: scenes are still, panning and person\n", argv[0]);
        return 2;
    }
    const size_t row = static_cast<size_t>(width) * 3;
    std::vector<uint8_t> picture(static_cast<size_t>(vorma::codec::FrameBufferSize(width, height)));
    for (int f = 0; f < frames; ++f) {
        if (room < 0)
            MakeCameraFrame(width, height, f % 80, picture.data());
        else
            MakeRoomFrame(static_cast<RoomScene>(room), width, height, f, picture.data());
        // The frame buffer holds the bottom line first.
        for (int y = height - 1; y >= 0; --y)
            if (std::fwrite(picture.data() + row * y, 1, row, stdout) != row) return 1;
    }
    return 0;
}
