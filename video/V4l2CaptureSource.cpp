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
#include <cstring>

#include "video/SampleGrabberCallback.h"

namespace vorma {
namespace {

constexpr unsigned kBufferCount = 4;
constexpr int kPollMs = 100;
constexpr int kMaxSide = 8192;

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
        if (*p < '0' || *p > '9' || n > 100000) return -1;
        n = n * 10 + (*p - '0');
    }
    return static_cast<int>(n);
}

std::string CardName(const v4l2_capability& cap) {
    const auto* card = reinterpret_cast<const char*>(cap.card);
    return std::string(card, strnlen(card, sizeof cap.card));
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
    std::sort(paths.begin(), paths.end());
    std::vector<CaptureDeviceEntry> devices;
    for (const auto& [n, path] : paths) {
        if (devices.size() >= static_cast<std::size_t>(CaptureKit::kMaxDevices)) break;
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        v4l2_capability cap{};
        const bool ok = ::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
        ::close(fd);
        if (!ok) continue;
        const std::uint32_t caps =
            (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        // Metadata and output nodes of the same camera are not cameras of their own.
        if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) continue;
        devices.push_back(
            {CardName(cap), [p = path] { return std::make_unique<V4l2CaptureSource>(p); }});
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
    fd_ = v4l2_open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return false;
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = static_cast<std::uint32_t>(std::clamp(preferredWidth, 1, kMaxSide));
    fmt.fmt.pix.height = static_cast<std::uint32_t>(std::clamp(preferredHeight, 1, kMaxSide));
    fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    if (Xioctl(fd_, VIDIOC_S_FMT, &fmt) != 0 || fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_BGR24 ||
        fmt.fmt.pix.width == 0 || fmt.fmt.pix.height == 0 || fmt.fmt.pix.width > kMaxSide ||
        fmt.fmt.pix.height > kMaxSide) {
        Release();
        return false;
    }
    width_ = static_cast<int>(fmt.fmt.pix.width);
    height_ = static_cast<int>(fmt.fmt.pix.height);
    stride_ = std::max<std::size_t>(fmt.fmt.pix.bytesperline, static_cast<std::size_t>(width_) * 3);

    v4l2_requestbuffers req{};
    req.count = kBufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (Xioctl(fd_, VIDIOC_REQBUFS, &req) != 0 || req.count == 0) {
        Release();
        return false;
    }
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
        if (Xioctl(fd_, VIDIOC_QBUF, &buf) != 0) {
            Release();
            return false;
        }
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Xioctl(fd_, VIDIOC_STREAMON, &type) != 0) {
        Release();
        return false;
    }
    streaming_ = true;
    sink.Reset(width_, height_);
    stop_ = false;
    thread_ = std::thread(&V4l2CaptureSource::Run, this, &sink);
    return true;
}

void V4l2CaptureSource::Run(SampleGrabberCallback* sink) {
    pthread_setname_np(pthread_self(), "vorma camera");
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, kPollMs);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return;
        if (r == 0) continue;
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        if (Xioctl(fd_, VIDIOC_DQBUF, &buf) != 0) {
            if (errno == EAGAIN) continue;
            // Unplugged or broken: the picture stops and the last one stays on screen.
            return;
        }
        if (buf.index < buffers_.size()) {
            const Buffer& b = buffers_[buf.index];
            const std::size_t used =
                std::min<std::size_t>(buf.bytesused ? buf.bytesused : b.length, b.length);
            sink->SampleCB(static_cast<const std::uint8_t*>(b.start), stride_, used);
        }
        if (Xioctl(fd_, VIDIOC_QBUF, &buf) != 0) return;
    }
}

void V4l2CaptureSource::Stop() {
    stop_ = true;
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
    fd_ = -1;
}

std::vector<CaptureControl> V4l2CaptureSource::Controls() {
    std::vector<CaptureControl> controls;
    if (fd_ < 0) return controls;
    v4l2_queryctrl q{};
    q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (Xioctl(fd_, VIDIOC_QUERYCTRL, &q) == 0 && controls.size() < 256) {
        const std::uint32_t id = q.id;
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
        c.value = Xioctl(fd_, VIDIOC_G_CTRL, &value) == 0 ? value.value : q.default_value;
        if (c.kind == CaptureControl::Kind::Menu) {
            for (int i = std::max(q.minimum, 0); i <= q.maximum && c.menu.size() < 64; ++i) {
                v4l2_querymenu m{};
                m.id = id;
                m.index = static_cast<std::uint32_t>(i);
                if (Xioctl(fd_, VIDIOC_QUERYMENU, &m) != 0) continue;
                if (q.type == V4L2_CTRL_TYPE_MENU) {
                    const auto* text = reinterpret_cast<const char*>(m.name);
                    c.menu.emplace_back(i, std::string(text, strnlen(text, sizeof m.name)));
                } else {
                    c.menu.emplace_back(i, std::to_string(static_cast<long long>(m.value)));
                }
            }
        }
        controls.push_back(std::move(c));
    }
    return controls;
}

bool V4l2CaptureSource::SetControl(std::uint32_t id, int value) {
    if (fd_ < 0) return false;
    v4l2_control c{};
    c.id = id;
    c.value = value;
    return Xioctl(fd_, VIDIOC_S_CTRL, &c) == 0;
}

}  // namespace vorma
