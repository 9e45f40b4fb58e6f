// Deterministic camera-like pictures for codec tests and benchmarks: a textured square
// moving a few pixels per frame over a still background with mild sensor noise.
#pragma once

#include <cstdint>

namespace vorma::codec::test {

// Fills a frame buffer of width x height (blue, green, red) with picture number frame.
// The motion runs back and forth, so a sequence can be replayed in a loop without a cut.
void MakeCameraFrame(int width, int height, int frame, uint8_t* bgr);

// Camera-like scenes of a room, drawn at any size with the same content (sizes are scaled
// from 640 x 480), with sensor noise in every picture: the room on a fixed camera, the camera
// panning slowly across it (motion in fractions of a sample), and a person in front of a
// fixed camera swaying, turning and blinking. Top line first, like MakeCameraFrame.
enum class RoomScene { Still, Panning, Person };
void MakeRoomFrame(RoomScene scene, int width, int height, int frame, uint8_t* bgr);
const char* RoomSceneName(RoomScene scene);

}  // namespace vorma::codec::test
