// Window snapping while dragging: an edge of the dragged window jumps onto the facing or
// parallel edge of another window when it comes close, and lets go when pulled away.
#pragma once

#include <QRect>
#include <array>
#include <cstdint>

namespace vorma {

// A screen rectangle with exclusive right and bottom edges.
struct SnapRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const SnapRect&) const = default;
};

SnapRect ToSnapRect(const QRect& r);
QRect ToQRect(const SnapRect& r);

// The eight edge distances of one (moving window, other window) pair at its previous
// move, all 0 at start.
struct SnapState {
    std::array<std::int32_t, 8> distances{};
};

// Adjusts `proposed` in place against `other` and remembers the distances in `state`.
void SnapWindow(const SnapRect& other, SnapRect& proposed, SnapState& state);

}  // namespace vorma
