#include "audio/RingPlayer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vorma::audio {

namespace {

std::uint32_t Le32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

std::vector<std::uint8_t> WaveTo8kHz(const std::uint8_t* bytes, std::size_t size) {
    if (bytes == nullptr || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 ||
        std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return {};
    std::uint16_t channels = 0, bits = 0, format = 0;
    std::uint32_t rate = 0;
    const std::uint8_t* data = nullptr;
    std::size_t dataSize = 0;
    for (std::size_t at = 12; at + 8 <= size;) {
        const std::uint32_t length = Le32(bytes + at + 4);
        const std::uint8_t* body = bytes + at + 8;
        const std::size_t room = size - at - 8;
        if (std::memcmp(bytes + at, "fmt ", 4) == 0 && length >= 16 && room >= 16) {
            format = Le16(body);
            channels = Le16(body + 2);
            rate = Le32(body + 4);
            bits = Le16(body + 14);
        } else if (std::memcmp(bytes + at, "data", 4) == 0) {
            data = body;
            dataSize = std::min<std::size_t>(length, room);
            break;
        }
        if (length > room) break;
        at += 8 + length + (length & 1);
    }
    if (format != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) ||
        rate < 1000 || rate > 192000 || data == nullptr)
        return {};
    const std::size_t frameBytes = static_cast<std::size_t>(channels) * (bits / 8);
    const std::size_t frames = dataSize / frameBytes;
    // One sample of the file's frame as a level from -32768 to 32767, channels mixed.
    auto level = [&](std::size_t frame) {
        int sum = 0;
        for (int c = 0; c < channels; ++c) {
            const std::uint8_t* p = data + frame * frameBytes + c * (bits / 8);
            sum += bits == 8 ? (p[0] - 128) * 256 : static_cast<std::int16_t>(Le16(p));
        }
        return sum / channels;
    };
    std::vector<std::uint8_t> out;
    const std::uint64_t outCount = static_cast<std::uint64_t>(frames) * 8000 / rate;
    // A ring is a short sound: a minute is more than any.
    if (outCount > 60 * 8000) return {};
    out.reserve(static_cast<std::size_t>(outCount));
    for (std::uint64_t i = 0; i < outCount; ++i) {
        // Linear between the two nearest samples of the file.
        const std::uint64_t position = i * rate;  // in 1/8000 of a file sample
        const std::size_t a = static_cast<std::size_t>(position / 8000);
        const std::size_t b = std::min(a + 1, frames - 1);
        const auto t = static_cast<int>(position % 8000);
        const int mixed = (level(a) * (8000 - t) + level(b) * t) / 8000;
        out.push_back(SampleFromCoder(static_cast<std::int16_t>(mixed)));
    }
    return out;
}

RingPlayer::RingPlayer(std::vector<std::uint8_t> ring) : ring_(std::move(ring)) {}

RingPlayer::~RingPlayer() {
    Stop();
}

bool RingPlayer::Start(SoundLayer& layer, const std::string& deviceId, unsigned outputDriver) {
    Stop();
    if (ring_.empty()) return false;
    bool fellBack = false;
    output_ = OpenChosenOutput(layer, deviceId, outputDriver, *this, fellBack);
    if (!output_) return false;
    next_ = 0;
    outstanding_ = 0;
    Fill();
    return true;
}

void RingPlayer::Stop() {
    // Closing drops what is queued; its notices die with the device.
    output_.reset();
    retired_.reset();
    outstanding_ = 0;
}

void RingPlayer::Fill() {
    while (output_ && outstanding_ < kAheadBlocks) {
        auto block = std::make_unique<PlayBuffer>();
        for (std::uint8_t& sample : block->data) {
            sample = ring_[next_];
            next_ = (next_ + 1) % ring_.size();
        }
        output_->Write(std::move(block));
        ++outstanding_;
    }
}

void RingPlayer::OnPlayedBlock(SoundOutput* device, std::unique_ptr<PlayBuffer>) {
    if (device != output_.get()) return;
    --outstanding_;
    Fill();
}

void RingPlayer::OnOutputFailed(SoundOutput* device) {
    if (device == output_.get()) retired_ = std::move(output_);
}

}  // namespace vorma::audio
