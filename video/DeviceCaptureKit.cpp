#include "video/DeviceCaptureKit.h"

#include <chrono>

#include "video/CaptureSettingsDialog.h"
#include "video/CaptureSource.h"
#include "video/SampleGrabberCallback.h"

namespace vorma {

DeviceCaptureKit::DeviceCaptureKit(CaptureDeviceEnumerator enumerate)
    : enumerate_(std::move(enumerate)) {}

DeviceCaptureKit::~DeviceCaptureKit() {
    while (!running_.empty()) StopDevice(running_.begin()->first);
}

int DeviceCaptureKit::ListDevices() {
    devices_ = enumerate_ ? enumerate_() : std::vector<CaptureDeviceEntry>{};
    if (devices_.size() > static_cast<std::size_t>(kMaxDevices)) devices_.resize(kMaxDevices);
    for (auto& d : devices_)
        if (d.name.size() > kMaxNameLength) d.name.resize(kMaxNameLength);
    listed_ = true;
    return static_cast<int>(devices_.size());
}

std::string DeviceCaptureKit::DeviceName(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= devices_.size()) return {};
    return devices_[static_cast<std::size_t>(index)].name;
}

bool DeviceCaptureKit::SetupDevice(int index, int preferredWidth, int preferredHeight) {
    if (!listed_) ListDevices();
    if (index < 0 || static_cast<std::size_t>(index) >= devices_.size()) return false;
    if (running_.count(index)) return false;  // set up already; stop it first
    const CaptureDeviceEntry& entry = devices_[static_cast<std::size_t>(index)];
    if (!entry.open) return false;
    Running run;
    run.slot = std::make_unique<SampleGrabberCallback>();
    run.source = entry.open();
    run.name = entry.name;
    if (!run.source || !run.source->Start(preferredWidth, preferredHeight, *run.slot)) {
        if (run.source) run.source->Stop();
        return false;
    }
    running_.emplace(index, std::move(run));
    return true;
}

const DeviceCaptureKit::Running* DeviceCaptureKit::Find(int index) const {
    const auto it = running_.find(index);
    return it == running_.end() ? nullptr : &it->second;
}

int DeviceCaptureKit::Width(int index) const {
    const Running* r = Find(index);
    return r ? r->slot->Width() : 0;
}

int DeviceCaptureKit::Height(int index) const {
    const Running* r = Find(index);
    return r ? r->slot->Height() : 0;
}

int DeviceCaptureKit::FrameSize(int index) const {
    return Width(index) * Height(index) * 3;
}

bool DeviceCaptureKit::IsFrameNew(int index) {
    const Running* r = Find(index);
    return r && r->slot->IsFrameNew();
}

bool DeviceCaptureKit::CopyPixels(int index, std::uint8_t* buffer, std::size_t size) {
    const Running* r = Find(index);
    return r && r->slot->CopyTo(buffer, size, std::chrono::milliseconds(kCopyWaitMs));
}

bool DeviceCaptureKit::TakePixels(int index, std::vector<std::uint8_t>& buffer) {
    const Running* r = Find(index);
    return r && r->slot->SwapInto(buffer, std::chrono::milliseconds(kCopyWaitMs));
}

void DeviceCaptureKit::ShowSettings(int index, QWidget* parent) {
    auto it = running_.find(index);
    if (it == running_.end()) return;
    Running& run = it->second;
    if (run.settings) {
        run.settings->raise();
        run.settings->activateWindow();
        return;
    }
    CaptureSource* source = run.source.get();
    auto* dialog = new CaptureSettingsDialog(
        parent, run.name, source->Controls(),
        [source](std::uint32_t id, int value) { return source->SetControl(id, value); });
    run.settings = dialog;
    dialog->show();
}

QWidget* DeviceCaptureKit::SettingsWindow(int index) const {
    const Running* r = Find(index);
    return r ? r->settings.data() : nullptr;
}

void DeviceCaptureKit::StopDevice(int index) {
    auto it = running_.find(index);
    if (it == running_.end()) return;
    // The dialog talks to the source; it must not outlive it.
    delete it->second.settings.data();
    it->second.source->Stop();
    running_.erase(it);
}

}  // namespace vorma
