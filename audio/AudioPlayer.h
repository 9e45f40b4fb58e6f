// Plays the partner's sound during a call: decompresses each received GSM 06.10 block and
// queues it on the output device, behind a delay of silent blocks whenever the queue had
// run empty. One player per phone; everything runs on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "audio/AudioTypes.h"
#include "audio/GsmDecoder.h"
#include "audio/SoundLayer.h"

namespace vorma::audio {

class AudioPlayer : public SoundOutputListener {
  public:
    // The delay dialog offers 0 to 25 blocks; a stored value beyond that is treated as 25.
    static constexpr unsigned kMaxDelayBlocks = 25;
    // A partner that sends faster than sound plays must not grow the queue without end:
    // beyond 30 s of queued sound a block is refused as if no memory were left.
    static constexpr int kMaxOutstanding = 750;

    explicit AudioPlayer(SoundLayer& layer);
    ~AudioPlayer() override;
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // outputDriver is the "AudioOutputDriver" choice: 0 default device, k the k-th device.
    // deviceId, when not empty, is the remembered device, taken in place of the choice
    // while the layer has it; otherwise the default device is opened and FellBack() tells.
    AudioStatus OpenPlayer(unsigned outputDriver, const std::string& deviceId = {});
    bool FellBack() const { return fellBack_; }
    // Called when the remembered device stops during a call and the default device takes
    // its place (FellBack() then holds); what was queued is lost, and the next block
    // builds the delay anew.
    void SetFallBackHandler(std::function<void()> onFallBack) {
        onFallBack_ = std::move(onFallBack);
    }
    AudioStatus StartPlayer();
    // Queues delayBlocks ("AudioDelayBlocks") silent blocks.
    AudioStatus PrefillPlayer(unsigned delayBlocks);
    // Decompresses the first 65 bytes of an AudioBlock payload and queues them.
    AudioStatus PlayBlock(const std::uint8_t* data, std::size_t length);
    // The whole handling of one received block: the delay first when nothing is
    // outstanding (the result of that is of no interest), then the block itself.
    // keepShort ("KeepDelayShort"): once more than the delay and kKeepShortSlackBlocks
    // are queued, silent and near-silent blocks are dropped (AudioOk, nothing queued)
    // until no more than the delay is queued again.
    AudioStatus PlayReceivedBlock(const std::uint8_t* data, std::size_t length,
                                  unsigned delayBlocks, bool keepShort = false);
    // 200 ms.
    static constexpr int kKeepShortSlackBlocks = 5;
    // Blocks dropped to keep the delay short since the player was opened.
    std::uint64_t DroppedBlocks() const { return dropped_; }
    AudioStatus StopPlayer();
    AudioStatus ClosePlayer();

    void OnPlayedBlock(SoundOutput* device, std::unique_ptr<PlayBuffer> buffer) override;
    void OnPlayingBlock(SoundOutput* device, const PcmBlock& samples) override;
    void OnOutputFailed(SoundOutput* device) override;
    void OnOutputMoved(SoundOutput* device) override;

    // Called once when the open device stops for good; the player then drops what is
    // queued, and every block until it is closed and opened again (AudioDeviceFailed).
    void SetFailureHandler(std::function<void()> onFailure) { onFailure_ = std::move(onFailure); }
    bool DeviceFailed() const { return failed_; }
    // Sees every block once it has been played, silence included (not those dropped by a
    // stop or a failure).
    using PlayedObserver = std::function<void(const PcmBlock& samples)>;
    void SetPlayedObserver(PlayedObserver observer) { played_ = std::move(observer); }
    // Sees every block as it begins to be heard, where the device tells: the far-end sound
    // an echo canceller needs, at the time it reaches the microphone.
    void SetPlayingObserver(PlayedObserver observer) { playing_ = std::move(observer); }

    bool IsOpen() const { return output_ != nullptr; }
    bool IsRunning() const { return running_; }
    // Blocks written to the device and not yet handed back.
    int Outstanding() const { return outstanding_; }

  private:
    AudioStatus Queue(const PcmBlock& samples);
    // The checks of PlayBlock and the block's samples; AudioOk when there are some.
    AudioStatus Decode(const std::uint8_t* data, std::size_t length, PcmBlock& samples);

    SoundLayer& layer_;
    std::function<void()> onFailure_;
    std::function<void()> onFallBack_;
    PlayedObserver played_;
    PlayedObserver playing_;
    std::unique_ptr<SoundOutput> output_;
    // A device that failed and was replaced; freed at the close, never inside its notice.
    std::unique_ptr<SoundOutput> retired_;
    // The remembered device is open (not a default one in its place).
    bool onChosen_ = false;
    std::unique_ptr<GsmDecoder> decoder_;
    bool running_ = false;
    bool failed_ = false;
    bool fellBack_ = false;
    bool trimming_ = false;
    std::uint64_t dropped_ = 0;
    int outstanding_ = 0;
};

}  // namespace vorma::audio
