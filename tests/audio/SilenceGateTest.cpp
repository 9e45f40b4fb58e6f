#include <gtest/gtest.h>

#include "audio/SilenceGate.h"
#include "tests/audio/AudioTestSignals.h"

namespace vorma::audio {
namespace {

using testing::Alternating;
using testing::Constant;

bool Voiced(const std::vector<std::uint8_t>& samples, std::uint8_t sensitivity) {
    return IsVoicedBlock(samples.data(), samples.size(), sensitivity);
}

TEST(SilenceGateTest, QuietBandEdgesAtEverySensitivity) {
    for (std::uint8_t s = 0; s <= kMaxGateSensitivity; ++s) {
        SCOPED_TRACE(static_cast<int>(s));
        const int level = GateLevelThreshold[s];
        // Each sample follows a 128, so the jump to it is large; only its level decides.
        EXPECT_TRUE(Voiced({128, static_cast<std::uint8_t>(126 - level)}, s));
        EXPECT_FALSE(Voiced({128, static_cast<std::uint8_t>(127 - level)}, s));
        EXPECT_FALSE(Voiced({128, static_cast<std::uint8_t>(128 + level)}, s));
        EXPECT_TRUE(Voiced({0, static_cast<std::uint8_t>(129 + level)}, s));
    }
}

TEST(SilenceGateTest, StepMustExceedTheThresholdInEitherDirection) {
    for (std::uint8_t s = 0; s <= kMaxGateSensitivity; ++s) {
        SCOPED_TRACE(static_cast<int>(s));
        const auto step = static_cast<std::uint8_t>(GateStepThreshold[s]);
        // Samples near 0 lie far outside the quiet band.
        EXPECT_FALSE(Voiced({0, step}, s));
        EXPECT_TRUE(Voiced({0, static_cast<std::uint8_t>(step + 1)}, s));
        EXPECT_FALSE(Voiced({step, 0}, s));
        EXPECT_TRUE(Voiced({static_cast<std::uint8_t>(step + 1), 0}, s));
    }
}

TEST(SilenceGateTest, DifferencesWrapAroundAsBytes) {
    for (std::uint8_t s = 0; s <= kMaxGateSensitivity; ++s) {
        SCOPED_TRACE(static_cast<int>(s));
        // A jump of exactly 128 reads as -128 both ways: no step.
        EXPECT_FALSE(Voiced(Alternating(0, 128), s));
        EXPECT_FALSE(Voiced(Alternating(128, 0), s));
        // 255 to 0 is a difference of 1 modulo 256.
        EXPECT_FALSE(Voiced(Alternating(255, 0), s));
        // One less than 128 is a real step, and 0 lies outside the band.
        EXPECT_TRUE(Voiced(Alternating(0, 127), s));
    }
}

TEST(SilenceGateTest, AlternationsAtEachSensitivity) {
    const bool expect120140[] = {true, true, true, false, false};
    for (std::uint8_t s = 0; s <= kMaxGateSensitivity; ++s) {
        SCOPED_TRACE(static_cast<int>(s));
        EXPECT_EQ(Voiced(Alternating(120, 140), s), expect120140[s]);
        EXPECT_TRUE(Voiced(Alternating(100, 160), s));
        EXPECT_FALSE(Voiced(Constant(128), s));
    }
}

TEST(SilenceGateTest, FewerThanTwoSamplesAreNeverSound) {
    const std::uint8_t loud[] = {0, 100};
    EXPECT_FALSE(IsVoicedBlock(loud, 0, 0));
    EXPECT_FALSE(IsVoicedBlock(loud, 1, 0));
    EXPECT_TRUE(IsVoicedBlock(loud, 2, 0));
}

}  // namespace
}  // namespace vorma::audio
