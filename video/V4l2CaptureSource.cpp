/*
 * Lists the cameras of a directory and streams one of them through libv4l2 into the picture slot.
 * Start agrees on a BGR24 format, maps and queues the driver's buffers, switches the stream on and
 * starts the thread last. Run then takes each filled buffer, offers it to the sink and gives it
 * back, restarting the stream after errors. A new frame rate is only noted in wantedRate_; the
 * thread applies it with a restart. Stop joins the thread before Release gives up the stream, the
 * mappings and the descriptor.
 */
#include "video/V4l2CaptureSource.h"

#include <dirent.h>
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "video/SampleGrabberCallback.h"

namespace vorma {
namespace {

constexpr unsigned kBufferCount = 4;
// The longest sleep in poll, and so about how long a silent camera can hold up Stop.
constexpr int kPollMs = 100;
constexpr int kMaxSide = 8192;
// Restarts of the stream in a row that bring no picture before the camera counts as lost.
constexpr int kMaxRestarts = 5;
// At most this many frame sizes and menu entries are asked for.
constexpr std::uint32_t kMaxSizes = 256;
constexpr int kMaxMenuQueries = 256;
constexpr std::size_t kMaxMenuEntries = 64;

// Repeats a call that a signal interrupted; other failures come back as -1 with errno left for the
// caller.
int Xioctl(int fd, unsigned long request, void* arg) {
    int r;
    do {
        r = v4l2_ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

// The number after "video", or -1 when the name is not video<digits>.
int VideoNumber(const char* name) {
    if (std::strncmp(name, "video", 5) != 0 || !name[5]) return -1;
    long n = 0;
    for (const char* p = name + 5; *p; ++p) {
        // The limit is tested before each further digit, so the result is at most 1000009 and fits
        // an int.
        if (*p < '0' || *p > '9' || n > 100000) return -1;
        n = n * 10 + (*p - '0');
    }
    return static_cast<int>(n);
}

// A driver's text field may be full to the last byte with no terminating zero, so the length is
// bounded by the field.
template <std::size_t N>
std::string Text(const std::uint8_t (&field)[N]) {
    const auto* text = reinterpret_cast<const char*>(field);
    return std::string(text, strnlen(text, N));
}

// The offered size nearest to the preferred one (sizes that are multiples of 4 win a tie);
// the preferred size itself when the device lists none.
std::pair<std::uint32_t, std::uint32_t> NearestSize(int fd, std::uint32_t w, std::uint32_t h) {
    std::pair<std::uint32_t, std::uint32_t> best{w, h};
    long long bestScore = -1;
    const auto consider = [&](std::uint32_t cw, std::uint32_t ch) {
        if (cw == 0 || ch == 0 || cw > kMaxSide || ch > kMaxSide) return;
        // The distance is doubled so that the extra 1 decides only between equal distances. For
        // 640 x 360 wanted, 640 x 480 scores 240 and 642 x 362 scores 9.
        const long long score = (std::llabs(static_cast<long long>(cw) - w) +
                                 std::llabs(static_cast<long long>(ch) - h)) *
                                    2 +
                                ((cw % 4 || ch % 4) ? 1 : 0);
        if (bestScore < 0 || score < bestScore) {
            bestScore = score;
            best = {cw, ch};
        }
    };
    v4l2_frmsizeenum z{};
    z.pixel_format = V4L2_PIX_FMT_BGR24;
    for (z.index = 0; z.index < kMaxSizes && Xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &z) == 0;
         ++z.index) {
        if (z.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            consider(z.discrete.width, z.discrete.height);
            continue;
        }
        // A range: the preferred size brought into it, on its steps.
        const v4l2_frmsize_stepwise& r = z.stepwise;
        const auto fit = [](std::uint32_t v, std::uint32_t lo, std::uint32_t hi,
                            std::uint32_t step) {
            v = std::clamp(v, lo, std::max(lo, hi));
            // Rounds down to a step counted from the minimum: 650 in a range from 160 in steps of
            // 16 becomes 160 + 480 = 640.
            if (step > 1) v = lo + (v - lo) / step * step;
            return v;
        };
        consider(fit(w, r.min_width, r.max_width, r.step_width),
                 fit(h, r.min_height, r.max_height, r.step_height));
        // A device with a range reports it as its single entry, so there is nothing further to
        // ask.
        break;
    }
    return best;
}

}  // namespace

std::vector<CaptureDeviceEntry> ListV4l2Devices(const std::string& directory) {
    std::vector<std::pair<int, std::string>> paths;
    if (DIR* dir = opendir(directory.c_str())) {
        while (const dirent* e = readdir(dir)) {
            const int n = VideoNumber(e->d_name);
            if (n >= 0) paths.emplace_back(n, directory + "/" + e->d_name);
        }
        closedir(dir);
    }
    // Sorted by number, so video2 comes before video10, whatever order readdir gave.
    std::sort(paths.begin(), paths.end());
    std::vector<CaptureDeviceEntry> devices;
    for (const auto& [n, path] : paths) {
        // Only accepted cameras count towards the limit; skipped nodes take no place.
        if (devices.size() >= static_cast<std::size_t>(CaptureKit::kMaxDevices)) break;
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        v4l2_capability cap{};
        const bool ok = ::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
        ::close(fd);
        if (!ok) continue;
        // `capabilities` speaks for the whole device and `device_caps` for this node alone, so the
        // latter is used when the driver fills it in.
        const std::uint32_t caps =
            (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        // Metadata and output nodes of the same camera are not cameras of their own;
        // multi-planar ones reach the program through libv4l2's plug-in as single-planar.
        if (!(caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) ||
            !(caps & V4L2_CAP_STREAMING))
            continue;
        const std::string card = Text(cap.card), bus = Text(cap.bus_info);
        // The factory needs its own copy of the path, because `paths` ends with this function. A
        // device without bus information is identified by its card name.
        devices.push_back({card, [p = path] { return std::make_unique<V4l2CaptureSource>(p); },
                           bus.empty() ? card : bus, true});
    }
    return devices;
}

V4l2CaptureSource::V4l2CaptureSource(std::string path) : path_(std::move(path)) {}

V4l2CaptureSource::~V4l2CaptureSource() {
    Stop();
}

bool V4l2CaptureSource::Start(int preferredWidth, int preferredHeight,
                              SampleGrabberCallback& sink) {
    Stop();
    health_ = CaptureHealth::Running;
    // The descriptor belongs to libv4l2, whose own calls do the conversion to BGR24. O_NONBLOCK
    // makes taking a buffer fail with EAGAIN instead of blocking the thread where it could not see
    // stop_.
    fd_ = v4l2_open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return false;
    const auto [w, h] =
        NearestSize(fd_, static_cast<std::uint32_t>(std::clamp(preferredWidth, 1, kMaxSide)),
                    static_cast<std::uint32_t>(std::clamp(preferredHeight, 1, kMaxSide)));
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = w;
    fmt.fmt.pix.height = h;
    fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
    // Whole frames: "any" lets a driver hand out single fields of half the height.
    fmt.fmt.pix.field = V4L2_FIELD_NONE;
    // `pix` refers into `fmt`, so after the call below it shows what the driver chose, which may
    // differ from what was asked; that is why each value is checked.
    const v4l2_pix_format& pix = fmt.fmt.pix;
    if (Xioctl(fd_, VIDIOC_S_FMT, &fmt) != 0 || pix.pixelformat != V4L2_PIX_FMT_BGR24 ||
        (pix.field != V4L2_FIELD_NONE && pix.field != V4L2_FIELD_ANY) || pix.width < 4 ||
        pix.height < 4 || pix.width > kMaxSide || pix.height > kMaxSide) {
        Release();
        return false;
    }
    // The picture is cut to a multiple of 4 either way, keeping its centre.
    width_ = static_cast<int>(pix.width & ~3u);
    height_ = static_cast<int>(pix.height & ~3u);
    // Covers a driver that reports no line length or one shorter than the pixels.
    stride_ = std::max<std::size_t>(pix.bytesperline, static_cast<std::size_t>(pix.width) * 3);
    // Whole lines above plus pixels to the left: 642 x 362 at stride 1926 is cut to 640 x 360 and
    // starts at 1926 + 3 = 1929.
    cropOffset_ = stride_ * ((pix.height - static_cast<std::uint32_t>(height_)) / 2) +
                  3 * ((pix.width - static_cast<std::uint32_t>(width_)) / 2);
    // With both rates equal, Run does not begin with a needless restart.
    rate_ = wantedRate_;
    SetInterval(rate_);

    v4l2_requestbuffers req{};
    req.count = kBufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    // The driver writes back how many buffers it granted, which can be more or fewer than asked
    // for.
    if (Xioctl(fd_, VIDIOC_REQBUFS, &req) != 0 || req.count == 0 || req.count > 64) {
        Release();
        return false;
    }
    // Position in buffers_ must equal the driver's index, as Run looks buffers up by it. Buffers
    // mapped before a failure are already in the list, so Release unmaps them.
    for (std::uint32_t i = 0; i < req.count; ++i) {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = i;
        if (Xioctl(fd_, VIDIOC_QUERYBUF, &buf) != 0) {
            Release();
            return false;
        }
        void* start =
            v4l2_mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buf.m.offset);
        if (start == MAP_FAILED) {
            Release();
            return false;
        }
        buffers_.push_back({start, buf.length});
    }
    if (!QueueAll() || !StreamOn()) {
        Release();
        return false;
    }
    // The sink gets its size before the thread starts, since SampleCB refuses pictures while the
    // slot is empty.
    sink.Reset(width_, height_);
    stop_ = false;
    thread_ = std::thread(&V4l2CaptureSource::Run, this, &sink);
    return true;
}

// Takes effect at the next Start or, while streaming, when Run sees that rate_ differs. Zero or
// less becomes 0, for which SetInterval leaves the driver's interval alone.
void V4l2CaptureSource::SetFrameRate(int framesPerSecond) {
    wantedRate_ = std::max(framesPerSecond, 0);
}

void V4l2CaptureSource::SetInterval(int framesPerSecond) {
    if (framesPerSecond <= 0) return;
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The current parameters are read first, so that only the interval changes when they are
    // written back.
    if (Xioctl(fd_, VIDIOC_G_PARM, &parm) != 0 ||
        !(parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME))
        return;
    // An interval is a fraction of a second: 15 pictures a second is 1/15.
    parm.parm.capture.timeperframe = {1, static_cast<std::uint32_t>(framesPerSecond)};
    // The driver takes the nearest interval it has; one it refuses leaves its own.
    Xioctl(fd_, VIDIOC_S_PARM, &parm);
}

// The driver must hold none of the buffers when this is called, as one already queued is refused.
// That is so after they were requested and after the stream was switched off.
bool V4l2CaptureSource::QueueAll() {
    for (std::uint32_t i = 0; i < buffers_.size(); ++i) {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = i;
        if (Xioctl(fd_, VIDIOC_QBUF, &buf) != 0) return false;
    }
    return true;
}

bool V4l2CaptureSource::StreamOn() {
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    streaming_ = Xioctl(fd_, VIDIOC_STREAMON, &type) == 0;
    return streaming_;
}

// Off and on again, with every buffer back in the queue: what clears a driver's error
// state after a USB error, a resume or a run of undecodable pictures.
bool V4l2CaptureSource::RestartStream() {
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Switching off also takes all buffers out of the driver's queues, which lets QueueAll queue
    // each one again. The interval is changed in this gap because drivers may refuse it while
    // streaming.
    Xioctl(fd_, VIDIOC_STREAMOFF, &type);
    streaming_ = false;
    if (rate_ != wantedRate_) {
        rate_ = wantedRate_;
        SetInterval(rate_);
    }
    return QueueAll() && StreamOn();
}

void V4l2CaptureSource::Run(SampleGrabberCallback* sink) {
    pthread_setname_np(pthread_self(), "vorma camera");
    int restarts = 0;  // in a row, without a picture between them
    // Returns true when the thread has to end, false when the stream was restarted. The pause
    // grows with the failures in a row: none before the first restart, 50 ms before the second,
    // 200 ms before the fifth; the sixth failure gives the camera up. It sleeps in short pieces so
    // that Stop is noticed.
    const auto fail = [&](int error) {
        if (error == ENODEV) {
            health_ = CaptureHealth::Unplugged;
            return true;
        }
        // A burst of errors (EIO, EPIPE, ...) restarts the stream, a little later each time.
        for (int i = 0; i < restarts && !stop_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (stop_) return true;
        if (++restarts > kMaxRestarts || !RestartStream()) {
            health_ = errno == ENODEV ? CaptureHealth::Unplugged : CaptureHealth::Lost;
            return true;
        }
        return false;
    };
    while (!stop_) {
        if (rate_ != wantedRate_ && !RestartStream()) {
            if (fail(errno)) return;
            continue;
        }
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, kPollMs);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            health_ = CaptureHealth::Lost;
            return;
        }
        // Silence is no error; the timeout just brings the loop back to its tests of stop_ and the
        // rate.
        if (r == 0) continue;
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        if (Xioctl(fd_, VIDIOC_DQBUF, &buf) != 0) {
            // "Try again" after an error report from poll is an error of its own.
            if (errno == EAGAIN && !(p.revents & (POLLERR | POLLHUP))) continue;
            // Poll would report the same error again at once, so going on without a restart would
            // spin; EIO sends it through the restart path.
            if (fail(errno == EAGAIN ? EIO : errno)) return;
            continue;
        }
        // A buffer the driver flags as damaged goes back without being shown.
        if (buf.index < buffers_.size() && !(buf.flags & V4L2_BUF_FLAG_ERROR)) {
            const Buffer& b = buffers_[buf.index];
            // A driver that leaves bytesused at 0 is taken to have filled the buffer, and the size
            // never goes past the mapping.
            const std::size_t used =
                std::min<std::size_t>(buf.bytesused ? buf.bytesused : b.length, b.length);
            // Keeps the unsigned subtraction from wrapping; a picture that is merely too short is
            // refused by SampleCB.
            if (used > cropOffset_)
                sink->SampleCB(static_cast<const std::uint8_t*>(b.start) + cropOffset_, stride_,
                               used - cropOffset_);
            // Reset even if the sink dropped the picture, because the camera did deliver one.
            restarts = 0;
        }
        // SampleCB has finished its copy, so the driver may write here again. Damaged buffers go
        // back too, or the driver would run out of them.
        if (Xioctl(fd_, VIDIOC_QBUF, &buf) != 0 && fail(errno)) return;
    }
}

void V4l2CaptureSource::Stop() {
    stop_ = true;
    // The thread uses the descriptor and the mappings, so it has to end before they are released.
    if (thread_.joinable()) thread_.join();
    Release();
}

void V4l2CaptureSource::Release() {
    if (fd_ >= 0 && streaming_) {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Xioctl(fd_, VIDIOC_STREAMOFF, &type);
    }
    streaming_ = false;
    for (const Buffer& b : buffers_) v4l2_munmap(b.start, b.length);
    buffers_.clear();
    if (fd_ >= 0) v4l2_close(fd_);
    // Marks the device as closed: a second Release finds nothing to do, and Controls and
    // SetControl refuse.
    fd_ = -1;
}

std::vector<CaptureControl> V4l2CaptureSource::Controls() {
    std::vector<CaptureControl> controls;
    if (fd_ < 0) return controls;
    v4l2_queryctrl q{};
    q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (Xioctl(fd_, VIDIOC_QUERYCTRL, &q) == 0 && controls.size() < 256) {
        const std::uint32_t id = q.id;
        // The driver replaced q.id with the control it found; the flag now asks for the next
        // higher one. It is set before any `continue`, so skipped controls do not stall the walk,
        // which ends when the query fails.
        q.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
        if (q.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY)) continue;
        CaptureControl c;
        switch (q.type) {
            case V4L2_CTRL_TYPE_INTEGER:
                c.kind = CaptureControl::Kind::Integer;
                break;
            case V4L2_CTRL_TYPE_BOOLEAN:
                c.kind = CaptureControl::Kind::Boolean;
                break;
            case V4L2_CTRL_TYPE_MENU:
            case V4L2_CTRL_TYPE_INTEGER_MENU:
                c.kind = CaptureControl::Kind::Menu;
                break;
            default:
                // Goes on with the while loop: a control of another type, such as a button, is
                // left out.
                continue;
        }
        c.id = id;
        const auto* name = reinterpret_cast<const char*>(q.name);
        c.name.assign(name, strnlen(name, sizeof q.name));
        c.minimum = q.minimum;
        c.maximum = q.maximum;
        c.step = q.step > 0 ? q.step : 1;
        v4l2_control value{};
        value.id = id;
        // A control whose value cannot be read shows its default.
        c.value = Xioctl(fd_, VIDIOC_G_CTRL, &value) == 0 ? value.value : q.default_value;
        if (c.kind == CaptureControl::Kind::Menu) {
            // A driver may announce a maximum of INT_MAX with three entries behind it:
            // the walk is bounded by the questions asked, in a counter that cannot wrap.
            int asked = 0;
            for (long long i = std::max(q.minimum, 0);
                 i <= q.maximum && c.menu.size() < kMaxMenuEntries && asked < kMaxMenuQueries;
                 ++i, ++asked) {
                v4l2_querymenu m{};
                m.id = id;
                m.index = static_cast<std::uint32_t>(i);
                // Menus may have gaps. Each entry keeps its driver index, so its place in c.menu
                // can differ from the value SetControl needs.
                if (Xioctl(fd_, VIDIOC_QUERYMENU, &m) != 0) continue;
                if (q.type == V4L2_CTRL_TYPE_MENU) {
                    const auto* text = reinterpret_cast<const char*>(m.name);
                    c.menu.emplace_back(static_cast<int>(i),
                                        std::string(text, strnlen(text, sizeof m.name)));
                } else {
                    c.menu.emplace_back(static_cast<int>(i),
                                        std::to_string(static_cast<long long>(m.value)));
                }
            }
        }
        controls.push_back(std::move(c));
    }
    return controls;
}

// The range is not checked here; the result is the driver's answer, or false while no device is
// open.
bool V4l2CaptureSource::SetControl(std::uint32_t id, int value) {
    if (fd_ < 0) return false;
    v4l2_control c{};
    c.id = id;
    c.value = value;
    return Xioctl(fd_, VIDIOC_S_CTRL, &c) == 0;
}

}  // namespace vorma
