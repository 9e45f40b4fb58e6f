// The figures of a call and where the statistics view shows them. Once a second during a
// call the traffic counters give 27 rates in bits per second (current, average and peak,
// of sound, video and all traffic, received, sent and both) and the two frame rates; the
// cell table, the number formats and the snapshot decide what the view draws.
#pragma once

#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace vorma {

struct TrafficCounters;

// Nine rates of one kind (current, average or peak), in this order.
struct TrafficRates {
    std::uint32_t audioReceived;
    std::uint32_t audioSent;
    std::uint32_t audioBoth;
    std::uint32_t videoReceived;
    std::uint32_t videoSent;
    std::uint32_t videoBoth;
    std::uint32_t allReceived;
    std::uint32_t allSent;
    std::uint32_t allBoth;
};

class CallStatistics {
  public:
    // "No value yet" of a rate and of a frame rate.
    static constexpr std::uint32_t kNoRate = 0xFFFFFFFFu;
    static constexpr float kNoFrameRate = -1.0f;

    // One second of the call: takes the bytes counted since the last tick as the current
    // rates, folds them into the averages and peaks, and divides the frames by the whole
    // seconds since the call began (`nowMs` on the counters' clock).
    void Tick(TrafficCounters& counters, std::uint32_t nowMs);

    TrafficRates current{kNoRate, kNoRate, kNoRate, kNoRate, kNoRate,
                         kNoRate, kNoRate, kNoRate, kNoRate};  // positions 1-9
    TrafficRates average = current;                            // positions 10-18
    TrafficRates peak = current;                               // positions 19-27
    float framesReceivedPerSecond = kNoFrameRate;              // position 28
    float framesSentPerSecond = kNoFrameRate;                  // position 29
    // Below the cells: the video sender's target rate (bits per second) and the measured
    // round-trip time (milliseconds); kNoRate while the sender has none.
    std::uint32_t targetRate = kNoRate;
    std::uint32_t roundTripMs = kNoRate;
};

// The rate at position 1 to 27; kNoRate outside that range.
std::uint32_t RateAt(const CallStatistics& stats, int position);
void SetRateAt(CallStatistics& stats, int position, std::uint32_t value);

// Everything the view reads at a refresh or a paint.
struct StatisticsInputs {
    CallStatistics stats;
    bool established = false;
    bool cameraActive = false;
    std::uint32_t selfWidth = 0, selfHeight = 0;
    bool partnerViewOpen = false;
    std::uint32_t partnerWidth = 0, partnerHeight = 0;
    // How the call travels ("encrypted, code ..." or "not encrypted"); empty outside a call.
    QString security;
};

// The values shown at the last refresh; all 0 at start, kept while the view is closed.
struct StatisticsSnapshot {
    std::uint32_t selfWidth = 0, selfHeight = 0;
    std::uint32_t partnerWidth = 0, partnerHeight = 0;
    std::array<std::uint32_t, 27> rates{};
    float framesReceived = 0, framesSent = 0;
    QString security;
    QString targetRate, roundTrip;
};

struct StatisticsCell {
    enum class Kind { OwnSize, PartnerSize, Rate, FrameRate };
    Kind kind;
    int position;  // CallStatistics position of a rate or frame rate
    int x;         // horizontal centre of the text
    int y;         // top of the text
};

// The 31 cells: two picture sizes, 27 rates, two frame rates.
const std::vector<StatisticsCell>& StatisticsCellTable();
// The rectangle a changed cell repaints: x - 47 to x + 47, y to y + 16.
QRect CellRect(const StatisticsCell& cell);

QString FormatRate(std::uint32_t bitsPerSecond, bool established);
QString FormatFrameRate(float framesPerSecond, bool established);
QString FormatPictureSize(bool shown, std::uint32_t width, std::uint32_t height);
QString CellText(const StatisticsCell& cell, const StatisticsInputs& in);

// The two lines below the cells, "Target rate: ..." and "Round-trip time: ...", and
// the band they are drawn in.
QString TargetRateLine(const StatisticsInputs& in);
QString RoundTripLine(const StatisticsInputs& in);
QRect LinkLinesRect();

// The rectangles of the cells whose values differ from `snapshot`; then stores the
// current values in it.
std::vector<QRect> RefreshSnapshot(StatisticsSnapshot& snapshot, const StatisticsInputs& in);

// Where the line on the call's encryption is drawn, below the cells.
QRect SecurityLineRect();

}  // namespace vorma
