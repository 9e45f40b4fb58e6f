// The camera source against a scripted V4L2 driver: this test program defines the libv4l2
// entry points itself, so the source's calls reach the fake camera below instead of a
// device. The fake hands out a pipe as the device: each byte the test writes into it is
// one picture ready to be dequeued, which keeps poll() and the streaming thread real.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "video/SampleGrabberCallback.h"
#include "video/V4l2CaptureSource.h"

namespace {

// The one path v4l2_open accepts. Any other name gets ENOENT, which the failed set-up test relies
// on with /fake/video9.
constexpr const char* kDevicePath = "/fake/video0";

// Picture n of the fake camera, top line first: blue = column, green = row, red = n.
std::uint8_t FakeSample(int x, int y, int colour, int n) {
    // The cast keeps the low eight bits, so values repeat every 256: column 300 gives blue 44, and
    // row 479 gives green 223.
    return static_cast<std::uint8_t>(colour == 0 ? x : (colour == 1 ? y : n));
}

// Shared between the test and the streaming thread, so it is touched only with gMutex held. The
// settings can be changed while streaming and take effect at the next request that reads them.
struct FakeCamera {
    // What the driver offers and how it answers.
    std::vector<std::pair<int, int>> sizes{{320, 240}, {640, 480}};
    // VIDIOC_S_FMT writes this back whatever format was asked for, as a driver may, so a test can
    // answer with one the source cannot use.
    std::uint32_t answeredFormat = V4L2_PIX_FMT_BGR24;
    std::uint32_t padding = 64;  // bytes past 3 * width on every line
    int dequeueError = 0;        // errno of every dequeue from now on, 0: none
    // Lowers only the reported bytesused; the pixels themselves are still written in full.
    std::uint32_t shortBy = 0;   // bytes missing from every picture from now on

    // What the source did.
    int opens = 0, closes = 0, maps = 0, unmaps = 0;
    // streaming is also false before the start, so streamedOff records separately that
    // VIDIOC_STREAMOFF really arrived.
    bool streaming = false, streamedOff = false;
    std::map<std::uint32_t, int> controls{{V4L2_CID_BRIGHTNESS, 128},
                                          {V4L2_CID_POWER_LINE_FREQUENCY, 1}};

    // Driver state.
    int readEnd = -1, writeEnd = -1;
    std::uint32_t width = 0, height = 0, stride = 0;
    // Indexed by buffer number; null means not mapped at the moment.
    std::vector<void*> buffers;
    std::deque<std::uint32_t> queued;
    int pictures = 0;
};

// Not recursive: code that holds it, including a function passed to WithCamera, must not call a
// v4l2_ entry point or WithCamera again, or it deadlocks.
std::mutex gMutex;
FakeCamera gCamera;

FakeCamera& Camera() {
    return gCamera;
}

int Fail(int error) {
    errno = error;
    return -1;
}

std::size_t ImageSize(const FakeCamera& c) {
    return static_cast<std::size_t>(c.stride) * c.height;
}

int Ioctl(FakeCamera& c, unsigned long request, void* arg) {
    switch (request) {
        case VIDIOC_S_FMT: {
            auto* f = static_cast<v4l2_format*>(arg);
            // The nearest offered size by area.
            const long want = static_cast<long>(f->fmt.pix.width) * f->fmt.pix.height;
            // For 600x440 the wanted area is 264000. 640x480 is off by 43200 and 320x240 by
            // 187200, so 640x480 wins. On a tie the earlier entry stays, because the comparison is
            // strict.
            std::pair<int, int> best = c.sizes.front();
            for (const auto& s : c.sizes)
                if (std::labs(static_cast<long>(s.first) * s.second - want) <
                    std::labs(static_cast<long>(best.first) * best.second - want))
                    best = s;
            c.width = static_cast<std::uint32_t>(best.first);
            c.height = static_cast<std::uint32_t>(best.second);
            c.stride = 3 * c.width + c.padding;
            f->fmt.pix.width = c.width;
            f->fmt.pix.height = c.height;
            f->fmt.pix.bytesperline = c.stride;
            f->fmt.pix.sizeimage = static_cast<std::uint32_t>(ImageSize(c));
            f->fmt.pix.pixelformat = c.answeredFormat;
            return 0;
        }
        case VIDIOC_REQBUFS: {
            auto* r = static_cast<v4l2_requestbuffers*>(arg);
            // Grants three buffers at most, so the source has to work with the count written back
            // and not the one it asked for.
            r->count = std::min<std::uint32_t>(r->count, 3);
            c.buffers.assign(r->count, nullptr);
            return 0;
        }
        case VIDIOC_QUERYBUF: {
            auto* b = static_cast<v4l2_buffer*>(arg);
            if (b->index >= c.buffers.size()) return Fail(EINVAL);
            b->length = static_cast<std::uint32_t>(ImageSize(c));
            // The offset is just the buffer number, which v4l2_mmap turns back into an index.
            b->m.offset = b->index;
            return 0;
        }
        case VIDIOC_QBUF: {
            const auto* b = static_cast<v4l2_buffer*>(arg);
            // An unmapped buffer is refused because VIDIOC_DQBUF later writes the picture through
            // this pointer.
            if (b->index >= c.buffers.size() || !c.buffers[b->index]) return Fail(EINVAL);
            c.queued.push_back(b->index);
            return 0;
        }
        case VIDIOC_DQBUF: {
            // Tested before the pipe is read, so a failing dequeue uses up neither the waiting
            // byte nor a queued buffer.
            if (c.dequeueError) return Fail(c.dequeueError);
            char ready;
            // The queue is checked first: with no buffer queued the byte stays in the pipe and the
            // picture remains ready for a later dequeue.
            if (c.queued.empty() || ::read(c.readEnd, &ready, 1) != 1) return Fail(EAGAIN);
            auto* b = static_cast<v4l2_buffer*>(arg);
            b->index = c.queued.front();
            c.queued.pop_front();
            auto* p = static_cast<std::uint8_t*>(c.buffers[b->index]);
            std::memset(p, 0xEE, ImageSize(c));  // the padding stays 0xEE
            for (std::uint32_t y = 0; y < c.height; ++y)
                for (std::uint32_t x = 0; x < c.width; ++x)
                    for (int k = 0; k < 3; ++k)
                        p[y * c.stride + 3 * x + k] =
                            FakeSample(static_cast<int>(x), static_cast<int>(y), k, c.pictures);
            // Counts every dequeued picture, short ones included, so a picture the source drops
            // still uses up a number.
            ++c.pictures;
            // At 320x240 a line takes 3 * 320 + 64 = 1024 bytes and the picture 245760. The last
            // pixel ends at byte 245696, so a shortBy of 64 loses only padding, while 65 cuts into
            // the pixels.
            b->bytesused = static_cast<std::uint32_t>(ImageSize(c)) - c.shortBy;
            return 0;
        }
        case VIDIOC_STREAMON:
            c.streaming = true;
            return 0;
        case VIDIOC_STREAMOFF:
            c.streaming = false;
            c.streamedOff = true;
            return 0;
        case VIDIOC_QUERYCTRL: {
            auto* q = static_cast<v4l2_queryctrl*>(arg);
            const std::uint32_t after = q->id & ~V4L2_CTRL_FLAG_NEXT_CTRL;
            // With the NEXT_CTRL flag the answer is the first control whose id is greater than the
            // given one. Starting from 0 this yields brightness, then the power line frequency,
            // then EINVAL, which ends the listing. Without the flag the id must match exactly.
            auto it = c.controls.upper_bound(after);
            if (!(q->id & V4L2_CTRL_FLAG_NEXT_CTRL)) it = c.controls.find(after);
            if (it == c.controls.end()) return Fail(EINVAL);
            *q = v4l2_queryctrl{};
            // The reset above wiped the request's id together with its flag, so the id of the
            // control found is filled in again.
            q->id = it->first;
            if (it->first == V4L2_CID_BRIGHTNESS) {
                q->type = V4L2_CTRL_TYPE_INTEGER;
                std::strcpy(reinterpret_cast<char*>(q->name), "Brightness");
                q->maximum = 255;
                q->step = 1;
                q->default_value = 128;
            } else {
                q->type = V4L2_CTRL_TYPE_MENU;
                std::strcpy(reinterpret_cast<char*>(q->name), "Power Line Frequency");
                // The minimum stays 0 from the reset, so the menu indexes run from 0 to 2,
                // matching kNames in VIDIOC_QUERYMENU.
                q->maximum = 2;
                q->step = 1;
            }
            return 0;
        }
        case VIDIOC_QUERYMENU: {
            auto* m = static_cast<v4l2_querymenu*>(arg);
            static const char* const kNames[] = {"Disabled", "50 Hz", "60 Hz"};
            if (m->id != V4L2_CID_POWER_LINE_FREQUENCY || m->index > 2) return Fail(EINVAL);
            std::strcpy(reinterpret_cast<char*>(m->name), kNames[m->index]);
            return 0;
        }
        case VIDIOC_G_CTRL:
        case VIDIOC_S_CTRL: {
            auto* v = static_cast<v4l2_control*>(arg);
            const auto it = c.controls.find(v->id);
            if (it == c.controls.end()) return Fail(EINVAL);
            if (request == VIDIOC_G_CTRL)
                v->value = it->second;
            else
                it->second = v->value;
            return 0;
        }
        default:
            return Fail(ENOTTY);
    }
}

}  // namespace

// The libv4l2 entry points the source calls.
extern "C" {

int v4l2_open(const char* file, int, ...) {
    std::lock_guard lock(gMutex);
    FakeCamera& c = Camera();
    // A readEnd of 0 or more means the camera is already open, so a second open without a close
    // fails too.
    if (std::strcmp(file, kDevicePath) != 0 || c.readEnd >= 0) return Fail(ENOENT);
    int fds[2];
    // Non-blocking matters because VIDIOC_DQBUF reads the pipe with gMutex held: a blocking read
    // on an empty pipe would keep the test from ever taking the lock.
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
    c.readEnd = fds[0];
    c.writeEnd = fds[1];
    ++c.opens;
    return c.readEnd;
}

int v4l2_close(int fd) {
    std::lock_guard lock(gMutex);
    FakeCamera& c = Camera();
    if (fd != c.readEnd) return Fail(EBADF);
    ::close(c.readEnd);
    ::close(c.writeEnd);
    c.readEnd = c.writeEnd = -1;
    ++c.closes;
    return 0;
}

int v4l2_ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    std::lock_guard lock(gMutex);
    FakeCamera& c = Camera();
    if (fd != c.readEnd) return Fail(EBADF);
    return Ioctl(c, request, arg);
}

void* v4l2_mmap(void*, size_t length, int prot, int flags, int fd, int64_t offset) {
    std::lock_guard lock(gMutex);
    FakeCamera& c = Camera();
    const auto index = static_cast<std::size_t>(offset);
    // Fails on a buffer that is already mapped, on a length other than the full picture size and
    // on a mapping that is not shared.
    if (fd != c.readEnd || index >= c.buffers.size() || c.buffers[index] ||
        length != ImageSize(c) || !(flags & MAP_SHARED)) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    void* p = ::mmap(nullptr, length, prot, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
        c.buffers[index] = p;
        ++c.maps;
    }
    return p;
}

int v4l2_munmap(void* start, size_t length) {
    std::lock_guard lock(gMutex);
    FakeCamera& c = Camera();
    // The buffer is found by its start address, and clearing its slot makes VIDIOC_QBUF refuse it
    // until it is mapped again.
    for (void*& b : c.buffers)
        if (b == start) {
            b = nullptr;
            ++c.unmaps;
            return ::munmap(start, length);
        }
    return Fail(EINVAL);
}

}  // extern "C"

namespace vorma {
namespace {

using namespace std::chrono_literals;

class V4l2CaptureSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::lock_guard lock(gMutex);
        // The camera is a global that outlives each test, so counters and settings have to start
        // afresh here.
        gCamera = FakeCamera{};
    }

    // Makes one more picture ready for the streaming thread.
    void DeliverPicture() {
        int fd;
        {
            std::lock_guard lock(gMutex);
            fd = gCamera.writeEnd;
        }
        // The byte makes the read end readable, which wakes a poll() on it. A failed assertion
        // leaves only this helper; the calling test carries on.
        ASSERT_EQ(::write(fd, "p", 1), 1);
    }

    template <typename F>
    auto WithCamera(F f) {
        std::lock_guard lock(gMutex);
        return f(gCamera);
    }

    // Compares counts instead of expecting fixed numbers, so it also holds when the device was
    // never opened.
    void ExpectAllReleased() {
        WithCamera([](FakeCamera& c) {
            EXPECT_EQ(c.opens, c.closes);
            EXPECT_EQ(c.maps, c.unmaps);
            EXPECT_FALSE(c.streaming);
        });
    }

    // As a fixture member it outlives the source, which is a local of each test body.
    SampleGrabberCallback sink_;
};

TEST_F(V4l2CaptureSourceTest, TakesTheNearestSizeAndDeliversItBottomLineFirst) {
    V4l2CaptureSource source(kDevicePath);
    ASSERT_TRUE(source.Start(600, 440, sink_));
    ASSERT_EQ(source.Width(), 640);
    ASSERT_EQ(source.Height(), 480);
    EXPECT_EQ(sink_.Width(), 640);

    for (int n = 0; n < 2; ++n) {
        DeliverPicture();
        std::vector<std::uint8_t> picture(640 * 480 * 3);
        ASSERT_TRUE(sink_.CopyTo(picture.data(), picture.size(), 2000ms)) << n;
        // The line padding of the driver is gone, and the top line comes last.
        bool same = true;
        for (int y = 0; y < 480 && same; ++y)
            for (int x = 0; x < 640 && same; ++x)
                for (int k = 0; k < 3; ++k)
                    same = same && picture[(479 - y) * 1920 + 3 * x + k] == FakeSample(x, y, k, n);
        EXPECT_TRUE(same) << "picture " << n;
    }
    source.Stop();
    WithCamera([](FakeCamera& c) { EXPECT_TRUE(c.streamedOff); });
    ExpectAllReleased();
}

TEST_F(V4l2CaptureSourceTest, FailedSetUpsLeaveNothingOpen) {
    struct Case {
        const char* what;
        const char* path;
        std::uint32_t format;
    };
    const Case cases[] = {
        {"no such device", "/fake/video9", V4L2_PIX_FMT_BGR24},
        {"no 24-bit conversion", kDevicePath, V4L2_PIX_FMT_YUYV},
    };
    for (const Case& c : cases) {
        WithCamera([&](FakeCamera& camera) { camera.answeredFormat = c.format; });
        V4l2CaptureSource source(c.path);
        EXPECT_FALSE(source.Start(640, 480, sink_)) << c.what;
        // The source still exists here, so a failed Start has to release everything itself and
        // cannot leave it to the destructor.
        ExpectAllReleased();
    }
}

TEST_F(V4l2CaptureSourceTest, ShortPicturesAreDroppedAndAnUnpluggedCameraStopsCleanly) {
    V4l2CaptureSource source(kDevicePath);
    ASSERT_TRUE(source.Start(320, 240, sink_));
    // A picture shorter than its lines is never copied from.
    WithCamera([](FakeCamera& c) { c.shortBy = c.padding + 1; });
    DeliverPicture();
    std::vector<std::uint8_t> picture(320 * 240 * 3);
    EXPECT_FALSE(sink_.CopyTo(picture.data(), picture.size(), 300ms));
    // A picture that lacks only the last line's padding is whole.
    WithCamera([](FakeCamera& c) { c.shortBy = c.padding; });
    DeliverPicture();
    ASSERT_TRUE(sink_.CopyTo(picture.data(), picture.size(), 2000ms));
    // The buffer begins with the bottom line, hence row 239. Red is 1 because the dropped picture
    // was number 0.
    EXPECT_EQ(picture[1], FakeSample(0, 239, 1, 1));
    EXPECT_EQ(picture[2], FakeSample(0, 239, 2, 1)) << "the second picture";

    // Unplugged: the streaming thread ends on its own and no picture comes any more.
    WithCamera([](FakeCamera& c) { c.dequeueError = ENODEV; });
    // The byte is needed to make the pipe readable, so that the thread gets as far as a dequeue
    // and meets ENODEV.
    DeliverPicture();
    EXPECT_FALSE(sink_.CopyTo(picture.data(), picture.size(), 300ms));
    source.Stop();
    ExpectAllReleased();
}

TEST_F(V4l2CaptureSourceTest, ListsAndSetsTheDriversControls) {
    V4l2CaptureSource source(kDevicePath);
    EXPECT_TRUE(source.Controls().empty()) << "not started";
    ASSERT_TRUE(source.Start(320, 240, sink_));
    const std::vector<CaptureControl> controls = source.Controls();
    // The entries are indexed below, so a wrong count must end the test. Brightness comes first
    // because the fake lists controls by ascending id.
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0].name, "Brightness");
    EXPECT_EQ(controls[0].kind, CaptureControl::Kind::Integer);
    EXPECT_EQ(controls[0].value, 128);
    EXPECT_EQ(controls[1].name, "Power Line Frequency");
    EXPECT_EQ(controls[1].kind, CaptureControl::Kind::Menu);
    const std::vector<std::pair<int, std::string>> menu{
        {0, "Disabled"}, {1, "50 Hz"}, {2, "60 Hz"}};
    EXPECT_EQ(controls[1].menu, menu);

    EXPECT_TRUE(source.SetControl(V4L2_CID_BRIGHTNESS, 90));
    EXPECT_EQ(source.Controls()[0].value, 90);
    EXPECT_FALSE(source.SetControl(V4L2_CID_CONTRAST, 1)) << "a control the driver lacks";
    source.Stop();
    // The same control took a value while the camera ran, so this refusal comes from the stop and
    // not from the id.
    EXPECT_FALSE(source.SetControl(V4L2_CID_BRIGHTNESS, 1)) << "stopped";
    ExpectAllReleased();
}

}  // namespace
}  // namespace vorma
