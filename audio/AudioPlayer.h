// Plays the partner's sound during a call: decompresses each received GSM 06.10 block and
// queues it on the output device, behind a delay of silent blocks whenever the queue had
// run empty. One player per phone; everything runs on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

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
    AudioStatus OpenPlayer(unsigned outputDriver);
    AudioStatus StartPlayer();
    // Queues delayBlocks ("AudioDelayBlocks") silent blocks.
    AudioStatus PrefillPlayer(unsigned delayBlocks);
    // Decompresses the first 65 bytes of an AudioBlock payload and queues them.
    AudioStatus PlayBlock(const std::uint8_t* data, std::size_t length);
    // The whole handling of one received block: the delay first when nothing is
    // outstanding (the result of that is of no interest), then the block itself.
    AudioStatus PlayReceivedBlock(const std::uint8_t* data, std::size_t length,
                                  unsigned delayBlocks);
    AudioStatus StopPlayer();
    AudioStatus ClosePlayer();

    void OnPlayedBlock(SoundOutput* device, std::unique_ptr<PlayBuffer> buffer) override;

    bool IsOpen() const { return output_ != nullptr; }
    bool IsRunning() const { return running_; }
    // Blocks written to the device and not yet handed back.
    int Outstanding() const { return outstanding_; }

  private:
    AudioStatus Queue(const PcmBlock& samples);

    SoundLayer& layer_;
    std::unique_ptr<SoundOutput> output_;
    std::unique_ptr<GsmDecoder> decoder_;
    bool running_ = false;
    int outstanding_ = 0;
};

}  // namespace vorma::audio
