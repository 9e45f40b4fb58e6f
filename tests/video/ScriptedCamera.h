// The control side of the scripted camera driver (libvorma_scripted_camera.so, loaded
// with LD_PRELOAD beneath libv4l2). A scripted device node is a regular file named
// video<N> whose first line is "#scripted-camera"; the driver answers the system calls of
// whoever opens it. Lines after the first, one setting each (later lines win):
//
//   card <text>                   driver card name      bus <text>   bus info
//   mplane                        multi-planar only (as many ARM and some USB cameras)
//   format <YUYV|MJPG|NV12|RGB3> <W>x<H> ...   a pixel format and its discrete sizes
//   fps <n> ...                   the frame rates offered; the first is the start rate
//   padding <bytes>               bytes past each line of uncompressed formats
//   buffers <n>                   at most this many buffers are granted
//   streamon-delay-ms <ms>        STREAMON takes this long
//   open-delay-ms <ms>            opening takes this long
//   eio <after> <count>           after <after> pictures, <count> dequeues fail with EIO
//   epipe <after> <count>         the same with EPIPE
//   error-every <n>               every n-th buffer comes flagged V4L2_BUF_FLAG_ERROR
//   truncate-every <n>            every n-th JPEG picture loses its second half
//   menu-maximum <n>              a menu control "Scene" whose maximum is n (3 entries exist)
//   alternate-fields              a request for any field order gets half-height fields
//   detail                        JPEG pictures carry texture and noise, as a camera's do
//                                 (not flat: for measuring only)
//
// Pictures are flat: picture k of a stream has luma 40 + (k % 8) * 24 and no colour, so
// a reader can tell pictures apart and check the conversion.
#pragma once

#include <dlfcn.h>

#include <cstdint>

extern "C" {

struct ScriptedCameraStats {
    int opens;                  // open file descriptors now
    int maps;                   // mappings of its buffers now
    int streamOns;              // STREAMON calls that succeeded
    int pictures;               // pictures handed out (dequeued)
    int errorFlagged;           // of which flagged as errors
    int framesPerSecond;        // the rate set now
    std::uint32_t field;        // the field order of the last format set
    std::uint32_t pixelFormat;  // the device format of the last format set
    int width, height;
    int menuQueries;  // VIDIOC_QUERYMENU calls so far
};

// Nonzero when `path` names a scripted device that was opened at least once.
int scripted_camera_stats(const char* path, ScriptedCameraStats* out);
// The device is pulled out: its node is removed and every open descriptor answers ENODEV.
void scripted_camera_unplug(const char* path);
// Adds script lines to a device that is open now ("eio 0 5" for a burst from now on).
void scripted_camera_inject(const char* path, const char* lines);
}

namespace vorma::test {

// The luma of picture k of a scripted stream.
inline int ScriptedLuma(int k) {
    return 40 + (k % 8) * 24;
}

// The driver's control functions, found at run time: tests do not link the driver, it
// comes with LD_PRELOAD. Null pointers when it is not loaded.
struct ScriptedCameraControl {
    decltype(&scripted_camera_stats) stats = reinterpret_cast<decltype(&scripted_camera_stats)>(
        dlsym(RTLD_DEFAULT, "scripted_camera_stats"));
    decltype(&scripted_camera_unplug) unplug = reinterpret_cast<decltype(&scripted_camera_unplug)>(
        dlsym(RTLD_DEFAULT, "scripted_camera_unplug"));
    decltype(&scripted_camera_inject) inject = reinterpret_cast<decltype(&scripted_camera_inject)>(
        dlsym(RTLD_DEFAULT, "scripted_camera_inject"));
    bool Loaded() const { return stats && unplug && inject; }
};

}  // namespace vorma::test
