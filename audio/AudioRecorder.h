// Records the own sound during a call in 40 ms blocks, drops silent blocks when the gate
// is on, compresses the rest to GSM 06.10 and hands each block to the send path.
// One recorder per phone; everything runs on the main thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "audio/AudioTypes.h"
#include "audio/GsmEncoder.h"
#include "audio/SoundLayer.h"

namespace vorma::audio {

class AudioRecorder : public SoundInputListener {
  public:
    // Receives every compressed block with its length (65 for a full block).
    using BlockSink = std::function<void(const std::uint8_t* data, std::size_t length)>;

    // Seven queued 40 ms buffers: 280 ms of sound survive a busy main thread.
    static constexpr std::size_t kBufferCount = 7;

    AudioRecorder(SoundLayer& layer, BlockSink sink);
    ~AudioRecorder() override;
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    // inputDriver is the "AudioInputDriver" choice: 0 default device, k the k-th device.
    AudioStatus OpenRecorder(unsigned inputDriver);
    // gateEnabled is "AudioNoiseReduction", sensitivity the low byte of
    // "AudioNoiseSensitivity"; both hold until the next start.
    AudioStatus StartRecorder(std::uint8_t sensitivity, bool gateEnabled);
    AudioStatus StopRecorder();
    AudioStatus CloseRecorder();

    int OnRecordedBlock(SoundInput* device, RecordBuffer* buffer) override;

    bool IsOpen() const { return input_ != nullptr; }
    bool IsRunning() const { return running_; }
    bool GateEnabled() const { return gateEnabled_; }
    std::uint8_t Sensitivity() const { return sensitivity_; }
    bool Hangover() const { return hangover_; }

  private:
    SoundLayer& layer_;
    BlockSink sink_;
    std::unique_ptr<SoundInput> input_;
    std::unique_ptr<GsmEncoder> encoder_;
    std::unique_ptr<std::array<RecordBuffer, kBufferCount>> buffers_;
    GsmBlock compressed_{};
    // Changes with every open and close, so a notice can tell that its device went away.
    std::uint64_t deviceGeneration_ = 0;
    bool running_ = false;
    bool gateEnabled_ = false;
    std::uint8_t sensitivity_ = 0;
    bool hangover_ = false;
};

}  // namespace vorma::audio
