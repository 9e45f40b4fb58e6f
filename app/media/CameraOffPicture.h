// The picture a phone sends while its user has turned the camera off: a plain dark
// field with a crossed-out camera, in the capture buffer's layout (blue-green-red, rows
// padded to 4 bytes, bottom line first), so that every peer shows it like any picture.
#pragma once

#include <cstdint>
#include <vector>

namespace vorma {

std::vector<std::uint8_t> CameraOffPicture(int width, int height);

}  // namespace vorma
