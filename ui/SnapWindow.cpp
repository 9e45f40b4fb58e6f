/*
 * Snaps a proposed rectangle to another one, each axis on its own. The eight signed edge distances
 * are taken first, four horizontal and then four vertical; the first one within its zone shifts
 * both edges of that axis, so the size stays. The state must be kept between moves of the same
 * pair, since it tells approaching from leaving.
 */
#include "ui/SnapWindow.h"

#include <cstdlib>

namespace vorma {
namespace {

constexpr std::int64_t kApproachZone = 10;
constexpr std::int64_t kHoldZone = 3;

std::int64_t Abs(std::int64_t v) {
    return v < 0 ? -v : v;
}

// The first distance of the four starting at `first` that is within its catch zone.
const std::int64_t* FirstCaught(const std::array<std::int64_t, 8>& d, const SnapState& state,
                                int first) {
    for (int i = first; i < first + 4; ++i) {
        // Coming nearer catches below 10, resting or leaving only below 3: a distance going from
        // 12 to 8 snaps, from 4 to 5 it does not.
        const std::int64_t zone = Abs(d[i]) < Abs(state.distances[i]) ? kApproachZone : kHoldZone;
        if (Abs(d[i]) < zone) return &d[i];
    }
    return nullptr;
}

}  // namespace

SnapRect ToSnapRect(const QRect& r) {
    // Computed from the width because QRect::right() is one less than the exclusive edge.
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

QRect ToQRect(const SnapRect& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void SnapWindow(const SnapRect& other, SnapRect& proposed, SnapState& state) {
    const SnapRect& o = other;
    SnapRect& p = proposed;
    // Wide arithmetic: a far-off rectangle must not wrap into a near one.
    const std::array<std::int64_t, 8> d{
        std::int64_t{p.left} - o.right, std::int64_t{p.right} - o.left,
        std::int64_t{p.left} - o.left,  std::int64_t{p.right} - o.right,
        std::int64_t{p.top} - o.bottom, std::int64_t{p.bottom} - o.top,
        std::int64_t{p.top} - o.top,    std::int64_t{p.bottom} - o.bottom};
    if (const std::int64_t* h = FirstCaught(d, state, 0)) {
        if (p.top <= o.bottom && p.bottom >= o.top) {
            p.left = static_cast<std::int32_t>(p.left - *h);
            p.right = static_cast<std::int32_t>(p.right - *h);
        }
    }
    if (const std::int64_t* v = FirstCaught(d, state, 4)) {
        // Tests p after the horizontal jump, so a window just put against a side edge can also
        // align vertically in the same move.
        if (p.left <= o.right && p.right >= o.left) {
            p.top = static_cast<std::int32_t>(p.top - *v);
            p.bottom = static_cast<std::int32_t>(p.bottom - *v);
        }
    }
    // These are the distances before this call's snap, so the next move is compared with the
    // proposal and not with the snapped place.
    for (int i = 0; i < 8; ++i) state.distances[i] = static_cast<std::int32_t>(d[i]);
}

}  // namespace vorma
