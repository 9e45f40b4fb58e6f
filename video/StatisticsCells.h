// What the statistics view shows where: the cell table, the number formats and the
// snapshot that decides which cells a refresh repaints.
#pragma once

#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "video/CallStatistics.h"

namespace vorma {

// Everything the view reads at a refresh or a paint.
struct StatisticsInputs {
    CallStatistics stats;
    bool established = false;
    bool cameraActive = false;
    std::uint32_t selfWidth = 0, selfHeight = 0;
    bool partnerViewOpen = false;
    std::uint32_t partnerWidth = 0, partnerHeight = 0;
};

// The values shown at the last refresh; all 0 at start, kept while the view is closed.
struct StatisticsSnapshot {
    std::uint32_t selfWidth = 0, selfHeight = 0;
    std::uint32_t partnerWidth = 0, partnerHeight = 0;
    std::array<std::uint32_t, 27> rates{};
    float framesReceived = 0, framesSent = 0;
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

// The rectangles of the cells whose values differ from `snapshot`; then stores the
// current values in it.
std::vector<QRect> RefreshSnapshot(StatisticsSnapshot& snapshot, const StatisticsInputs& in);

}  // namespace vorma
