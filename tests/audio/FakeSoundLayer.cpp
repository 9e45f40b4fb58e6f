/*
 * Moves buffers by hand through two queues per device: queue_ holds what the device still has,
 * notices_ what it has finished with. Record, Play, Stop and Reset only shift buffers from the
 * first to the second, and the listener hears of them when the test calls DeliverNotices. Each
 * device enters itself in the layer when built and takes itself out when destroyed, so the layer
 * must outlive its devices. Opening by id is turned into opening by list index, so both ways meet
 * the same checks.
 */
#include "tests/audio/FakeSoundLayer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vorma::audio::testing {

namespace {
// Serves inputs and outputs alike. With two names, devices 0 and 1 are found and 2 is refused; on
// failure name is left as it was.
bool ListedName(int device, const std::vector<std::string>& names, bool hasDefault,
                const std::string& defaultName, std::string& name) {
    if (device == kDefaultSoundDevice) {
        if (!hasDefault) return false;
        name = defaultName;
        return true;
    }
    if (device < 0 || static_cast<std::size_t>(device) >= names.size()) return false;
    name = names[static_cast<std::size_t>(device)];
    return true;
}
}  // namespace

FakeSoundInput::FakeSoundInput(FakeSoundLayer& layer, int device, SoundInputListener& listener)
    : layer_(layer), device_(device), listener_(listener) {
    layer_.input_ = this;
}

FakeSoundInput::~FakeSoundInput() {
    *alive_ = false;
    // A device opened later may already have taken this place, and its entry must stay.
    if (layer_.input_ == this) layer_.input_ = nullptr;
}

void FakeSoundInput::AddBuffer(RecordBuffer* buffer) {
    // Clears the count of an earlier use, so a buffer that Stop hands back unfilled reads as
    // empty.
    buffer->recorded = 0;
    queue_.push_back(buffer);
}

// Unfilled buffers join notices_ behind the recorded ones still waiting there, so the listener
// gets them in the order they were queued.
void FakeSoundInput::Stop() {
    started_ = false;
    while (!queue_.empty()) {
        notices_.push_back(queue_.front());
        queue_.pop_front();
    }
}

bool FakeSoundInput::Record(const std::uint8_t* samples, std::size_t count) {
    if (!started_ || queue_.empty()) return false;
    RecordBuffer* buffer = queue_.front();
    queue_.pop_front();
    // Samples beyond the buffer's size are lost, not carried into the next buffer. A count of 0
    // still uses up a buffer.
    count = std::min(count, buffer->data.size());
    if (count > 0) std::memcpy(buffer->data.data(), samples, count);
    buffer->recorded = count;
    notices_.push_back(buffer);
    return true;
}

void FakeSoundInput::DeliverNotices() {
    // Notices the listener causes while handling these wait for the next delivery.
    std::deque<RecordBuffer*> now = std::exchange(notices_, {});
    // The listener may close the device from inside a notice.
    const std::shared_ptr<bool> alive = alive_;
    for (RecordBuffer* buffer : now) {
        const int result = listener_.OnRecordedBlock(this, buffer);
        // The local copy of the flag outlives the device, so it can be read even when the listener
        // has destroyed this object; results_ no longer exists then.
        if (!*alive) return;
        results_.push_back(result);
    }
}

FakeSoundOutput::FakeSoundOutput(FakeSoundLayer& layer, int device, SoundOutputListener& listener)
    : layer_(layer), device_(device), listener_(listener) {
    layer_.output_ = this;
}

FakeSoundOutput::~FakeSoundOutput() {
    *alive_ = false;
    if (layer_.output_ == this) layer_.output_ = nullptr;
}

void FakeSoundOutput::Write(std::unique_ptr<PlayBuffer> buffer) {
    // The copy has to be taken before the move, which gives the buffer away.
    written_.push_back(buffer->data);
    queue_.push_back(std::move(buffer));
}

void FakeSoundOutput::Reset() {
    ++resets_;
    while (!queue_.empty()) {
        notices_.push_back(std::move(queue_.front()));
        queue_.pop_front();
    }
}

// Returns how many blocks were really played: with 3 queued, Play(5) gives 3.
std::size_t FakeSoundOutput::Play(std::size_t count) {
    std::size_t played = 0;
    for (; played < count && !queue_.empty(); ++played) {
        played_.push_back(queue_.front()->data);
        notices_.push_back(std::move(queue_.front()));
        queue_.pop_front();
    }
    return played;
}

void FakeSoundOutput::DeliverNotices() {
    auto now = std::exchange(notices_, {});
    const std::shared_ptr<bool> alive = alive_;
    for (auto& buffer : now) {
        // Catches a device closed by OnPlayedBlock in the round before; the second check does so
        // for OnPlayingBlock. Buffers not yet delivered are freed with now.
        if (!*alive) return;
        listener_.OnPlayingBlock(this, buffer->data);
        if (!*alive) return;
        listener_.OnPlayedBlock(this, std::move(buffer));
    }
}

bool FakeSoundLayer::InputDeviceName(int device, std::string& name) const {
    return ListedName(device, inputNames, hasDefaultInput, defaultInputName, name);
}

bool FakeSoundLayer::OutputDeviceName(int device, std::string& name) const {
    return ListedName(device, outputNames, hasDefaultOutput, defaultOutputName, name);
}

std::unique_ptr<SoundInput> FakeSoundLayer::OpenInput(int device, SoundInputListener& listener) {
    std::string name;
    // A refused opening is not counted, so inputOpens tells successful ones only.
    if (inputBusy || !InputDeviceName(device, name)) return nullptr;
    ++inputOpens;
    return std::make_unique<FakeSoundInput>(*this, device, listener);
}

std::unique_ptr<SoundOutput> FakeSoundLayer::OpenOutput(int device, SoundOutputListener& listener) {
    std::string name;
    if (outputBusy || !OutputDeviceName(device, name)) return nullptr;
    ++outputOpens;
    return std::make_unique<FakeSoundOutput>(*this, device, listener);
}

namespace {
std::vector<SoundDeviceInfo> Infos(const std::vector<std::string>& ids,
                                   const std::vector<std::string>& names) {
    std::vector<SoundDeviceInfo> infos;
    // Stops at the shorter list, so an id without a name is left out.
    for (std::size_t i = 0; i < ids.size() && i < names.size(); ++i)
        infos.push_back({ids[i], names[i]});
    return infos;
}

int IndexOf(const std::vector<std::string>& ids, const std::string& id) {
    const auto found = std::find(ids.begin(), ids.end(), id);
    return found == ids.end() ? -1 : static_cast<int>(found - ids.begin());
}
}  // namespace

SoundDeviceList FakeSoundLayer::Devices() const {
    SoundDeviceList list;
    list.known = !inputIds.empty() || !outputIds.empty();
    list.inputs = Infos(inputIds, inputNames);
    list.outputs = Infos(outputIds, outputNames);
    return list;
}

std::unique_ptr<SoundInput> FakeSoundLayer::OpenInputById(const std::string& id,
                                                          SoundInputListener& listener) {
    const int device = IndexOf(inputIds, id);
    // An unknown id ends here, and its -1 never reaches OpenInput as a device number.
    return device < 0 ? nullptr : OpenInput(device, listener);
}

std::unique_ptr<SoundOutput> FakeSoundLayer::OpenOutputById(const std::string& id,
                                                            SoundOutputListener& listener) {
    const int device = IndexOf(outputIds, id);
    return device < 0 ? nullptr : OpenOutput(device, listener);
}

}  // namespace vorma::audio::testing
