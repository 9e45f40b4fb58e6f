// A sound layer for tests, driven by hand: the test decides which devices exist and which
// open, records blocks into the queued buffers, plays queued blocks and delivers the
// notices (which, as with real devices, never arrive inside a call into the device).
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/SoundLayer.h"

namespace vorma::audio::testing {

class FakeSoundLayer;

class FakeSoundInput : public SoundInput {
  public:
    FakeSoundInput(FakeSoundLayer& layer, int device, SoundInputListener& listener);
    ~FakeSoundInput() override;

    void AddBuffer(RecordBuffer* buffer) override;
    void Start() override { started_ = true; }
    void Stop() override;

    // Fills the oldest queued buffer with count samples and hands it back; false when no
    // buffer is queued (the sound is lost) or the device is not started.
    bool Record(const std::uint8_t* samples, std::size_t count);
    bool Record(const std::vector<std::uint8_t>& samples) {
        return Record(samples.data(), samples.size());
    }
    // Calls the listener for every buffer handed back so far, in order.
    void DeliverNotices();
    // The device stops for good, as when it is unplugged: tells the listener.
    void Fail() { listener_.OnInputFailed(this); }

    int device() const { return device_; }
    bool started() const { return started_; }
    std::size_t queuedBuffers() const { return queue_.size(); }
    std::size_t pendingNotices() const { return notices_.size(); }
    // Results the listener returned, one per delivered notice.
    const std::vector<int>& results() const { return results_; }

  private:
    FakeSoundLayer& layer_;
    int device_;
    SoundInputListener& listener_;
    std::deque<RecordBuffer*> queue_;
    std::deque<RecordBuffer*> notices_;
    std::vector<int> results_;
    bool started_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class FakeSoundOutput : public SoundOutput {
  public:
    FakeSoundOutput(FakeSoundLayer& layer, int device, SoundOutputListener& listener);
    ~FakeSoundOutput() override;

    void Write(std::unique_ptr<PlayBuffer> buffer) override;
    void Reset() override;

    // Plays up to count queued blocks: each goes to played() and is handed back.
    std::size_t Play(std::size_t count);
    // Calls the listener for every block handed back so far, in order: begun, then played.
    void DeliverNotices();
    // The device stops for good, as when it is unplugged: tells the listener.
    void Fail() { listener_.OnOutputFailed(this); }

    int device() const { return device_; }
    std::size_t queuedBlocks() const { return queue_.size(); }
    std::size_t pendingNotices() const { return notices_.size(); }
    std::size_t resets() const { return resets_; }
    // Every block written, in order, and every block played (not dropped by a reset).
    const std::vector<PcmBlock>& written() const { return written_; }
    const std::vector<PcmBlock>& played() const { return played_; }

  private:
    FakeSoundLayer& layer_;
    int device_;
    SoundOutputListener& listener_;
    std::deque<std::unique_ptr<PlayBuffer>> queue_;
    std::deque<std::unique_ptr<PlayBuffer>> notices_;
    std::vector<PcmBlock> written_;
    std::vector<PcmBlock> played_;
    std::size_t resets_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class FakeSoundLayer : public SoundLayer {
  public:
    // Device names of the platform's lists; the default device has its own name, or none.
    std::vector<std::string> inputNames;
    std::vector<std::string> outputNames;
    // Stable ids of the listed devices, in the same order; when empty the layer knows none.
    std::vector<std::string> inputIds;
    std::vector<std::string> outputIds;
    std::string defaultInputName = "Fake Input";
    std::string defaultOutputName = "Fake Output";
    bool hasDefaultInput = true;
    bool hasDefaultOutput = true;
    // A busy device: opening it fails although it is listed.
    bool inputBusy = false;
    bool outputBusy = false;

    bool InputDeviceName(int device, std::string& name) const override;
    bool OutputDeviceName(int device, std::string& name) const override;
    std::unique_ptr<SoundInput> OpenInput(int device, SoundInputListener& listener) override;
    std::unique_ptr<SoundOutput> OpenOutput(int device, SoundOutputListener& listener) override;
    SoundDeviceList Devices() const override;
    std::unique_ptr<SoundInput> OpenInputById(const std::string& id,
                                              SoundInputListener& listener) override;
    std::unique_ptr<SoundOutput> OpenOutputById(const std::string& id,
                                                SoundOutputListener& listener) override;

    // The devices open now (at most one of each in these tests), or null.
    FakeSoundInput* input() const { return input_; }
    FakeSoundOutput* output() const { return output_; }
    int inputOpens = 0;
    int outputOpens = 0;

  private:
    friend class FakeSoundInput;
    friend class FakeSoundOutput;
    FakeSoundInput* input_ = nullptr;
    FakeSoundOutput* output_ = nullptr;
};

}  // namespace vorma::audio::testing
