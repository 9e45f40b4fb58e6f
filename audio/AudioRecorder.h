// Records the own sound during a call in 40 ms blocks, drops silent blocks when the gate
// is on, compresses the rest to GSM 06.10 and hands each block to the send path.
// One recorder per phone; everything runs on the main thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "audio/AudioTypes.h"
#include "audio/EchoCanceller.h"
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
    // deviceId, when not empty, is the remembered device, taken in place of the choice
    // while the layer has it; otherwise the default device is opened and FellBack() tells.
    AudioStatus OpenRecorder(unsigned inputDriver, const std::string& deviceId = {});
    bool FellBack() const { return fellBack_; }
    // Called when the remembered device stops during a call and the default device takes
    // its place (FellBack() then holds); a failure of the default device itself goes to
    // the failure handler.
    void SetFallBackHandler(std::function<void()> onFallBack) {
        onFallBack_ = std::move(onFallBack);
    }
    // gateEnabled is "AudioNoiseReduction", sensitivity the low byte of
    // "AudioNoiseSensitivity"; both hold until the next start.
    AudioStatus StartRecorder(std::uint8_t sensitivity, bool gateEnabled);
    AudioStatus StopRecorder();
    AudioStatus CloseRecorder();

    int OnRecordedBlock(SoundInput* device, RecordBuffer* buffer) override;
    void OnInputFailed(SoundInput* device) override;
    void OnInputMoved(SoundInput* device) override;

    // Called once when the open device stops for good (it would not open in the
    // background, or the sound server went away); the recorder then sends nothing until
    // it is closed and opened again.
    void SetFailureHandler(std::function<void()> onFailure) { onFailure_ = std::move(onFailure); }
    bool DeviceFailed() const { return failed_; }
    // Cleans every recorded block before the silence gate looks at it (null: none). The
    // canceller must outlive the recorder's use of it.
    void SetEchoCanceller(EchoCanceller* canceller) { canceller_ = canceller; }

    bool IsOpen() const { return input_ != nullptr; }
    bool IsRunning() const { return running_; }
    bool GateEnabled() const { return gateEnabled_; }
    std::uint8_t Sensitivity() const { return sensitivity_; }
    bool Hangover() const { return hangover_; }

  private:
    SoundLayer& layer_;
    BlockSink sink_;
    std::function<void()> onFailure_;
    std::function<void()> onFallBack_;
    EchoCanceller* canceller_ = nullptr;
    std::unique_ptr<SoundInput> input_;
    // A device that failed and was replaced; freed at the close, never inside its notice.
    std::unique_ptr<SoundInput> retired_;
    // The remembered device is open (not a default one in its place).
    bool onChosen_ = false;
    std::unique_ptr<GsmEncoder> encoder_;
    std::unique_ptr<std::array<RecordBuffer, kBufferCount>> buffers_;
    GsmBlock compressed_{};
    // Changes with every open and close, so a notice can tell that its device went away.
    std::uint64_t deviceGeneration_ = 0;
    bool running_ = false;
    bool failed_ = false;
    bool fellBack_ = false;
    bool gateEnabled_ = false;
    std::uint8_t sensitivity_ = 0;
    bool hangover_ = false;
};

}  // namespace vorma::audio
