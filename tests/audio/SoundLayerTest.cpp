/*
 * Pins down how a user's device choice becomes a device and a name, and how samples and format
 * records are laid out. Choice 0 means the default device and choice n the listed device n - 1.
 * The device tests set up lists in the fake layer and ask for names; the AudioTypes tests need no
 * layer at all.
 */
#include <gtest/gtest.h>

#include <climits>

#include "audio/AudioTypes.h"
#include "audio/SoundLayer.h"
#include "tests/audio/FakeSoundLayer.h"

namespace vorma::audio {
namespace {

using testing::FakeSoundLayer;

TEST(SoundLayerTest, ChoiceZeroAlwaysHasAName) {
    FakeSoundLayer layer;
    std::string name;
    EXPECT_TRUE(GetInputDeviceName(layer, 0, name));
    EXPECT_EQ(name, "Fake Input");
    EXPECT_TRUE(GetOutputDeviceName(layer, 0, name));
    EXPECT_EQ(name, "Fake Output");

    layer.hasDefaultInput = false;
    layer.hasDefaultOutput = false;
    // The string still holds the fake device's name, so a call that left it alone would fail the
    // next check.
    EXPECT_TRUE(GetInputDeviceName(layer, 0, name));
    EXPECT_EQ(name, "Default Wave Input Mapper");
    EXPECT_TRUE(GetOutputDeviceName(layer, 0, name));
    EXPECT_EQ(name, "Default Wave Output Mapper");
    EXPECT_FALSE(GetInputDeviceName(layer, 1, name));
    EXPECT_FALSE(GetOutputDeviceName(layer, 1, name));
}

TEST(SoundLayerTest, ChoicesListTheDevicesInOrder) {
    FakeSoundLayer layer;
    layer.inputNames = {"Microphone", "Line In"};
    layer.outputNames = {"Speakers"};
    std::string name;
    EXPECT_TRUE(GetInputDeviceName(layer, 1, name));
    EXPECT_EQ(name, "Microphone");
    EXPECT_TRUE(GetInputDeviceName(layer, 2, name));
    EXPECT_EQ(name, "Line In");
    EXPECT_FALSE(GetInputDeviceName(layer, 3, name));
    EXPECT_TRUE(GetOutputDeviceName(layer, 1, name));
    EXPECT_EQ(name, "Speakers");
    EXPECT_FALSE(GetOutputDeviceName(layer, 2, name));
    // No choice wraps round to a listed device.
    EXPECT_FALSE(GetInputDeviceName(layer, UINT_MAX, name));
    EXPECT_EQ(DeviceFromChoice(0), kDefaultSoundDevice);
    EXPECT_EQ(DeviceFromChoice(1), 0);
    // Simply narrowing UINT_MAX - 1 to int would give a negative index; the result stays at the
    // top of the range, where no device is listed.
    EXPECT_EQ(DeviceFromChoice(UINT_MAX), INT_MAX);
}

TEST(SoundLayerTest, NamesAreCutAt31CharactersNotInsideOne) {
    FakeSoundLayer layer;
    // The second name has 32 characters in 34 bytes. Cut to 31 characters it keeps 32 bytes; a cut
    // at 31 bytes would split the first two-byte character.
    layer.inputNames = {std::string(40, 'a'), std::string(30, 'b') + "\xC3\xA9\xC3\xA9", "short"};
    std::string name;
    ASSERT_TRUE(GetInputDeviceName(layer, 1, name));
    EXPECT_EQ(name, std::string(31, 'a'));
    ASSERT_TRUE(GetInputDeviceName(layer, 2, name));
    EXPECT_EQ(name, std::string(30, 'b') + "\xC3\xA9");
    ASSERT_TRUE(GetInputDeviceName(layer, 3, name));
    EXPECT_EQ(name, "short");
}

TEST(AudioTypesTest, SampleMapping) {
    EXPECT_EQ(SampleToCoder(0), -32768);
    EXPECT_EQ(SampleToCoder(128), 0);
    EXPECT_EQ(SampleToCoder(255), 32512);
    // The counter is an int because a std::uint8_t could never reach 256 and the loop would not
    // end.
    for (int u = 0; u < 256; ++u) {
        EXPECT_EQ(SampleFromCoder(SampleToCoder(static_cast<std::uint8_t>(u))), u);
    }
    // Rounded to the nearest step, halves upwards, and clamped at both ends.
    EXPECT_EQ(SampleFromCoder(127), 128);
    // 128 is half a step of 256 and goes up to 129; -128 also goes up, to 128, not away from zero.
    EXPECT_EQ(SampleFromCoder(128), 129);
    EXPECT_EQ(SampleFromCoder(-128), 128);
    EXPECT_EQ(SampleFromCoder(-129), 127);
    EXPECT_EQ(SampleFromCoder(32767), 255);
    EXPECT_EQ(SampleFromCoder(-32768), 0);
}

TEST(AudioTypesTest, FormatRecords) {
    EXPECT_EQ(GsmFormat.formatTag, 0x0031);
    // 8000 samples a second in blocks of 320 make 25 blocks, and 25 times 65 bytes is 1625.
    EXPECT_EQ(GsmFormat.averageBytesPerSecond, 1625u);
    EXPECT_EQ(GsmFormat.blockAlign, kGsmBlockBytes);
    EXPECT_EQ(GsmFormat.samplesPerBlock, kPcmBlockBytes);
    EXPECT_EQ(PcmFormat.samplesPerSecond * PcmFormat.blockAlign, PcmFormat.averageBytesPerSecond);
    // Being constexpr, this also requires that the silent block can be built at compile time.
    constexpr PcmBlock silence = SilentPcmBlock();
    for (std::uint8_t s : silence) EXPECT_EQ(s, 128);
}

}  // namespace
}  // namespace vorma::audio
