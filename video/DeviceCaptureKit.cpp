/*
 * Keeps the device list and the set-up devices, and moves slow camera work off the main thread.
 * Jobs go through Post to a single worker, which runs them in order; their results come back
 * through Deliver and run on the waker's thread, where the list is replaced and callbacks are
 * called. Set-up devices sit in a map keyed by list index, guarded by a lock of its own, and are
 * matched by id when the list changes. Opening, reading the settings and stopping a device marked
 * mayBlock share the one queue, so a stop asked for before a new set-up is finished before it.
 */
#include "video/DeviceCaptureKit.h"

#include <QMetaObject>
#include <algorithm>
#include <chrono>

#include "video/CaptureSettingsDialog.h"
#include "video/DeviceWatcher.h"
#include "video/SampleGrabberCallback.h"

namespace vorma {
namespace {

// Cuts the list to 20 entries and the names to 253 bytes. The id is filled in after the name was
// cut, so a device without an id of its own is known by the shortened name.
void Bound(std::vector<CaptureDeviceEntry>& devices) {
    if (devices.size() > static_cast<std::size_t>(CaptureKit::kMaxDevices))
        devices.resize(CaptureKit::kMaxDevices);
    for (auto& d : devices) {
        if (d.name.size() > CaptureKit::kMaxNameLength) d.name.resize(CaptureKit::kMaxNameLength);
        if (d.id.empty()) d.id = d.name;
    }
}

// Order counts: the same devices in other places are another list, because callers address them by
// index.
bool SameList(const std::vector<CaptureDeviceEntry>& a, const std::vector<CaptureDeviceEntry>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.name == y.name && x.id == y.id;
    });
}

}  // namespace

DeviceCaptureKit::DeviceCaptureKit(CaptureDeviceEnumerator enumerate)
    : enumerate_(std::move(enumerate)),
      waker_(new CaptureKitWaker([this] { DeliverResults(); })),
      ownWaker_(waker_) {}

DeviceCaptureKit::DeviceCaptureKit(CaptureDeviceEnumerator scan,
                                   std::vector<CaptureDeviceEntry> fixed,
                                   const std::string& watchDirectory)
    : scan_(std::move(scan)),
      fixed_(std::move(fixed)),
      waker_(new CaptureKitWaker([this] { DeliverResults(); })),
      ownWaker_(waker_) {
    Bound(fixed_);
    // The fixed devices can be used at once, while the first scan is still under way on the
    // worker.
    devices_ = fixed_;
    worker_ = std::thread(&DeviceCaptureKit::Work, this);
    Post([this] { Rescan(); });
    if (!watchDirectory.empty())
        watcher_ =
            std::make_unique<DeviceWatcher>(watchDirectory, [this] { Post([this] { Rescan(); }); });
}

// The order matters: the watcher goes first so that it posts no more scans, then the devices are
// stopped, which may queue jobs or even start the worker, and only then is the worker told to
// quit.
DeviceCaptureKit::~DeviceCaptureKit() {
    watcher_.reset();  // no more rescans
    while (!running_.empty()) StopDevice(running_.begin()->first);
    if (worker_.joinable()) {
        {
            std::lock_guard lock(jobMutex_);
            quit_ = true;
        }
        jobReady_.notify_all();
        worker_.join();  // finishes the stops queued above
    }
    delete ownWaker_.data();  // calls still queued go with it
}

void DeviceCaptureKit::Post(Job job) {
    {
        std::lock_guard lock(jobMutex_);
        jobs_.push_back(std::move(job));
        // Without a scan the worker starts with the first job, so a kit whose devices do not block
        // has no thread at all. The check is made under the lock because the watcher posts too.
        if (!worker_.joinable()) worker_ = std::thread(&DeviceCaptureKit::Work, this);
    }
    jobReady_.notify_all();
}

void DeviceCaptureKit::Work() {
    std::unique_lock lock(jobMutex_);
    for (;;) {
        // Quitting alone does not end the loop: jobs still queued are run first, which the
        // destructor relies on for its stops.
        jobReady_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // quit, with nothing left to do
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        lock.unlock();
        job();
        // Releases what the job captured while the lock is free and the job still counts as busy;
        // destroying a device here must not hold up Post.
        job = nullptr;
        lock.lock();
        busy_ = false;
    }
}

void DeviceCaptureKit::Deliver(Job done) {
    {
        std::lock_guard lock(jobMutex_);
        results_.push_back(std::move(done));
    }
    // Each result queues a call, but the first call to arrive takes every waiting result; the
    // later ones then find the queue empty and do nothing.
    QMetaObject::invokeMethod(waker_, "Deliver", Qt::QueuedConnection);
}

void DeviceCaptureKit::DeliverResults() {
    for (;;) {
        Job done;
        {
            std::lock_guard lock(jobMutex_);
            if (results_.empty()) return;
            done = std::move(results_.front());
            results_.pop_front();
        }
        // Runs with the lock released, because a result may itself call Post, which takes the same
        // lock.
        done();
    }
}

bool DeviceCaptureKit::Idle() const {
    std::lock_guard lock(const_cast<std::mutex&>(jobMutex_));
    // A job leaves the queue and sets busy_ under one lock, and its result is queued before busy_
    // is cleared, so there is no moment between the two when work goes unseen. A result counts
    // until it is taken off the queue, not until it has run.
    return jobs_.empty() && results_.empty() && !busy_;
}

// Runs on the worker and leaves devices_ alone; the new list travels inside the result and is put
// in place by UseList.
void DeviceCaptureKit::Rescan() {
    std::vector<CaptureDeviceEntry> scanned = scan_ ? scan_() : std::vector<CaptureDeviceEntry>{};
    Deliver([this, scanned = std::move(scanned)]() mutable { UseList(std::move(scanned)); });
}

void DeviceCaptureKit::UseList(std::vector<CaptureDeviceEntry> scanned) {
    // Scanned devices give way to the fixed ones, which come last: with 2 fixed and 19 scanned,
    // room is 18, so the last scanned one is dropped and the fixed ones take places 18 and 19.
    const std::size_t room = static_cast<std::size_t>(kMaxDevices) - fixed_.size();
    if (scanned.size() > room) scanned.resize(room);
    scanned.insert(scanned.end(), fixed_.begin(), fixed_.end());
    Bound(scanned);
    // The first list counts as a change even when it equals the fixed one, so that a listener
    // learns that scanning has finished.
    const bool changed = !SameList(scanned, devices_) || !listed_;
    devices_ = std::move(scanned);
    listed_ = true;
    if (!changed) return;
    // Set-up devices follow their ids to their new places; one that left the list keeps
    // running under a key no listed device has, until it is stopped.
    {
        std::lock_guard lock(runningMutex_);
        std::map<int, std::shared_ptr<Running>> moved;
        for (auto& [key, run] : running_) {
            int at = -1;
            // A place already taken in the new map is passed over, so two set-up devices with
            // equal ids get two places. For example, a camera at 0 whose id is now second in the
            // list moves to 1; a detached one whose id is back gets a normal index again.
            for (std::size_t i = 0; i < devices_.size() && at < 0; ++i)
                if (devices_[i].id == run->id && !moved.count(static_cast<int>(i)))
                    at = static_cast<int>(i);
            moved.emplace(at >= 0 ? at : nextDetached_--, run);
        }
        running_ = std::move(moved);
    }
    // Called after the lock is released, since the listener may call SetUpIndex or StopDevice,
    // which take it.
    if (devicesChanged_) devicesChanged_();
}

// Only a kit made with an enumerator reads the devices here, on the calling thread. With a scan
// function this returns the size of the latest list without waiting for a new one.
int DeviceCaptureKit::ListDevices() {
    if (enumerate_) {
        devices_ = enumerate_();
        Bound(devices_);
        listed_ = true;
    }
    return static_cast<int>(devices_.size());
}

std::string DeviceCaptureKit::DeviceName(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= devices_.size()) return {};
    return devices_[static_cast<std::size_t>(index)].name;
}

std::string DeviceCaptureKit::DeviceId(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= devices_.size()) return {};
    return devices_[static_cast<std::size_t>(index)].id;
}

// Works on its arguments alone, so it can run on the worker as well as on the main thread. The
// device stays unknown to the kit until the caller puts it into the map; null means it could not
// be opened or started.
std::shared_ptr<DeviceCaptureKit::Running> DeviceCaptureKit::Open(const CaptureDeviceEntry& entry,
                                                                  int w, int h, int rate) {
    auto run = std::make_shared<Running>();
    run->slot = std::make_unique<SampleGrabberCallback>();
    run->source = entry.open ? entry.open() : nullptr;
    run->name = entry.name;
    run->id = entry.id.empty() ? entry.name : entry.id;
    run->mayBlock = entry.mayBlock;
    if (!run->source) return nullptr;
    // Set before Start, which is when the rate takes effect.
    run->source->SetFrameRate(rate);
    if (!run->source->Start(w, h, *run->slot)) {
        run->source->Stop();
        return nullptr;
    }
    return run;
}

bool DeviceCaptureKit::SetupDevice(int index, int preferredWidth, int preferredHeight) {
    if (!listed_) ListDevices();
    if (index < 0 || static_cast<std::size_t>(index) >= devices_.size()) return false;
    if (Find(index)) return false;  // set up already; stop it first
    std::shared_ptr<Running> run = Open(devices_[static_cast<std::size_t>(index)], preferredWidth,
                                        preferredHeight, frameRate_);
    if (!run) return false;
    std::lock_guard lock(runningMutex_);
    running_.emplace(index, std::move(run));
    return true;
}

void DeviceCaptureKit::SetupDeviceLater(int index, int preferredWidth, int preferredHeight,
                                        std::function<void(bool)> done) {
    if (enumerate_ && !listed_) ListDevices();
    // Whatever needs no waiting is answered before this returns: a bad index or a device already
    // set up fails through the checks in SetupDevice, and a device that does not block is started
    // right here.
    if (index < 0 || static_cast<std::size_t>(index) >= devices_.size() || Find(index) ||
        !devices_[static_cast<std::size_t>(index)].mayBlock) {
        done(SetupDevice(index, preferredWidth, preferredHeight));
        return;
    }
    // Copies, because a new list may replace devices_ or the rate may change while the worker
    // opens the device.
    const CaptureDeviceEntry entry = devices_[static_cast<std::size_t>(index)];
    const int rate = frameRate_;
    Post([this, entry, rate, preferredWidth, preferredHeight, done = std::move(done)]() mutable {
        std::shared_ptr<Running> run = Open(entry, preferredWidth, preferredHeight, rate);
        Deliver([this, run = std::move(run), done = std::move(done)]() mutable {
            if (!run) {
                done(false);
                return;
            }
            // The list may have changed meanwhile: the device goes where its id is now.
            int at = -1;
            for (std::size_t i = 0; i < devices_.size() && at < 0; ++i)
                if (devices_[i].id == run->id) at = static_cast<int>(i);
            // Another device holds that place already, so this one gets a negative key. The caller
            // still hears true and has to ask SetUpIndex for the key in use.
            if (at >= 0 && Find(at)) at = -1;
            // The rate may have changed since the request was queued.
            run->source->SetFrameRate(frameRate_);
            {
                std::lock_guard lock(runningMutex_);
                running_.emplace(at >= 0 ? at : nextDetached_--, run);
            }
            done(true);
        });
    });
}

int DeviceCaptureKit::SetUpIndex(const std::string& id) const {
    std::lock_guard lock(runningMutex_);
    for (const auto& [key, run] : running_)
        if (run->id == id) return key;
    return -1;
}

// The returned pointer keeps the device's entry alive after the lock is released, so callers can
// wait for a picture without blocking the others.
std::shared_ptr<DeviceCaptureKit::Running> DeviceCaptureKit::Find(int index) const {
    std::lock_guard lock(runningMutex_);
    const auto it = running_.find(index);
    return it == running_.end() ? nullptr : it->second;
}

int DeviceCaptureKit::Width(int index) const {
    const auto r = Find(index);
    return r ? r->slot->Width() : 0;
}

int DeviceCaptureKit::Height(int index) const {
    const auto r = Find(index);
    return r ? r->slot->Height() : 0;
}

// 640 by 480 gives 921600 bytes; a device that is not set up gives 0, which SetupDevice's callers
// can use as a test.
int DeviceCaptureKit::FrameSize(int index) const {
    return Width(index) * Height(index) * 3;
}

bool DeviceCaptureKit::IsFrameNew(int index) {
    const auto r = Find(index);
    return r && r->slot->IsFrameNew();
}

bool DeviceCaptureKit::CopyPixels(int index, std::uint8_t* buffer, std::size_t size) {
    const auto r = Find(index);
    return r && r->slot->CopyTo(buffer, size, std::chrono::milliseconds(kCopyWaitMs));
}

bool DeviceCaptureKit::TakePixels(int index, std::vector<std::uint8_t>& buffer) {
    const auto r = Find(index);
    return r && r->slot->SwapInto(buffer, std::chrono::milliseconds(kCopyWaitMs));
}

CaptureHealth DeviceCaptureKit::DeviceHealth(int index) const {
    const auto r = Find(index);
    // Running is also the answer for an index that is not set up, so it does not prove that a
    // device is there.
    return r ? r->source->Health() : CaptureHealth::Running;
}

void DeviceCaptureKit::SetFrameRate(int framesPerSecond) {
    frameRate_ = framesPerSecond;
    std::lock_guard lock(runningMutex_);
    for (auto& [key, run] : running_) run->source->SetFrameRate(framesPerSecond);
}

void DeviceCaptureKit::OnDevicesChanged(std::function<void()> changed) {
    devicesChanged_ = std::move(changed);
}

void DeviceCaptureKit::ShowSettings(int index, QWidget* parent) {
    const auto run = Find(index);
    if (!run) return;
    if (run->settings) {
        run->settings->raise();
        run->settings->activateWindow();
        return;
    }
    // May run long after the request, so it checks again that the device is set up, that no window
    // was opened meanwhile and that the parent still exists. hasParent tells a parent destroyed
    // since from one that was never given.
    const auto open = [this, run, parent = QPointer<QWidget>(parent),
                       hasParent = parent != nullptr](std::vector<CaptureControl> controls) {
        // Cleared before the checks, so that a request that ends without a window does not block
        // the next one.
        run->settingsAsked = false;
        bool stillRunning = false;
        {
            std::lock_guard lock(runningMutex_);
            // Compares the entry itself, not its index: the index may have moved, and the same
            // camera set up again has a new entry.
            for (const auto& [key, r] : running_) stillRunning |= r == run;
        }
        if (!stillRunning || run->settings || (hasParent && !parent)) return;
        CaptureSource* source = run->source.get();
        auto* dialog = new CaptureSettingsDialog(
            parent, run->name, std::move(controls),
            [source](std::uint32_t id, int value) { return source->SetControl(id, value); });
        run->settings = dialog;
        dialog->show();
    };
    if (!run->mayBlock) {
        open(run->source->Controls());
        return;
    }
    // Reading every control of a camera can take a while: the dialog opens once read.
    if (run->settingsAsked) return;
    // Further requests are ignored until the controls have been read, so repeated clicks queue one
    // read.
    run->settingsAsked = true;
    // Shares the queue with the stops, so a StopDevice that follows waits until the controls are
    // read.
    Post([this, run, open] {
        std::vector<CaptureControl> controls = run->source->Controls();
        Deliver([open, controls = std::move(controls)]() mutable { open(std::move(controls)); });
    });
}

QWidget* DeviceCaptureKit::SettingsWindow(int index) const {
    const auto r = Find(index);
    return r ? r->settings.data() : nullptr;
}

// The entry leaves the map first, so Find no longer gives it out, and the lock is released before
// the source is stopped. An unknown index does nothing, which makes a second call harmless.
void DeviceCaptureKit::StopDevice(int index) {
    std::shared_ptr<Running> run;
    {
        std::lock_guard lock(runningMutex_);
        const auto it = running_.find(index);
        if (it == running_.end()) return;
        run = std::move(it->second);
        running_.erase(it);
    }
    // The dialog talks to the source; it must not outlive it.
    delete run->settings.data();
    if (!run->mayBlock) {
        run->source->Stop();
        return;
    }
    // Stopping a camera waits for its thread and the driver; a later set-up of the same
    // camera is queued behind this.
    Post([run = std::move(run)] { run->source->Stop(); });
}

}  // namespace vorma
