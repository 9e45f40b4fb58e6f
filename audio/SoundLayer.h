// The small interface between the recorder and player and the machine's sound devices,
// with one implementation over Qt Multimedia and a hand-driven one for tests.
// Devices report filled and finished buffers through their listener, always later from
// the owner's event loop (never from inside a call into the device), on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/AudioTypes.h"
#include "audio/SoundDeviceList.h"

namespace vorma::audio {

// Identifies a device of the platform's list; kDefaultSoundDevice is the default device.
inline constexpr int kDefaultSoundDevice = -1;

// One recording buffer, owned by the recorder and lent to the input device while queued.
struct RecordBuffer {
    PcmBlock data{};
    // Bytes the device filled in before handing the buffer back (320 for a full block).
    std::size_t recorded = 0;
};

// One block queued for playback; the output device owns it until it hands it back.
struct PlayBuffer {
    PcmBlock data{};
};

class SoundInput;
class SoundOutput;

class SoundInputListener {
  public:
    virtual ~SoundInputListener() = default;
    // A queued buffer comes back: filled while recording, or as it stood after Stop().
    // Returns 1 when the buffer was handled and queued again, otherwise 0.
    virtual int OnRecordedBlock(SoundInput* device, RecordBuffer* buffer) = 0;
    // The device stopped for good (it would not open, was removed, or the sound server
    // went away): it records nothing more. Buffers still queued stay with it.
    virtual void OnInputFailed(SoundInput* device) { (void)device; }
    // The server moved the device's stream to another device (the one asked for went
    // away); it records on.
    virtual void OnInputMoved(SoundInput* device) { (void)device; }
};

class SoundOutputListener {
  public:
    virtual ~SoundOutputListener() = default;
    // A written block has been played, or dropped by Reset(); the listener frees it.
    virtual void OnPlayedBlock(SoundOutput* device, std::unique_ptr<PlayBuffer> buffer) = 0;
    // A written block has begun to be played: its first samples are heard now. Devices
    // that cannot tell say nothing.
    virtual void OnPlayingBlock(SoundOutput* device, const PcmBlock& samples) {
        (void)device;
        (void)samples;
    }
    // The device stopped for good: it plays nothing more. Blocks still queued stay with it
    // until Reset() or its end.
    virtual void OnOutputFailed(SoundOutput* device) { (void)device; }
    // The server moved the device's stream to another device (the one asked for went
    // away); it plays on.
    virtual void OnOutputMoved(SoundOutput* device) { (void)device; }
};

// An open recording device for 8 kHz unsigned 8-bit mono. Closing is destruction; pending
// notices die with the device.
class SoundInput {
  public:
    virtual ~SoundInput() = default;
    // Lends an empty buffer; it is filled with the next recorded samples, in queue order.
    // Sound that finds no queued buffer is lost.
    virtual void AddBuffer(RecordBuffer* buffer) = 0;
    virtual void Start() = 0;
    // Stops recording and hands every queued buffer back, the partly filled one included.
    virtual void Stop() = 0;
};

// An open playback device for 8 kHz unsigned 8-bit mono. Closing is destruction; pending
// notices die with the device and blocks still queued are freed with it.
class SoundOutput {
  public:
    virtual ~SoundOutput() = default;
    // Queues a block behind those already written; plays at once when the queue was empty.
    virtual void Write(std::unique_ptr<PlayBuffer> buffer) = 0;
    // Silences the device at once and hands every queued block back.
    virtual void Reset() = 0;
};

class SoundLayer {
  public:
    virtual ~SoundLayer() = default;
    // The name of a device; false when there is no such device.
    virtual bool InputDeviceName(int device, std::string& name) const = 0;
    virtual bool OutputDeviceName(int device, std::string& name) const = 0;
    // Opens a device for 8 kHz unsigned 8-bit mono; empty when it is absent or busy. A
    // device may also be opened in the background: then a failure to open arrives later,
    // as OnInputFailed / OnOutputFailed.
    virtual std::unique_ptr<SoundInput> OpenInput(int device, SoundInputListener& listener) = 0;
    virtual std::unique_ptr<SoundOutput> OpenOutput(int device, SoundOutputListener& listener) = 0;
    // The devices with their stable ids, for layers that know them (empty otherwise).
    virtual SoundDeviceList Devices() const { return {}; }
    // Opens the device of a stable id; empty when the layer knows no such device.
    virtual std::unique_ptr<SoundInput> OpenInputById(const std::string& id,
                                                      SoundInputListener& listener) {
        (void)id;
        (void)listener;
        return nullptr;
    }
    virtual std::unique_ptr<SoundOutput> OpenOutputById(const std::string& id,
                                                        SoundOutputListener& listener) {
        (void)id;
        (void)listener;
        return nullptr;
    }
};

// The device of a choice of the settings: 0 is the default device, k >= 1 the k-th one.
int DeviceFromChoice(unsigned choice);

// Opens the device remembered by its stable id when the layer has it, else the device of
// the choice; fellBack tells that a remembered device was not there (an empty id
// remembers none).
std::unique_ptr<SoundInput> OpenChosenInput(SoundLayer& layer, const std::string& id,
                                            unsigned choice, SoundInputListener& listener,
                                            bool& fellBack);
std::unique_ptr<SoundOutput> OpenChosenOutput(SoundLayer& layer, const std::string& id,
                                              unsigned choice, SoundOutputListener& listener,
                                              bool& fellBack);

// The names listed in the options dialog for choices 0, 1, 2, ... until the first false.
// Choice 0 always has a name, a fallback one when the platform gives none. Names are
// UTF-8, cut to at most 31 characters.
bool GetInputDeviceName(const SoundLayer& layer, unsigned choice, std::string& name);
bool GetOutputDeviceName(const SoundLayer& layer, unsigned choice, std::string& name);

}  // namespace vorma::audio
