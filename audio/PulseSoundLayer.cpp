#include "audio/PulseSoundLayer.h"

#include <pulse/pulseaudio.h>

#include <QByteArray>
#include <algorithm>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "audio/QueuedSoundDevices.h"

namespace vorma::audio {

namespace {

constexpr const char* kApplicationName = "Vorma VideoPhone";
constexpr const char* kApplicationIcon = "vormaphone";
constexpr const char* kMediaRole = "phone";
// The server's playback buffer: two blocks, so that little waits there beyond the queue
// the player counts.
constexpr std::uint32_t kPlayTargetBytes = kPcmBlockBytes;
// How often the played position is looked at.
constexpr pa_usec_t kPlayedPollUsec = 10 * PA_USEC_PER_MSEC;
// How soon a lost connection is tried again.
constexpr pa_usec_t kReconnectUsec = 1000 * PA_USEC_PER_MSEC;

constexpr pa_sample_spec kPcmSpec{PA_SAMPLE_U8, 8000, 1};

// What every stream and the connection tell the server about the phone.
pa_proplist* PhoneProperties(const char* mediaName) {
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, kApplicationName);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, kApplicationIcon);
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, kMediaRole);
    if (mediaName != nullptr) pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, mediaName);
    return properties;
}

std::uint64_t UsecToBytes(pa_usec_t usec) {
    return usec * PcmFormat.averageBytesPerSecond / PA_USEC_PER_SEC;
}

// A timer of the server thread's loop; runs its task every period until freed.
class LoopTimer {
  public:
    LoopTimer(pa_mainloop_api* api, pa_usec_t period, std::function<void()> task)
        : api_(api), period_(period), task_(std::move(task)) {
        timeval when;
        pa_timeval_add(pa_gettimeofday(&when), period_);
        event_ = api_->time_new(api_, &when, &LoopTimer::Fire, this);
    }
    ~LoopTimer() { api_->time_free(event_); }
    LoopTimer(const LoopTimer&) = delete;
    LoopTimer& operator=(const LoopTimer&) = delete;

  private:
    static void Fire(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* self) {
        auto* timer = static_cast<LoopTimer*>(self);
        timeval when;
        pa_timeval_add(pa_gettimeofday(&when), timer->period_);
        api->time_restart(event, &when);
        timer->task_();
    }

    pa_mainloop_api* api_;
    pa_usec_t period_;
    std::function<void()> task_;
    pa_time_event* event_;
};

}  // namespace

class PulseStream;

// The connection to the server, its thread and the list of devices. Everything but
// Devices() is used with the loop locked.
class PulseConnection {
  public:
    PulseConnection() {
        loop_ = pa_threaded_mainloop_new();
        pa_threaded_mainloop_set_name(loop_, "vorma sound");
        pa_threaded_mainloop_start(loop_);
        const Locked lock(*this);
        Connect();
    }
    ~PulseConnection() {
        {
            const Locked lock(*this);
            if (reconnect_ != nullptr) Api()->time_free(reconnect_);
            DropContext();
        }
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Holds the loop's lock: the server thread is then outside every callback.
    class Locked {
      public:
        explicit Locked(PulseConnection& connection) : loop_(connection.loop_) {
            pa_threaded_mainloop_lock(loop_);
        }
        ~Locked() { pa_threaded_mainloop_unlock(loop_); }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

      private:
        pa_threaded_mainloop* loop_;
    };

    SoundDeviceList Devices() {
        const std::lock_guard lock(listMutex_);
        return list_;
    }
    pa_mainloop_api* Api() { return pa_threaded_mainloop_get_api(loop_); }

    // A stream connects once the server is there and its devices are known; at once when
    // they are, or it fails when the server is not there.
    void Enlist(PulseStream* stream);
    void Withdraw(PulseStream* stream) { std::erase(waiting_, stream); }

  private:
    void Connect() {
        pa_proplist* properties = PhoneProperties(nullptr);
        context_ = pa_context_new_with_proplist(Api(), kApplicationName, properties);
        pa_proplist_free(properties);
        pa_context_set_state_callback(context_, &PulseConnection::OnState, this);
        pa_context_set_subscribe_callback(context_, &PulseConnection::OnEvent, this);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            ContextDown();
    }

    void DropContext() {
        if (context_ == nullptr) return;
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
        ready_ = false;
    }

    static void OnState(pa_context* context, void* self) {
        auto* connection = static_cast<PulseConnection*>(self);
        switch (pa_context_get_state(context)) {
            case PA_CONTEXT_READY:
                connection->ready_ = true;
                pa_operation_unref(pa_context_subscribe(
                    context,
                    static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK |
                                                        PA_SUBSCRIPTION_MASK_SOURCE |
                                                        PA_SUBSCRIPTION_MASK_SERVER),
                    nullptr, nullptr));
                connection->Query();
                return;
            case PA_CONTEXT_FAILED:
            case PA_CONTEXT_TERMINATED:
                connection->ContextDown();
                return;
            default:
                return;
        }
    }

    static void OnEvent(pa_context*, pa_subscription_event_type_t, std::uint32_t, void* self) {
        static_cast<PulseConnection*>(self)->Query();
    }

    // The server is gone (or never was): streams waiting fail, the list is empty, and a
    // new connection is tried in a while.
    void ContextDown() {
        ready_ = false;
        {
            const std::lock_guard lock(listMutex_);
            list_ = SoundDeviceList{};
            list_.known = true;
        }
        FailWaiting();
        // The context may not be freed inside its own callback; the timer does it.
        if (reconnect_ != nullptr) return;
        timeval when;
        pa_timeval_add(pa_gettimeofday(&when), kReconnectUsec);
        reconnect_ = Api()->time_new(Api(), &when, &PulseConnection::OnReconnect, this);
    }

    static void OnReconnect(pa_mainloop_api* api, pa_time_event* event, const timeval*,
                            void* self) {
        auto* connection = static_cast<PulseConnection*>(self);
        api->time_free(event);
        connection->reconnect_ = nullptr;
        connection->DropContext();
        connection->Connect();
    }

    void FailWaiting();
    void ConnectWaiting();

    // Asks for the server's defaults, sinks and sources; a change while asking asks again.
    void Query() {
        if (querying_) {
            queryAgain_ = true;
            return;
        }
        querying_ = true;
        queryAgain_ = false;
        pending_ = 3;
        building_ = SoundDeviceList{};
        defaultSink_.clear();
        defaultSource_.clear();
        pa_operation_unref(pa_context_get_server_info(context_, &PulseConnection::OnServer, this));
        pa_operation_unref(pa_context_get_sink_info_list(context_, &PulseConnection::OnSink, this));
        pa_operation_unref(
            pa_context_get_source_info_list(context_, &PulseConnection::OnSource, this));
    }

    static void OnServer(pa_context*, const pa_server_info* info, void* self) {
        auto* connection = static_cast<PulseConnection*>(self);
        if (info != nullptr) {
            if (info->default_sink_name != nullptr)
                connection->defaultSink_ = info->default_sink_name;
            if (info->default_source_name != nullptr)
                connection->defaultSource_ = info->default_source_name;
        }
        connection->QueryPartDone();
    }

    static void OnSink(pa_context*, const pa_sink_info* info, int eol, void* self) {
        auto* connection = static_cast<PulseConnection*>(self);
        if (eol != 0) return connection->QueryPartDone();
        connection->building_.outputs.push_back(
            {info->name, info->description != nullptr ? info->description : info->name});
    }

    static void OnSource(pa_context*, const pa_source_info* info, int eol, void* self) {
        auto* connection = static_cast<PulseConnection*>(self);
        if (eol != 0) return connection->QueryPartDone();
        SoundDeviceInfo device{info->name,
                               info->description != nullptr ? info->description : info->name};
        // Monitors of outputs are no microphones; they are opened only by their id.
        if (info->monitor_of_sink != PA_INVALID_INDEX)
            connection->building_.monitors.push_back(std::move(device));
        else
            connection->building_.inputs.push_back(std::move(device));
    }

    void QueryPartDone() {
        if (--pending_ > 0) return;
        querying_ = false;
        auto find = [](const std::vector<SoundDeviceInfo>& devices, const std::string& id,
                       SoundDeviceInfo& found) {
            for (const SoundDeviceInfo& device : devices) {
                if (device.id != id) continue;
                found = device;
                return true;
            }
            return false;
        };
        building_.hasDefaultOutput = find(building_.outputs, defaultSink_, building_.defaultOutput);
        building_.hasDefaultInput =
            find(building_.inputs, defaultSource_, building_.defaultInput) ||
            find(building_.monitors, defaultSource_, building_.defaultInput);
        building_.known = true;
        {
            const std::lock_guard lock(listMutex_);
            list_ = building_;
        }
        ConnectWaiting();
        if (queryAgain_) Query();
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool ready_ = false;
    pa_time_event* reconnect_ = nullptr;
    std::vector<PulseStream*> waiting_;

    bool querying_ = false, queryAgain_ = false;
    int pending_ = 0;
    SoundDeviceList building_;
    std::string defaultSink_, defaultSource_;

    std::mutex listMutex_;
    SoundDeviceList list_;

    friend class PulseStream;
};

// One stream of the server, created and destroyed with the loop locked. Notices go to the
// main thread's device through its link.
class PulseStream {
  public:
    // device: the server's name of the device, empty for the default one.
    PulseStream(PulseConnection& connection, std::string device, std::shared_ptr<NoticeLink> link)
        : connection_(connection), device_(std::move(device)), link_(std::move(link)) {}
    virtual ~PulseStream() {
        connection_.Withdraw(this);
        timer_.reset();
        if (stream_ == nullptr) return;
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_moved_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
    }
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    // The server is there and its devices known.
    void Connect(pa_context* context) {
        pa_proplist* properties = PhoneProperties("Call");
        stream_ = pa_stream_new_with_proplist(context, "Call", &kPcmSpec, nullptr, properties);
        pa_proplist_free(properties);
        if (stream_ == nullptr) return Fail();
        pa_stream_set_state_callback(stream_, &PulseStream::OnState, this);
        pa_stream_set_moved_callback(stream_, &PulseStream::OnMovedStream, this);
        if (!ConnectStream()) Fail();
    }

    void Fail() {
        if (failed_) return;
        failed_ = true;
        ready_ = false;
        timer_.reset();
        OnFail();
    }

  protected:
    virtual bool ConnectStream() = 0;
    virtual void OnReady() {}
    virtual void OnFail() = 0;
    virtual void OnMoved() = 0;
    const char* Device() const { return device_.empty() ? nullptr : device_.c_str(); }

    PulseConnection& connection_;
    std::string device_;
    std::shared_ptr<NoticeLink> link_;
    pa_stream* stream_ = nullptr;
    std::unique_ptr<LoopTimer> timer_;
    bool ready_ = false;
    bool failed_ = false;

  private:
    // Streams of a device that goes away are moved by the server; only a stream that was
    // asked for a device of its own has anything to tell.
    static void OnMovedStream(pa_stream* stream, void* self) {
        auto* s = static_cast<PulseStream*>(self);
        const char* now = pa_stream_get_device_name(stream);
        if (s->device_.empty() || (now != nullptr && s->device_ == now)) return;
        s->device_.clear();
        s->OnMoved();
    }

    static void OnState(pa_stream* stream, void* self) {
        auto* s = static_cast<PulseStream*>(self);
        switch (pa_stream_get_state(stream)) {
            case PA_STREAM_READY:
                s->ready_ = true;
                s->OnReady();
                return;
            case PA_STREAM_FAILED:
            case PA_STREAM_TERMINATED:
                s->Fail();
                return;
            default:
                return;
        }
    }
};

void PulseConnection::Enlist(PulseStream* stream) {
    const bool known = Devices().known;
    if (ready_ && known && !querying_) return stream->Connect(context_);
    if (!ready_ && known) return stream->Fail();
    waiting_.push_back(stream);
}

void PulseConnection::FailWaiting() {
    for (PulseStream* stream : std::exchange(waiting_, {})) stream->Fail();
}

void PulseConnection::ConnectWaiting() {
    for (PulseStream* stream : std::exchange(waiting_, {})) stream->Connect(context_);
}

namespace {

class PulseRecordStream : public PulseStream {
  public:
    PulseRecordStream(PulseConnection& connection, std::string device, QueuedSoundInput& input)
        : PulseStream(connection, std::move(device), input.Link()), input_(&input) {}

  private:
    bool ConnectStream() override {
        pa_stream_set_read_callback(stream_, &PulseRecordStream::OnRead, this);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
        // Sound comes in pieces of one block.
        attr.fragsize = kPcmBlockBytes;
        return pa_stream_connect_record(stream_, Device(), &attr, PA_STREAM_ADJUST_LATENCY) == 0;
    }

    void OnFail() override {
        link_->Post([input = input_] { input->OnFailed(); });
    }
    void OnMoved() override {
        link_->Post([input = input_] { input->OnMoved(); });
    }

    static void OnRead(pa_stream* stream, std::size_t, void* self) {
        auto* s = static_cast<PulseRecordStream*>(self);
        QByteArray sound;
        const void* data = nullptr;
        std::size_t size = 0;
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &size) == 0) {
            if (size == 0) break;
            // A hole in the recording reads as silence.
            if (data == nullptr)
                sound.append(static_cast<qsizetype>(size), static_cast<char>(kSilentSample));
            else
                sound.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
            pa_stream_drop(stream);
        }
        if (sound.isEmpty()) return;
        s->link_->Post([input = s->input_, sound] {
            input->OnSound(sound.constData(), static_cast<std::size_t>(sound.size()));
        });
    }

    QueuedSoundInput* const input_;
};

class PulsePlayStream : public PulseStream {
  public:
    PulsePlayStream(PulseConnection& connection, std::string device, QueuedSoundOutput& output)
        : PulseStream(connection, std::move(device), output.Link()), output_(&output) {}

    void Push(const PlayBuffer& block) {
        if (failed_) return;
        queue_.push_back(block.data);
        Feed();
    }

    void Restart(std::uint64_t run) {
        queue_.clear();
        offset_ = 0;
        run_ = run;
        written_ = 0;
        reported_ = 0;
        // What the server still holds is dropped; its latency then falls back by itself.
        if (ready_) pa_operation_unref(pa_stream_flush(stream_, nullptr, nullptr));
    }

  private:
    bool ConnectStream() override {
        pa_stream_set_write_callback(stream_, &PulsePlayStream::OnWrite, this);
        pa_stream_set_underflow_callback(stream_, &PulsePlayStream::OnUnderflow, this);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = kPlayTargetBytes;
        // After running dry, one block is enough to start again.
        attr.prebuf = kPcmBlockBytes;
        attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(-1);
        const auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
        return pa_stream_connect_playback(stream_, Device(), &attr, flags, nullptr, nullptr) == 0;
    }

    void OnReady() override {
        Feed();
        timer_ = std::make_unique<LoopTimer>(connection_.Api(), kPlayedPollUsec,
                                             [this] { ReportPlayed(); });
    }

    void OnFail() override {
        queue_.clear();
        link_->Post([output = output_] { output->OnFailed(); });
    }
    void OnMoved() override {
        link_->Post([output = output_] { output->OnMoved(); });
    }

    static void OnWrite(pa_stream*, std::size_t, void* self) {
        static_cast<PulsePlayStream*>(self)->Feed();
    }

    // The server ran out of sound: all that was written has been played. (Its clock
    // stands still until more comes, so the latency would keep the last blocks pending.)
    static void OnUnderflow(pa_stream*, void* self) {
        auto* s = static_cast<PulsePlayStream*>(self);
        s->Report(s->written_);
    }

    // Gives the server as much of the queue as it takes now.
    void Feed() {
        if (!ready_) return;
        std::size_t writable = pa_stream_writable_size(stream_);
        while (writable > 0 && writable != static_cast<std::size_t>(-1) && !queue_.empty()) {
            const std::size_t take = std::min(writable, kPcmBlockBytes - offset_);
            if (pa_stream_write(stream_, queue_.front().data() + offset_, take, nullptr, 0,
                                PA_SEEK_RELATIVE) < 0)
                return;
            written_ += take;
            offset_ += take;
            writable -= take;
            if (offset_ == kPcmBlockBytes) {
                queue_.pop_front();
                offset_ = 0;
            }
        }
    }

    // Played is what was written less what the server has still to play (its buffer and
    // the device's own latency).
    void ReportPlayed() {
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream_, &latency, &negative) != 0) return;
        const std::uint64_t pending = negative != 0 ? 0 : UsecToBytes(latency);
        Report(written_ > pending ? written_ - pending : 0);
    }

    void Report(std::uint64_t played) {
        if (played <= reported_) return;
        reported_ = played;
        link_->Post([output = output_, run = run_, played] { output->OnPlayed(run, played); });
    }

    QueuedSoundOutput* const output_;
    std::deque<PcmBlock> queue_;
    std::size_t offset_ = 0;
    std::uint64_t run_ = 0;
    std::uint64_t written_ = 0;
    std::uint64_t reported_ = 0;
};

class PulseSoundInput : public QueuedSoundInput {
  public:
    PulseSoundInput(std::shared_ptr<PulseConnection> connection, std::string device,
                    SoundInputListener& listener)
        : QueuedSoundInput(listener), connection_(std::move(connection)) {
        const PulseConnection::Locked lock(*connection_);
        stream_ = std::make_unique<PulseRecordStream>(*connection_, std::move(device), *this);
        connection_->Enlist(stream_.get());
    }
    ~PulseSoundInput() override {
        Link()->Detach();
        const PulseConnection::Locked lock(*connection_);
        stream_.reset();
    }

  private:
    std::shared_ptr<PulseConnection> connection_;
    std::unique_ptr<PulseRecordStream> stream_;
};

class PulseSoundOutput : public QueuedSoundOutput {
  public:
    PulseSoundOutput(std::shared_ptr<PulseConnection> connection, std::string device,
                     SoundOutputListener& listener)
        : QueuedSoundOutput(listener), connection_(std::move(connection)) {
        const PulseConnection::Locked lock(*connection_);
        stream_ = std::make_unique<PulsePlayStream>(*connection_, std::move(device), *this);
        connection_->Enlist(stream_.get());
    }
    ~PulseSoundOutput() override {
        Link()->Detach();
        const PulseConnection::Locked lock(*connection_);
        stream_.reset();
    }

  private:
    void Push(const PlayBuffer& block) override {
        const PulseConnection::Locked lock(*connection_);
        stream_->Push(block);
    }
    void Restart(std::uint64_t run) override {
        const PulseConnection::Locked lock(*connection_);
        stream_->Restart(run);
    }

    std::shared_ptr<PulseConnection> connection_;
    std::unique_ptr<PulsePlayStream> stream_;
};

bool NameOf(int device, bool hasDefault, const SoundDeviceInfo& defaultDevice,
            const std::vector<SoundDeviceInfo>& devices, SoundDeviceInfo& found) {
    if (device == kDefaultSoundDevice) {
        if (!hasDefault) return false;
        found = defaultDevice;
        return true;
    }
    if (device < 0 || static_cast<std::size_t>(device) >= devices.size()) return false;
    found = devices[static_cast<std::size_t>(device)];
    return true;
}

}  // namespace

PulseSoundLayer::PulseSoundLayer() : connection_(std::make_shared<PulseConnection>()) {}

PulseSoundLayer::~PulseSoundLayer() = default;

SoundDeviceList PulseSoundLayer::Devices() const {
    return connection_->Devices();
}

bool PulseSoundLayer::InputDeviceName(int device, std::string& name) const {
    const SoundDeviceList list = Devices();
    SoundDeviceInfo found;
    if (!NameOf(device, list.hasDefaultInput, list.defaultInput, list.inputs, found)) return false;
    name = found.name;
    return true;
}

bool PulseSoundLayer::OutputDeviceName(int device, std::string& name) const {
    const SoundDeviceList list = Devices();
    SoundDeviceInfo found;
    if (!NameOf(device, list.hasDefaultOutput, list.defaultOutput, list.outputs, found))
        return false;
    name = found.name;
    return true;
}

// Before the list is known, only the default device can be asked for (it is found by the
// server itself); once known, a device not on it fails at once.
std::unique_ptr<SoundInput> PulseSoundLayer::OpenInput(int device, SoundInputListener& listener) {
    const SoundDeviceList list = Devices();
    SoundDeviceInfo found;
    if (list.known && !NameOf(device, list.hasDefaultInput, list.defaultInput, list.inputs, found))
        return nullptr;
    if (!list.known && device != kDefaultSoundDevice) return nullptr;
    return std::make_unique<PulseSoundInput>(
        connection_, device == kDefaultSoundDevice ? std::string() : found.id, listener);
}

std::unique_ptr<SoundOutput> PulseSoundLayer::OpenOutput(int device,
                                                         SoundOutputListener& listener) {
    const SoundDeviceList list = Devices();
    SoundDeviceInfo found;
    if (list.known &&
        !NameOf(device, list.hasDefaultOutput, list.defaultOutput, list.outputs, found))
        return nullptr;
    if (!list.known && device != kDefaultSoundDevice) return nullptr;
    return std::make_unique<PulseSoundOutput>(
        connection_, device == kDefaultSoundDevice ? std::string() : found.id, listener);
}

// A device that the server does not list (a monitor, say) may still be asked for; if the
// server has no such device, the stream fails.
std::unique_ptr<SoundInput> PulseSoundLayer::OpenInputById(const std::string& id,
                                                           SoundInputListener& listener) {
    if (id.empty()) return nullptr;
    return std::make_unique<PulseSoundInput>(connection_, id, listener);
}

std::unique_ptr<SoundOutput> PulseSoundLayer::OpenOutputById(const std::string& id,
                                                             SoundOutputListener& listener) {
    if (id.empty()) return nullptr;
    return std::make_unique<PulseSoundOutput>(connection_, id, listener);
}

}  // namespace vorma::audio
