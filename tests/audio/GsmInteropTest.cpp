// Our GSM 06.10 blocks against sox, an independent reader and writer of wave format
// 0x0031: what we write it must decode to exactly our samples, and what it writes we
// must decode to exactly its samples.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "audio/GsmDecoder.h"
#include "audio/GsmEncoder.h"
#include "tests/audio/AudioTestSignals.h"
#include "tests/audio/GsmWaveFile.h"

namespace vorma::audio {
namespace {

namespace fs = std::filesystem;

// Gives the program's exit code, 127 when it could not be started, or -1 when fork or the wait
// failed or a signal ended it. The arguments come by value because execvp wants pointers to
// writable text.
int RunProgram(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        // Leaves the child without running the test program's exit handlers or flushing its copied
        // output buffers a second time.
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::int16_t> ReadRaw16(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Low byte first. Going through uint8_t keeps a low byte of 0x80 or more from spreading
        // its sign over the high one: bytes 0x34 0xFF give 0xFF34, which is -204.
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                               (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
    }
    return samples;
}

void WriteRaw16(const fs::path& path, const std::vector<std::int16_t>& samples) {
    std::ofstream out(path, std::ios::binary);
    for (std::int16_t s : samples) {
        // Splitting the sample by hand fixes the byte order whatever the host's own is: -2 is
        // written as 0xFE 0xFF.
        const char bytes[2] = {static_cast<char>(s & 0xFF), static_cast<char>((s >> 8) & 0xFF)};
        out.write(bytes, 2);
    }
}

// One decoder runs through all blocks, since GSM 06.10 carries filter state from each frame to the
// next. An incomplete block at the end is ignored.
std::vector<std::int16_t> DecodeAll(const std::vector<std::uint8_t>& data) {
    GsmDecoder decoder;
    std::vector<std::int16_t> samples(data.size() / kGsmBlockBytes * kPcmBlockBytes);
    for (std::size_t b = 0; b < data.size() / kGsmBlockBytes; ++b) {
        EXPECT_TRUE(decoder.DecodeBlock(data.data() + b * kGsmBlockBytes,
                                        samples.data() + b * kPcmBlockBytes));
    }
    return samples;
}

// Speech-like test sound: a gliding tone with noise, loud enough to reach the clamps.
std::vector<std::int16_t> TestSound(std::size_t blocks) {
    // The fixed seed gives the same sound on every run.
    std::mt19937 random(31);
    std::normal_distribution<double> noise(0.0, 1500.0);
    std::vector<std::int16_t> samples(blocks * kPcmBlockBytes);
    double phase = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double frequency = 200.0 + 1800.0 * static_cast<double>(i) / samples.size();
        // Adding up the phase step by step lets the frequency glide without jumps in the wave.
        phase += 2.0 * M_PI * frequency / 8000.0;
        // The tone's amplitude switches every 800 samples (100 ms) between 9000 and 30000. At a
        // loud peak, noise above 2767 goes past the 16-bit range and is clamped.
        const double v = 30000.0 * std::sin(phase) * (0.3 + 0.7 * ((i / 800) % 2)) + noise(random);
        samples[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
    }
    return samples;
}

class GsmInteropTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* sox = std::getenv("VORMA_SOX");
        ASSERT_NE(sox, nullptr) << "VORMA_SOX names the sox program";
        sox_ = sox;
        char pattern[] = "/tmp/vorma-gsm.XXXXXX";
        // mkdtemp writes the final name into pattern, which is why that is an array and not a
        // literal.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after a failed assertion in SetUp, when there may be no
        // directory yet.
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    std::string sox_;
    fs::path dir_;
};

TEST_F(GsmInteropTest, SoxDecodesOurBlocksToOurSamples) {
    // Through the recorder's path: unsigned 8-bit samples, widened for the coder.
    const std::vector<std::int16_t> sound = TestSound(50);
    GsmEncoder encoder;
    std::vector<GsmBlock> blocks(50);
    std::vector<std::uint8_t> data;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        PcmBlock pcm;
        for (std::size_t i = 0; i < kPcmBlockBytes; ++i) {
            // Narrowing to 8 bits loses detail before the coding, which does not disturb the exact
            // comparison: both decoders start from the same coded blocks.
            pcm[i] = SampleFromCoder(sound[b * kPcmBlockBytes + i]);
        }
        ASSERT_EQ(encoder.EncodePcm(pcm.data(), pcm.size(), blocks[b]), kGsmBlockBytes);
        data.insert(data.end(), blocks[b].begin(), blocks[b].end());
    }
    const fs::path wave = dir_ / "ours.wav";
    const fs::path raw = dir_ / "sox.raw";
    ASSERT_TRUE(testing::WriteGsmWave(wave, blocks));
    ASSERT_EQ(RunProgram({sox_, "-q", wave, "-t", "raw", "-e", "signed-integer", "-b", "16", raw}),
              0);

    const std::vector<std::int16_t> theirs = ReadRaw16(raw);
    const std::vector<std::int16_t> ours = DecodeAll(data);
    // Sox must neither pad nor drop samples: 50 blocks of 320 make 16000.
    ASSERT_EQ(theirs.size(), 50 * kPcmBlockBytes);
    EXPECT_EQ(theirs, ours);

    // And the sound survived: the coded signal follows the original closely.
    double error = 0, signal = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        signal += double(sound[i]) * sound[i];
        error += (double(sound[i]) - ours[i]) * (double(sound[i]) - ours[i]);
    }
    // 5 dB means that the signal holds over three times the energy of the error. Samples are
    // compared at equal positions, so a shift in time would count as error too.
    EXPECT_GT(10 * std::log10(signal / error), 5.0);
}

TEST_F(GsmInteropTest, WeDecodeWhatSoxEncodes) {
    const std::vector<std::int16_t> sound = TestSound(40);
    const fs::path input = dir_ / "input.raw";
    const fs::path wave = dir_ / "sox.wav";
    const fs::path raw = dir_ / "sox.raw";
    WriteRaw16(input, sound);
    // Raw files have no header, so rate, sample type and channel count must be given ahead of the
    // input name.
    ASSERT_EQ(RunProgram({sox_, "-q", "-t", "raw", "-r", "8000", "-e", "signed-integer", "-b", "16",
                          "-c", "1", input, "-e", "gsm-full-rate", wave}),
              0);
    // Sox decodes its own file as well, which gives the reference for our decoder.
    ASSERT_EQ(RunProgram({sox_, "-q", wave, "-t", "raw", "-e", "signed-integer", "-b", "16", raw}),
              0);

    const auto contents = testing::ReadWave(wave);
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(contents->format.formatTag, GsmFormat.formatTag);
    EXPECT_EQ(contents->format.blockAlign, GsmFormat.blockAlign);
    EXPECT_EQ(contents->format.samplesPerBlock, GsmFormat.samplesPerBlock);
    // Must hold before the loop below, which reads 40 blocks from data without a further check.
    ASSERT_EQ(contents->data.size(), 40 * kGsmBlockBytes);
    EXPECT_EQ(DecodeAll(contents->data), ReadRaw16(raw));

    // Played through the unsigned 8-bit path, the blocks give the same sound.
    GsmDecoder decoder;
    PcmBlock pcm;
    const std::vector<std::int16_t> theirs = ReadRaw16(raw);
    for (std::size_t b = 0; b < 40; ++b) {
        // This decoder starts fresh, as the one in DecodeAll did, so its state keeps in step with
        // the reference from the first block on.
        ASSERT_TRUE(decoder.DecodePcm(contents->data.data() + b * kGsmBlockBytes, pcm));
        for (std::size_t i = 0; i < kPcmBlockBytes; ++i) {
            // The reference is narrowed in the same way, so the match is exact. ASSERT stops at
            // the first difference instead of reporting up to 12800.
            ASSERT_EQ(pcm[i], SampleFromCoder(theirs[b * kPcmBlockBytes + i]));
        }
    }
}

}  // namespace
}  // namespace vorma::audio
