/*
 * Turns the traffic counters of a call into figures, and the figures into text and repaint
 * rectangles. Tick stores the rates by position number, and CellText and RefreshSnapshot read them
 * back by the same numbers through the cell table, so the numbering in Slot ties them together.
 * CellText formats one cell, while RefreshSnapshot compares fresh inputs with those stored last
 * time and reports the areas to redraw. The changing state lives in the CallStatistics and
 * StatisticsSnapshot objects.
 */
#include "app/stats/CallStatistics.h"

#include <cmath>

#include "net/TrafficCounters.h"

namespace vorma {
namespace {

constexpr int kOutgoing = 142, kIncoming = 332, kTotal = 422;

// Maps a position to its field: the quotient by nine picks the group, the remainder the field.
// Position 14 gives 13 / 9 = 1, the averages, and 13 % 9 = 4, videoSent. The order of both arrays
// is therefore the numbering itself. The result is null outside 1 to 27, so also for the frame
// rates at 28 and 29.
std::uint32_t* Slot(CallStatistics& s, int position) {
    if (position < 1 || position > 27) return nullptr;
    std::array<TrafficRates*, 3> groups{&s.current, &s.average, &s.peak};
    TrafficRates& g = *groups[static_cast<std::size_t>((position - 1) / 9)];
    std::array<std::uint32_t*, 9> fields{&g.audioReceived, &g.audioSent, &g.audioBoth,
                                         &g.videoReceived, &g.videoSent, &g.videoBoth,
                                         &g.allReceived,   &g.allSent,   &g.allBoth};
    return fields[static_cast<std::size_t>((position - 1) % 9)];
}

}  // namespace

// Bytes become bits per second by the factor 8 alone, with no division by time, so the figures
// hold only when calls come one second apart: 12,000 bytes give 96,000.
void CallStatistics::Tick(TrafficCounters& counters, std::uint32_t nowMs) {
    const TrafficByteCounts b = counters.TakeByteCounts();
    // Bits per second, in unsigned 32-bit arithmetic.
    const std::uint32_t rates[9] = {
        b.receivedAudio * 8u, b.sentAudio * 8u, (b.sentAudio + b.receivedAudio) * 8u,
        b.receivedVideo * 8u, b.sentVideo * 8u, (b.receivedVideo + b.sentVideo) * 8u,
        b.receivedTotal * 8u, b.sentTotal * 8u, (b.receivedTotal + b.sentTotal) * 8u,
    };
    // Positions 1, 10 and 19 begin the current, average and peak groups. After a first rate of
    // 96,000, a rate of 48,000 makes the average 72,000 and leaves the peak at 96,000. Each rate
    // is a multiple of 8, so none can equal kNoRate.
    for (int i = 0; i < 9; ++i) {
        SetRateAt(*this, 1 + i, rates[i]);
        const std::uint32_t mean = RateAt(*this, 10 + i);
        // An exponential mean with weight one half.
        SetRateAt(*this, 10 + i, mean == kNoRate ? rates[i] : (mean + rates[i]) >> 1);
        const std::uint32_t highest = RateAt(*this, 19 + i);
        // kNoRate is the largest 32-bit value, so without its own test no rate would exceed it and
        // the peak would never be set.
        if (highest == kNoRate || highest < rates[i]) SetRateAt(*this, 19 + i, rates[i]);
    }
    // Whole seconds only: 45 frames after 3,700 ms give 45 / 3 = 15. While the divisor is 0 the
    // frame rates keep what they had.
    const std::uint32_t elapsed = (nowMs - counters.callBeginTick.load()) / 1000u;
    if (elapsed != 0) {
        framesReceivedPerSecond =
            static_cast<float>(counters.framesReceived.load()) / static_cast<float>(elapsed);
        framesSentPerSecond =
            static_cast<float>(counters.framesSent.load()) / static_cast<float>(elapsed);
    }
}

std::uint32_t RateAt(const CallStatistics& stats, int position) {
    const std::uint32_t* v = Slot(const_cast<CallStatistics&>(stats), position);
    return v ? *v : CallStatistics::kNoRate;
}

void SetRateAt(CallStatistics& stats, int position, std::uint32_t value) {
    if (std::uint32_t* v = Slot(stats, position)) *v = value;
}

const std::vector<StatisticsCell>& StatisticsCellTable() {
    // Built on the first call; its order is also the order in which RefreshSnapshot lists changed
    // cells.
    static const std::vector<StatisticsCell> table = [] {
        using K = StatisticsCell::Kind;
        std::vector<StatisticsCell> t{{K::OwnSize, 0, kOutgoing, 23},
                                      {K::PartnerSize, 0, kIncoming, 23}};
        // Each traffic row: incoming, outgoing and total positions, top of the text.
        struct Row {
            int incoming, outgoing, total, y;
        };
        const Row rows[] = {{1, 2, 3, 53},     {4, 5, 6, 68},     {7, 8, 9, 88},
                            {10, 11, 12, 117}, {13, 14, 15, 132}, {16, 17, 18, 152},
                            {19, 20, 21, 181}, {22, 23, 24, 196}, {25, 26, 27, 216}};
        for (const Row& r : rows) {
            t.push_back({K::Rate, r.outgoing, kOutgoing, r.y});
            t.push_back({K::Rate, r.incoming, kIncoming, r.y});
            // The current video total sits one pixel lower than its row.
            t.push_back({K::Rate, r.total, kTotal, r.total == 6 ? r.y + 1 : r.y});
        }
        t.push_back({K::FrameRate, 29, kOutgoing, 241});
        t.push_back({K::FrameRate, 28, kIncoming, 241});
        return t;
    }();
    return table;
}

QRect SecurityLineRect() {
    // Below the frame rates, across the window.
    return QRect(8, 256, 463, 13);
}

QRect CellRect(const StatisticsCell& cell) {
    return QRect(cell.x - 47, cell.y, 94, 16);
}

QString FormatRate(std::uint32_t bitsPerSecond, bool established) {
    if (!established || bitsPerSecond == CallStatistics::kNoRate) return QStringLiteral("N/A");
    // Whole and first decimal digit of bits / 1024, both truncated, in integers.
    const std::uint32_t whole = bitsPerSecond / 1024;
    // The remainder is at most 1023, so the digit never passes 9: 1,536 bits give 1 and 512 * 10 /
    // 1024 = 5, shown as 1.5 kbps.
    const std::uint32_t tenth = (bitsPerSecond % 1024) * 10 / 1024;
    return QStringLiteral("%1.%2 kbps").arg(whole).arg(tenth);
}

QString FormatFrameRate(float framesPerSecond, bool established) {
    if (!established || framesPerSecond == CallStatistics::kNoFrameRate)
        return QStringLiteral("N/A");
    // Only non-negative finite rates have an unsigned reading.
    if (!std::isfinite(framesPerSecond) || framesPerSecond < 0.0f || framesPerSecond >= 4.0e9f)
        return QStringLiteral("N/A");
    const float whole = std::floor(framesPerSecond);
    // In single precision, like the value itself, so that 0.7 reads 0.7.
    const float tenth = (framesPerSecond - whole) * 10.0f;
    // Just below a whole number the product can round up to 10.0, as it does for 0.99999994; the
    // limit then keeps the fraction to one digit.
    const auto digit = std::min<std::uint32_t>(static_cast<std::uint32_t>(tenth), 9);
    return QStringLiteral("%1.%2 fps").arg(static_cast<std::uint32_t>(whole)).arg(digit);
}

QString FormatPictureSize(bool shown, std::uint32_t width, std::uint32_t height) {
    if (!shown) return QStringLiteral("N/A");
    return QStringLiteral("%1x%2").arg(width).arg(height);
}

QString CellText(const StatisticsCell& cell, const StatisticsInputs& in) {
    switch (cell.kind) {
        case StatisticsCell::Kind::OwnSize:
            return FormatPictureSize(in.cameraActive, in.selfWidth, in.selfHeight);
        case StatisticsCell::Kind::PartnerSize:
            return FormatPictureSize(in.partnerViewOpen, in.partnerWidth, in.partnerHeight);
        case StatisticsCell::Kind::Rate:
            return FormatRate(RateAt(in.stats, cell.position), in.established);
        case StatisticsCell::Kind::FrameRate:
            return FormatFrameRate(cell.position == 28 ? in.stats.framesReceivedPerSecond
                                                       : in.stats.framesSentPerSecond,
                                   in.established);
    }
    return {};
}

QString TargetRateLine(const StatisticsInputs& in) {
    return QStringLiteral("Target rate: %1").arg(FormatRate(in.stats.targetRate, in.established));
}

QString RoundTripLine(const StatisticsInputs& in) {
    if (!in.established || in.stats.roundTripMs == CallStatistics::kNoRate)
        return QStringLiteral("Round-trip time: N/A");
    return QStringLiteral("Round-trip time: %1 ms").arg(in.stats.roundTripMs);
}

// Begins below the security line, which ends at 256 + 13 = 269, and reaches the view's lower edge
// at 270 + 40 = 310.
QRect LinkLinesRect() {
    return QRect(0, 270, 479, 40);
}

// The link lines are compared as text: a target rate going from 102,400 to 102,450 repaints
// nothing, as both read 100.0 kbps. Rate cells are compared by value and repaint even when their
// text stays the same. A new snapshot holds zeros, which differ from kNoRate, so unset rates are
// reported at the first refresh.
std::vector<QRect> RefreshSnapshot(StatisticsSnapshot& snapshot, const StatisticsInputs& in) {
    std::vector<QRect> changed;
    const QString target = TargetRateLine(in), roundTrip = RoundTripLine(in);
    if (target != snapshot.targetRate || roundTrip != snapshot.roundTrip) {
        changed.push_back(LinkLinesRect());
        snapshot.targetRate = target;
        snapshot.roundTrip = roundTrip;
    }
    for (const StatisticsCell& cell : StatisticsCellTable()) {
        bool differs = false;
        switch (cell.kind) {
            case StatisticsCell::Kind::OwnSize:
                differs =
                    in.selfWidth != snapshot.selfWidth || in.selfHeight != snapshot.selfHeight;
                break;
            case StatisticsCell::Kind::PartnerSize:
                // Compared as the view always has: any announced picture repaints.
                differs = in.partnerWidth != snapshot.partnerWidth || in.partnerHeight != 0;
                break;
            case StatisticsCell::Kind::Rate:
                differs = RateAt(in.stats, cell.position) !=
                          snapshot.rates[static_cast<std::size_t>(cell.position - 1)];
                break;
            case StatisticsCell::Kind::FrameRate:
                differs = cell.position == 28
                              ? in.stats.framesReceivedPerSecond != snapshot.framesReceived
                              : in.stats.framesSentPerSecond != snapshot.framesSent;
                break;
        }
        if (differs) changed.push_back(CellRect(cell));
    }
    if (in.security != snapshot.security) changed.push_back(SecurityLineRect());
    // Stored only after the comparisons, which need the old values.
    snapshot.security = in.security;
    snapshot.selfWidth = in.selfWidth;
    snapshot.selfHeight = in.selfHeight;
    snapshot.partnerWidth = in.partnerWidth;
    snapshot.partnerHeight = in.partnerHeight;
    for (int p = 1; p <= 27; ++p)
        snapshot.rates[static_cast<std::size_t>(p - 1)] = RateAt(in.stats, p);
    snapshot.framesReceived = in.stats.framesReceivedPerSecond;
    snapshot.framesSent = in.stats.framesSentPerSecond;
    return changed;
}

}  // namespace vorma
