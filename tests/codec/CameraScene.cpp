#include "tests/codec/CameraScene.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vorma::codec::test {

void MakeCameraFrame(int width, int height, int frame, uint8_t* bgr) {
    uint32_t noise = 0x9E3779B9u * static_cast<uint32_t>(frame + 1);
    const int side = std::min(width, height) / 2;
    const int phase = frame % 40 < 20 ? frame % 40 : 40 - frame % 40;  // 0 ... 20 ... 0
    // As phase runs from 0 to 20, the square moves from 30 pixels left of centre to 30 right, and
    // from 10 above to 10 below. The path repeats every 40 frames, but the noise does not.
    const int ox = (width - side) / 2 + 3 * phase - 30;
    const int oy = (height - side) / 2 + phase - 10;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            // Mild sensor noise: one sample in four is off by one.
            const uint32_t bits = (noise >> 16) & 7;
            const int n = bits == 0 ? -1 : (bits == 1 ? 1 : 0);
            int b = 60 + (x * 90) / width + n, g = 90 + (y * 80) / height + n, r = 120 + n;
            const int tx = x - ox, ty = y - oy;
            if (tx >= 0 && ty >= 0 && tx < side && ty < side) {
                const int t = ((tx / 6 + ty / 6) & 1) * 70 + ((tx * ty) & 31);
                b = 40 + t;
                g = 150 - t / 2;
                r = 200 - t;
            }
            uint8_t* p = bgr + 3 * (static_cast<size_t>(y) * width + x);
            p[0] = static_cast<uint8_t>(std::clamp(b, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(g, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(r, 0, 255));
        }
}

namespace {

uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^
                 seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    return h ^ (h >> 15);
}

// Smooth value noise in 0 ... 1 with features about `cell` units wide.
double ValueNoise(double x, double y, double cell, uint32_t seed) {
    const double fx = x / cell, fy = y / cell;
    const double ix = std::floor(fx), iy = std::floor(fy);
    const double tx = fx - ix, ty = fy - iy;
    const auto at = [&](int dx, int dy) {
        return (Hash(static_cast<int32_t>(ix) + dx, static_cast<int32_t>(iy) + dy, seed) & 0xFFFF) /
               65535.0;
    };
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const double top = at(0, 0) + (at(1, 0) - at(0, 0)) * sx;
    const double bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * sx;
    return top + (bottom - top) * sy;
}

struct Rgb {
    double r, g, b;
};

// The room in units of a 640 x 480 picture; the world runs on beyond it for the pan.
Rgb Room(double x, double y) {
    // Wall: warm plaster with a faint texture, a floor below y = 380.
    const double grain = ValueNoise(x, y, 3, 1) * 10 + ValueNoise(x, y, 23, 2) * 14;
    Rgb c{178 + grain - y * 0.05, 160 + grain - y * 0.06, 132 + grain * 0.8 - y * 0.05};
    if (y > 380) {
        const double plank = std::fmod(std::fabs(x + 0.15 * y), 64.0) < 2 ? -40 : 0;
        const double wood = ValueNoise(x * 0.3, y * 3, 5, 3) * 30;
        c = {120 + wood + plank, 82 + wood * 0.7 + plank, 52 + wood * 0.4 + plank};
    }
    // A window with a bright view, its frame and mullion.
    const double wx = std::fmod(x + 4000.0, 900.0);
    if (wx > 420 && wx < 600 && y > 60 && y < 250) {
        const bool frame = wx < 430 || wx > 590 || y < 70 || y > 240 || std::fabs(wx - 510) < 4;
        const double sky = ValueNoise(x, y, 40, 4) * 25;
        c = frame ? Rgb{235, 232, 225} : Rgb{150 + sky, 190 + sky, 235};
    }
    // A bookshelf: rows of book backs in varied colours.
    const double bx = std::fmod(x + 4000.0, 900.0);
    if (bx > 40 && bx < 300 && y > 120 && y < 370) {
        const double shelf = std::fmod(y - 120, 62.0);
        if (shelf < 6) {
            c = {95, 62, 40};
        } else {
            const int32_t book = static_cast<int32_t>(std::floor((x + 4000.0) / 14.0));
            const uint32_t h = Hash(book, static_cast<int32_t>((y - 120) / 62), 5);
            const double top = 6 + (h >> 24) % 20;
            if (shelf < top) {
                c = {70, 48, 32};
            } else {
                c = {60.0 + (h & 0x7F), 50.0 + ((h >> 8) & 0x7F), 40.0 + ((h >> 16) & 0x7F)};
                if (std::fmod(x + 4000.0, 14.0) < 1.2) c = {c.r * 0.6, c.g * 0.6, c.b * 0.6};
            }
        }
    }
    return c;
}

// Where the person is in one picture.
struct Pose {
    int frame;
    double cx, cy, turn, open;
    explicit Pose(int f)
        : frame(f),
          cx(330 + 38 * std::sin(f * 0.11) + 9 * std::sin(f * 0.37)),
          cy(190 + 6 * std::sin(f * 0.23)),
          turn(0.25 * std::sin(f * 0.07)),
          open(0.04 + 0.04 * std::fabs(std::sin(f * 0.6))) {}
};

// The person's colour at (x, y), or false where the room shows.
bool Person(double x, double y, const Pose& pose, Rgb& c) {
    const double cx = pose.cx, cy = pose.cy, turn = pose.turn;
    // Torso: a striped jumper below the head.
    const double tx = x - cx, ty = y - (cy + 170);
    if (ty > -60 && std::fabs(tx) < 150 - 0.2 * std::max(0.0, -ty) && y < 480) {
        const double stripe = std::fmod(std::fabs(ty + 0.3 * tx + 400), 36.0) < 12 ? 45 : 0;
        const double knit = ValueNoise(x - cx, y - cy, 2.5, 6) * 18;
        c = {40 + stripe + knit, 70 + stripe * 0.5 + knit, 120 + knit};
        return true;
    }
    // Head: a shaded ellipse with hair, eyes that blink and a mouth that moves.
    const double hx = (x - cx) / 62, hy = (y - cy) / 80;
    const double r2 = hx * hx + hy * hy;
    if (r2 > 1) return false;
    const double shade = 1 - 0.25 * (hx - turn) * (hx - turn) - 0.1 * hy;
    c = {222 * shade, 178 * shade, 150 * shade};
    if (hy < -0.55 + 0.1 * std::sin(hx * 9)) c = {60, 40, 28};
    const bool blink = pose.frame % 37 < 3;
    for (double ex : {-0.38, 0.38}) {
        const double dx = hx - ex - turn, dy = (hy + 0.12) * (blink ? 6 : 2.2);
        if (dx * dx * 9 + dy * dy * 9 < 0.5) c = {40, 35, 30};
    }
    const double mx = hx - turn * 0.8, my = hy - 0.45;
    if (mx * mx / 0.09 + my * my / (pose.open * pose.open) < 1) c = {120, 40, 45};
    return true;
}

}  // namespace

const char* RoomSceneName(RoomScene scene) {
    switch (scene) {
        case RoomScene::Still:
            return "still";
        case RoomScene::Panning:
            return "panning";
        case RoomScene::Person:
            return "person";
    }
    return "";
}

void MakeRoomFrame(RoomScene scene, int width, int height, int frame, uint8_t* bgr) {
    const double scale = 640.0 / width, vscale = 480.0 / height;
    // The pan moves 1.7 and 0.35 units a picture, back and forth over 120 pictures.
    const int leg = frame % 240 < 120 ? frame % 240 : 240 - frame % 240;
    const double panX = scene == RoomScene::Panning ? 1.7 * leg : 0;
    const double panY = scene == RoomScene::Panning ? 0.35 * leg : 0;
    const Pose pose(frame);
    uint32_t noise = 0x2545F491u * static_cast<uint32_t>(frame + 7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Each sample the mean of a 2 x 2 grid of points, as a lens and sensor blur.
            Rgb sum{0, 0, 0};
            for (int s = 0; s < 4; ++s) {
                const double wx = (x + 0.25 + 0.5 * (s & 1)) * scale + panX;
                const double wy = (y + 0.25 + 0.5 * (s >> 1)) * vscale + panY;
                Rgb c;
                if (scene != RoomScene::Person || !Person(wx, wy, pose, c)) c = Room(wx, wy);
                sum.r += c.r, sum.g += c.g, sum.b += c.b;
            }
            // Sensor noise of about one and a half levels, the same in each channel's spread.
            int n[3];
            for (int& v : n) {
                noise = noise * 1664525u + 1013904223u;
                v = static_cast<int>((noise >> 24) % 5) - 2;
                v = (v * 3) / 4 + ((noise >> 20) & 1) - ((noise >> 21) & 1);
            }
            uint8_t* p = bgr + 3 * (static_cast<size_t>(y) * width + x);
            p[0] =
                static_cast<uint8_t>(std::clamp(static_cast<int>(sum.b / 4 + 0.5) + n[0], 0, 255));
            p[1] =
                static_cast<uint8_t>(std::clamp(static_cast<int>(sum.g / 4 + 0.5) + n[1], 0, 255));
            p[2] =
                static_cast<uint8_t>(std::clamp(static_cast<int>(sum.r / 4 + 0.5) + n[2], 0, 255));
        }
}

}  // namespace vorma::codec::test
