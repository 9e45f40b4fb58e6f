// A scripted camera driver at the system call boundary, for tests only (never installed).
// Loaded with LD_PRELOAD, it answers open, ioctl, mmap, munmap, poll and close for scripted
// device nodes (see ScriptedCamera.h), both as plain C calls and as the raw syscall()
// calls that libv4l2 and its plugins make, so that the real libv4l2 runs on top: its
// format emulation, MJPEG decoding, multi-planar plugin and error paths all see a device.
// Every other call goes on to the C library untouched.
#include <dlfcn.h>
#include <fcntl.h>

#include <cstdio>
// jpeglib.h needs FILE declared before it.
#include <jpeglib.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/video/ScriptedCamera.h"

namespace {

using Clock = std::chrono::steady_clock;

// The C library's own functions, found once.
template <typename F>
F Next(const char* name) {
    // RTLD_NEXT starts the search behind this library. A plain call would find the wrapper defined
    // below and recurse without end.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
using OpenFn = int (*)(const char*, int, ...);
using OpenatFn = int (*)(int, const char*, int, ...);
using CloseFn = int (*)(int);
using IoctlFn = int (*)(int, unsigned long, ...);
using MmapFn = void* (*)(void*, size_t, int, int, int, off_t);
using MunmapFn = int (*)(void*, size_t);
using PollFn = int (*)(pollfd*, nfds_t, int);
using SyscallFn = long (*)(long, ...);

// The C library's function `name`, looked up at its first use (looking up while the
// program loads is too early under the sanitizers).
template <typename F>
F Real(std::atomic<F>& slot, const char* name) {
    // No lock is needed: threads that race here look up the same name and store the same pointer.
    F f = slot.load(std::memory_order_acquire);
    if (!f) {
        f = Next<F>(name);
        slot.store(f, std::memory_order_release);
    }
    return f;
}

// The slots are null from constant initialization, so the wrappers can be called by start-up code
// that runs before this library's constructors.
struct RealFunctions {
    std::atomic<CloseFn> close{nullptr};
    std::atomic<MmapFn> mmap{nullptr};
    std::atomic<MunmapFn> munmap{nullptr};
    std::atomic<PollFn> poll{nullptr};
    std::atomic<OpenFn> open{nullptr}, open64{nullptr};
    // These variants take no mode argument, hence their own pointer type.
    std::atomic<int (*)(const char*, int)> open_2{nullptr}, open64_2{nullptr};
    std::atomic<OpenatFn> openat{nullptr}, openat64{nullptr};
    std::atomic<IoctlFn> ioctl{nullptr};
    std::atomic<SyscallFn> syscall{nullptr};
};
RealFunctions gReal;

CloseFn RealClose() {
    return Real(gReal.close, "close");
}
MmapFn RealMmap() {
    return Real(gReal.mmap, "mmap");
}
MunmapFn RealMunmap() {
    return Real(gReal.munmap, "munmap");
}

// A pixel format with its sizes. ParseLines keeps a format only if it has a code and at least one
// size, which is why Choose may call front() on the sizes.
struct Format {
    std::uint32_t fourcc = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
};

// What a device node's text asks for; the values here hold where the text says nothing. After
// ParseLines neither the formats nor the rates are empty, and other code relies on that.
struct Script {
    std::string card = "Scripted Camera";
    std::string bus = "platform:scripted";
    bool mplane = false;
    std::vector<Format> formats;
    std::vector<int> rates{30};
    std::uint32_t padding = 0;
    std::uint32_t buffers = 8;
    int streamOnDelayMs = 0;
    int openDelayMs = 0;
    // A negative start means that no failures are scripted. The count goes down with each failure
    // delivered, so it holds what is left of the burst.
    int eioAfter = -1, eioCount = 0, eioErrno = EIO;
    int errorEvery = 0;
    int truncateEvery = 0;
    // Below zero the menu control does not exist at all; 0 is already a valid maximum with a
    // single entry.
    int menuMaximum = -1;
    bool alternateFields = false;
    bool detail = false;
};

// Returns 0 for a name that is not four characters long, which makes ParseLines drop the format.
// "MJPG" and "RGB3" yield the codes of V4L2_PIX_FMT_MJPEG and V4L2_PIX_FMT_RGB24.
std::uint32_t Fourcc(const std::string& s) {
    if (s.size() != 4) return 0;
    return v4l2_fourcc(s[0], s[1], s[2], s[3]);
}

// Applies the text on top of what the script already holds, so the same function serves the first
// reading and lines injected later. Format lines add to the list, while the other settings are
// overwritten. Unknown keys are skipped, and so is the marker on the first line.
void ParseLines(const std::string& text, Script& s) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key == "card" || key == "bus") {
            std::string rest;
            // Takes the rest of the line, so that names may contain spaces; only the blanks in
            // front are dropped.
            std::getline(in >> std::ws, rest);
            (key == "card" ? s.card : s.bus) = rest;
        } else if (key == "mplane") {
            s.mplane = true;
        } else if (key == "format") {
            Format f;
            std::string name, size;
            in >> name;
            f.fourcc = Fourcc(name);
            // "format YUYV 640x480 320x240" yields one format with two sizes. A word that is not
            // of the form WxH is passed over without ending the line.
            while (in >> size) {
                unsigned w = 0, h = 0;
                if (std::sscanf(size.c_str(), "%ux%u", &w, &h) == 2) f.sizes.emplace_back(w, h);
            }
            if (f.fourcc && !f.sizes.empty()) s.formats.push_back(f);
        } else if (key == "fps") {
            // A new fps line replaces the earlier rates. If no positive number follows, 30 is put
            // in so that front() stays valid.
            s.rates.clear();
            for (int r; in >> r;)
                if (r > 0) s.rates.push_back(r);
            if (s.rates.empty()) s.rates.push_back(30);
        } else if (key == "padding") {
            in >> s.padding;
        } else if (key == "buffers") {
            in >> s.buffers;
        } else if (key == "streamon-delay-ms") {
            in >> s.streamOnDelayMs;
        } else if (key == "open-delay-ms") {
            in >> s.openDelayMs;
        } else if (key == "eio" || key == "epipe") {
            in >> s.eioAfter >> s.eioCount;
            // Both keys share one burst, so the later line decides when it starts, how long it
            // lasts and which error it gives.
            s.eioErrno = key == "eio" ? EIO : EPIPE;
        } else if (key == "error-every") {
            in >> s.errorEvery;
        } else if (key == "truncate-every") {
            in >> s.truncateEvery;
        } else if (key == "menu-maximum") {
            in >> s.menuMaximum;
        } else if (key == "alternate-fields") {
            s.alternateFields = true;
        } else if (key == "detail") {
            s.detail = true;
        }
    }
    // Covers a script without a usable format line; code that picks the first format needs one to
    // be there.
    if (s.formats.empty()) s.formats.push_back({V4L2_PIX_FMT_YUYV, {{640, 480}}});
}

// One device node; shared by every descriptor open on it.
struct Device {
    std::string path;
    Script script;
    // Set by unplugging and not taken back. A later open of the same path gets a new Device, while
    // old descriptors keep this one and go on answering ENODEV.
    bool gone = false;
    int opens = 0, streamOns = 0, pictures = 0, errorFlagged = 0;
    std::atomic<int> maps{0};  // under gMapMutex, read under either
    int menuQueries = 0;
    // Control values belong to the device, so a value set through one descriptor is read back
    // through another.
    std::map<std::uint32_t, int> controls{{V4L2_CID_BRIGHTNESS, 128}};
    // The last format set, for the stats.
    std::uint32_t field = V4L2_FIELD_NONE, pixelFormat = 0;
    int width = 0, height = 0, rate = 30;
};

// A buffer goes from User to Queued with QBUF, to Done when the producer has filled it, and back
// to User with DQBUF. Stopping the stream puts every buffer back to User.
enum class BufState { User, Queued, Done };

// One open descriptor with its own format and queue.
struct Open {
    // Shared ownership keeps the device alive for this descriptor even after its path has been
    // given to a new Device.
    std::shared_ptr<Device> dev;
    int fd = -1;  // an eventfd: readable while pictures wait
    std::uint32_t fourcc = 0, width = 0, height = 0, field = V4L2_FIELD_NONE;
    std::uint32_t bytesPerLine = 0, sizeImage = 0;
    int rate = 30;
    // All buffers lie in this one memory file, buffer i at i * bufSize. The driver writes through
    // its own mapping at base, and clients map the same file, so they see the pictures without a
    // copy.
    int memfd = -1;
    std::uint8_t* base = nullptr;
    std::size_t bufSize = 0;
    std::vector<BufState> bufs;
    // Indexed like bufs, and given the same size as it by REQBUFS.
    std::vector<std::uint32_t> used, flags, sequence;
    // Both hold buffer indices, oldest first, so buffers are filled in the order they were queued
    // and handed out in the order they were filled.
    std::deque<std::uint32_t> queued, done;
    bool streaming = false;
    bool stopProducer = false;
    std::thread producer;
    std::vector<std::vector<std::uint8_t>> pictures;  // one stream's pictures, in turn
    // Counts over the life of the descriptor: stopping and starting the stream does not set it or
    // dequeued back to zero.
    int produced = 0;
    int dequeued = 0;
};

// Guards the tables below and everything in the devices and descriptors they hold, apart from the
// mapping counts. Producer threads take it as well.
std::mutex gMutex;
// Wakes producers that are to stop. It is shared by every stream, so each waiter checks its own
// stop flag.
std::condition_variable gChanged;
std::map<std::string, std::shared_ptr<Device>> gDevices;
std::map<int, std::shared_ptr<Open>> gOpens;
// The mappings have a lock of their own that is never held while anything else is called:
// munmap comes from inside any code, the sanitizers' allocators among it, also while
// gMutex is held.
std::mutex gMapMutex;
// Keyed by the start address of the mapping, which is what munmap is called with.
std::map<void*, std::shared_ptr<Device>> gMaps;
// Mappings and descriptors of scripted devices that exist: while there are none, every
// call goes straight on without a lock (the sanitizers' run-time libraries map memory
// from inside their own locks).
std::atomic<int> gMapCount{0};
// Changed together with gOpens while gMutex is held, but read without it to skip the lock.
std::atomic<int> gOpenCount{0};

int Fail(int e) {
    errno = e;
    return -1;
}

// Tells a scripted node by three tests, cheapest first: the file name starts with "video", it is a
// regular file, and it begins with the marker. Real camera nodes are character devices and drop
// out at the second test. On success the text is left in `script`.
bool IsScriptedNode(const char* path, std::string& script) {
    if (!path) return false;
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    if (std::strncmp(base, "video", 5) != 0) return false;
    struct stat st {};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    FILE* f = std::fopen(path, "re");
    if (!f) return false;
    // Only the first 4095 bytes of a script count; the last byte is kept for the terminator that
    // strncmp relies on.
    char buf[4096];
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    if (std::strncmp(buf, "#scripted-camera", 16) != 0) return false;
    script.assign(buf, n);
    return true;
}

// The caller must hold gMutex. The shared pointer returned keeps the descriptor's state alive
// while the lock is let go for a time, as StopStream does.
std::shared_ptr<Open> Find(int fd) {
    const auto it = gOpens.find(fd);
    return it == gOpens.end() ? nullptr : it->second;
}

bool IsOurs(int fd) {
    // This test comes before the lock, so that calls made while no scripted device is open never
    // wait here.
    if (gOpenCount == 0) return false;
    std::lock_guard lock(gMutex);
    return gOpens.count(fd) != 0;
}

const Format* FindFormat(const Script& s, std::uint32_t fourcc) {
    for (const Format& f : s.formats)
        if (f.fourcc == fourcc) return &f;
    return nullptr;
}

// Derives the line length and picture size from the format and size already set in `o`, so it has
// to run after each change of these. YUYV at 640 x 480 with a padding of 32 gives 1312 bytes a
// line and 629760 in all.
void Layout(Open& o) {
    const std::uint32_t pad = o.dev->script.padding;
    switch (o.fourcc) {
        case V4L2_PIX_FMT_MJPEG:
            // Compressed pictures have no line length. The size is an upper bound of two bytes a
            // pixel and some room for headers: 618496 for 640 x 480.
            o.bytesPerLine = 0;
            o.sizeImage = o.width * o.height * 2 + 4096;
            return;
        case V4L2_PIX_FMT_NV12:
            o.bytesPerLine = o.width + pad;
            // The half-height colour plane follows the luma plane with the same line length, so
            // 640 x 480 without padding takes 460800 bytes.
            o.sizeImage = o.bytesPerLine * o.height * 3 / 2;
            return;
        case V4L2_PIX_FMT_RGB24:
        case V4L2_PIX_FMT_BGR24:
            o.bytesPerLine = o.width * 3 + pad;
            break;
        default:
            o.bytesPerLine = o.width * 2 + pad;
    }
    o.sizeImage = o.bytesPerLine * o.height;
}

// The driver's choice for a request: an offered format, the nearest offered size.
void Choose(const Script& s, std::uint32_t& fourcc, std::uint32_t& w, std::uint32_t& h,
            std::uint32_t& field) {
    // A request is adjusted, not refused: an unknown pixel format becomes the first one offered.
    const Format* f = FindFormat(s, fourcc);
    if (!f) f = &s.formats.front();
    fourcc = f->fourcc;
    auto best = f->sizes.front();
    // Distance is the difference in width plus that in height, taken as signed numbers so that a
    // smaller size does not wrap round. For 400 x 300, 640 x 480 is 420 away and 320 x 240 is 140
    // away, so the latter wins. On a tie the size listed first stays.
    auto distance = [&](std::pair<std::uint32_t, std::uint32_t> z) {
        return std::labs(static_cast<long>(z.first) - static_cast<long>(w)) +
               std::labs(static_cast<long>(z.second) - static_cast<long>(h));
    };
    for (const auto& z : f->sizes)
        if (distance(z) < distance(best)) best = z;
    w = best.first;
    h = best.second;
    // Alternating fields arrive one at a time, each with every other line, so a height of 480
    // becomes 240. A request that names a field order gets progressive pictures.
    if (field == V4L2_FIELD_ANY && s.alternateFields) {
        field = V4L2_FIELD_ALTERNATE;
        h /= 2;
    } else {
        field = V4L2_FIELD_NONE;
    }
}

std::vector<std::uint8_t> Jpeg(std::uint32_t w, std::uint32_t h, int luma, bool detail) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null buffer the library allocates the output itself and updates `out` and `size` as
    // it grows; it has to be released with free() once copied.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    jpeg_start_compress(&c, TRUE);
    // Red, green and blue all get the luma value, so the picture is grey. Without detail this one
    // line is written for each row.
    std::vector<std::uint8_t> line(w * 3, static_cast<std::uint8_t>(luma));
    std::uint32_t noise = 12345;
    // jpeg_write_scanlines advances next_scanline, which is what ends the loop.
    while (c.next_scanline < h) {
        if (detail)
            for (std::uint32_t i = 0; i < w * 3; ++i) {
                // The generator starts from a fixed value for each picture, so the same arguments
                // give the same bytes in every run.
                noise = noise * 1103515245 + 12345;
                const std::uint32_t x = i / 3, y = c.next_scanline;
                // The pattern adds 0 to 63 and the noise 0 to 31. At the brightest luma, 208, the
                // sum can reach 302 and wraps round to 46, which adds hard edges.
                line[i] = static_cast<std::uint8_t>((luma + ((x ^ y) & 63) + (noise >> 27)) & 0xFF);
            }
        JSAMPROW row = line.data();
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<std::uint8_t> jpeg(out, out + size);
    std::free(out);
    jpeg_destroy_compress(&c);
    return jpeg;
}

// The eight pictures a stream cycles through, in the device's format and layout.
void MakePictures(Open& o) {
    // The pictures are made before the stream starts, so that the producer only has to copy. They
    // fit the format set at that moment, which S_FMT refuses to change while buffers exist.
    o.pictures.clear();
    for (int k = 0; k < 8; ++k) {
        const int luma = vorma::test::ScriptedLuma(k);
        if (o.fourcc == V4L2_PIX_FMT_MJPEG) {
            o.pictures.push_back(Jpeg(o.width, o.height, luma, o.dev->script.detail));
            continue;
        }
        std::vector<std::uint8_t> p(o.sizeImage, 0xEE);  // padding stays 0xEE
        // Y'CbCr of a grey of this luma (libv4l2 takes the full range, as JPEG does).
        const auto y = static_cast<std::uint8_t>(luma);
        for (std::uint32_t row = 0; row < o.height; ++row) {
            std::uint8_t* line = p.data() + static_cast<std::size_t>(row) * o.bytesPerLine;
            for (std::uint32_t x = 0; x < o.width; ++x) {
                switch (o.fourcc) {
                    case V4L2_PIX_FMT_NV12:
                        line[x] = y;
                        break;
                    case V4L2_PIX_FMT_RGB24:
                    case V4L2_PIX_FMT_BGR24:
                        // In a grey all three bytes are equal, so the order of red and blue makes
                        // no difference.
                        std::memset(line + 3 * x, luma, 3);
                        break;
                    default:
                        // Luma sits in the even bytes and the two colour parts share the odd ones;
                        // 128 means no colour.
                        line[2 * x] = y;
                        line[2 * x + 1] = 128;
                }
            }
        }
        // The colour plane begins after o.height luma lines and has half as many; its padding also
        // stays as filled above.
        if (o.fourcc == V4L2_PIX_FMT_NV12)
            for (std::uint32_t row = 0; row < o.height / 2; ++row)
                std::memset(p.data() + static_cast<std::size_t>(o.height + row) * o.bytesPerLine,
                            128, o.width);
        o.pictures.push_back(std::move(p));
    }
}

// Adds one to the eventfd's count, which makes the descriptor readable for poll. The eventfd is in
// semaphore mode, so each read takes away just one.
void Signal(const Open& o) {
    const std::uint64_t one = 1;
    if (::write(o.fd, &one, sizeof one) < 0) {
    }
}

// Reads one count at a time until the descriptor has none left. It ends only because the eventfd
// is non-blocking and then fails with EAGAIN.
void Drain(const Open& o) {
    std::uint64_t n;
    while (::read(o.fd, &n, sizeof n) > 0) {
    }
}

// The body of a stream's thread: at each picture time it fills the oldest queued buffer and moves
// it to `done`. It holds gMutex except while waiting, so no ioctl sees a half-written buffer. Its
// own shared pointer keeps the descriptor's state alive.
void Produce(std::shared_ptr<Open> o) {
    auto next = Clock::now();
    std::unique_lock lock(gMutex);
    while (!o->stopProducer) {
        // Deadlines are added to the one before, not to the present time, so copying does not slow
        // the rate. At 30 pictures a second the step is 33333 microseconds. The rate is read anew
        // each time, so S_PARM also works on a running stream.
        next += std::chrono::microseconds(1000000 / std::max(o->rate, 1));
        // The condition makes wake-ups meant for other streams harmless: the wait goes on until
        // the deadline or the stop.
        gChanged.wait_until(lock, next, [&] { return o->stopProducer; });
        if (o->stopProducer) break;
        if (o->dev->gone || o->queued.empty()) continue;  // no buffer: the picture is lost
        const std::uint32_t i = o->queued.front();
        o->queued.pop_front();
        const std::vector<std::uint8_t>& pic = o->pictures[o->produced % o->pictures.size()];
        // Keeps the copy within one buffer, since the next buffer follows directly behind it.
        std::size_t n = std::min(pic.size(), o->bufSize);
        const Script& s = o->dev->script;
        // Counted before the tests below, so "every 3" hits the third, sixth and ninth picture. A
        // picture lost for want of a buffer is not counted and leaves no gap in the sequence
        // numbers.
        ++o->produced;
        if (o->fourcc == V4L2_PIX_FMT_MJPEG && s.truncateEvery > 0 &&
            o->produced % s.truncateEvery == 0)
            n /= 2;
        o->flags[i] =
            (s.errorEvery > 0 && o->produced % s.errorEvery == 0) ? V4L2_BUF_FLAG_ERROR : 0;
        // A damaged buffer holds no picture: bytes no grey picture has.
        if (o->flags[i])
            std::memset(o->base + i * o->bufSize, 0xFF, n);
        else
            std::memcpy(o->base + i * o->bufSize, pic.data(), n);
        o->used[i] = static_cast<std::uint32_t>(n);
        o->sequence[i] = static_cast<std::uint32_t>(o->produced - 1);
        o->bufs[i] = BufState::Done;
        // The buffer goes into the list before the descriptor is made readable, so the count
        // stands for a picture that can be fetched.
        o->done.push_back(i);
        Signal(*o);
    }
}

// Ends the producer and returns all buffers to the client. It may be called when nothing is
// streaming, as closing does. The caller's lock is released in between, so anything learned before
// the call may have changed.
void StopStream(Open& o, std::unique_lock<std::mutex>& lock) {
    if (o.producer.joinable()) {
        o.stopProducer = true;
        gChanged.notify_all();
        std::thread t = std::move(o.producer);
        // The producer needs gMutex to wake up and see the flag; joining it with the lock held
        // would deadlock. The thread was moved out first, so another caller finds nothing left to
        // join.
        lock.unlock();
        t.join();
        lock.lock();
    }
    o.streaming = false;
    o.queued.clear();
    o.done.clear();
    for (auto& b : o.bufs) b = BufState::User;
    // Removes the counts of pictures that were never fetched, or poll would still report some
    // after the restart.
    Drain(o);
}

// The stream must be stopped first, because the producer writes through base. The length to unmap
// comes from bufs, which is therefore cleared last. Mappings held by clients stay valid, as they
// keep the memory file alive themselves.
void FreeBuffers(Open& o) {
    if (o.base) RealMunmap()(o.base, o.bufSize * o.bufs.size());
    if (o.memfd >= 0) RealClose()(o.memfd);
    o.base = nullptr;
    o.memfd = -1;
    o.bufs.clear();
}

bool TypeOk(const Open& o, std::uint32_t type) {
    // A device answers to one buffer type only, so a multi-planar one refuses single-planar
    // requests and the other way round.
    return type == (o.dev->script.mplane ? V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE
                                         : V4L2_BUF_TYPE_VIDEO_CAPTURE);
}

void FillFormat(const Open& o, v4l2_format* f) {
    if (o.dev->script.mplane) {
        auto& p = f->fmt.pix_mp;
        // Clears the caller's structure first, so no field of the request is left in the answer.
        p = v4l2_pix_format_mplane{};
        p.width = o.width;
        p.height = o.height;
        p.pixelformat = o.fourcc;
        p.field = o.field;
        // NV12 too is delivered as one plane, with the colour part behind the luma.
        p.num_planes = 1;
        p.plane_fmt[0].bytesperline = o.bytesPerLine;
        p.plane_fmt[0].sizeimage = o.sizeImage;
        p.colorspace = V4L2_COLORSPACE_SRGB;
    } else {
        auto& p = f->fmt.pix;
        p = v4l2_pix_format{};
        p.width = o.width;
        p.height = o.height;
        p.pixelformat = o.fourcc;
        p.field = o.field;
        p.bytesperline = o.bytesPerLine;
        p.sizeimage = o.sizeImage;
        p.colorspace = V4L2_COLORSPACE_SRGB;
    }
}

// The flags reflect the buffer's state at the time of the call, so callers change bufs[i] first.
// The error flag is not set here; DQBUF adds it.
void FillBuffer(const Open& o, std::uint32_t i, v4l2_buffer* b) {
    b->index = i;
    b->flags = V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
    if (o.bufs[i] == BufState::Queued) b->flags |= V4L2_BUF_FLAG_QUEUED;
    if (o.bufs[i] == BufState::Done) b->flags |= V4L2_BUF_FLAG_DONE;
    b->field = o.field;
    b->memory = V4L2_MEMORY_MMAP;
    b->sequence = o.sequence[i];
    if (o.dev->script.mplane) {
        b->length = 1;
        // The caller supplies the array of planes and may leave it out; then only the common
        // fields are filled.
        if (b->m.planes) {
            b->m.planes[0].length = o.sizeImage;
            b->m.planes[0].m.mem_offset = static_cast<std::uint32_t>(i * o.bufSize);
            b->m.planes[0].bytesused = o.used[i];
        }
    } else {
        b->length = o.sizeImage;
        // The client passes this offset back to mmap, where MapNode uses it as the place in the
        // memory file.
        b->m.offset = static_cast<std::uint32_t>(i * o.bufSize);
        b->bytesused = o.used[i];
    }
}

// With "eio 3 2" the first three dequeues succeed, the next two fail and later ones succeed again.
// Failures do not raise `dequeued`, so the condition holds until the count is used up.
bool ErrorPending(const Open& o) {
    const Script& s = o.dev->script;
    return o.streaming && s.eioCount > 0 && s.eioAfter >= 0 && o.dequeued >= s.eioAfter;
}

// Answers one request under gMutex. Two paths let the lock go for a time, the STREAMON delay and
// StopStream; `op` keeps the state alive through both.
int Ioctl(int fd, unsigned long request, void* arg) {
    std::unique_lock lock(gMutex);
    const std::shared_ptr<Open> op = Find(fd);
    // Reached when another thread closes the descriptor after the wrapper has asked IsOurs, since
    // the lock is not held between the two.
    if (!op) return Fail(EBADF);
    Open& o = *op;
    Device& d = *o.dev;
    Script& s = d.script;
    if (d.gone) return Fail(ENODEV);
    switch (request) {
        case VIDIOC_QUERYCAP: {
            auto* c = static_cast<v4l2_capability*>(arg);
            *c = v4l2_capability{};
            std::snprintf(reinterpret_cast<char*>(c->driver), sizeof c->driver, "scripted");
            std::snprintf(reinterpret_cast<char*>(c->card), sizeof c->card, "%s", s.card.c_str());
            std::snprintf(reinterpret_cast<char*>(c->bus_info), sizeof c->bus_info, "%s",
                          s.bus.c_str());
            c->version = 0x60100;
            c->device_caps = (s.mplane ? V4L2_CAP_VIDEO_CAPTURE_MPLANE : V4L2_CAP_VIDEO_CAPTURE) |
                             V4L2_CAP_STREAMING;
            c->capabilities = c->device_caps | V4L2_CAP_DEVICE_CAPS;
            return 0;
        }
        case VIDIOC_ENUM_FMT: {
            auto* f = static_cast<v4l2_fmtdesc*>(arg);
            // EINVAL past the last index is how V4L2 clients learn that a list has ended; the
            // other ENUM requests rely on it too.
            if (!TypeOk(o, f->type) || f->index >= s.formats.size()) return Fail(EINVAL);
            const std::uint32_t cc = s.formats[f->index].fourcc;
            // Saved because clearing the structure would wipe them, and the answer has to carry
            // them.
            const std::uint32_t index = f->index, type = f->type;
            *f = v4l2_fmtdesc{};
            f->index = index;
            f->type = type;
            f->pixelformat = cc;
            f->flags = cc == V4L2_PIX_FMT_MJPEG ? V4L2_FMT_FLAG_COMPRESSED : 0;
            std::snprintf(reinterpret_cast<char*>(f->description), sizeof f->description,
                          "%c%c%c%c", cc & 0xFF, (cc >> 8) & 0xFF, (cc >> 16) & 0xFF, cc >> 24);
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto* z = static_cast<v4l2_frmsizeenum*>(arg);
            const Format* f = FindFormat(s, z->pixel_format);
            if (!f || z->index >= f->sizes.size()) return Fail(EINVAL);
            z->type = V4L2_FRMSIZE_TYPE_DISCRETE;
            z->discrete.width = f->sizes[z->index].first;
            z->discrete.height = f->sizes[z->index].second;
            return 0;
        }
        case VIDIOC_ENUM_FRAMEINTERVALS: {
            auto* v = static_cast<v4l2_frmivalenum*>(arg);
            // The size asked about is not looked at: every size offers the same rates.
            if (!FindFormat(s, v->pixel_format) || v->index >= s.rates.size()) return Fail(EINVAL);
            v->type = V4L2_FRMIVAL_TYPE_DISCRETE;
            v->discrete.numerator = 1;
            v->discrete.denominator = static_cast<std::uint32_t>(s.rates[v->index]);
            return 0;
        }
        case VIDIOC_G_FMT:
        case VIDIOC_TRY_FMT:
        case VIDIOC_S_FMT: {
            auto* f = static_cast<v4l2_format*>(arg);
            if (!TypeOk(o, f->type)) return Fail(EINVAL);
            if (request == VIDIOC_G_FMT) {
                FillFormat(o, f);
                return 0;
            }
            // The buffers were sized for the present format, so it cannot change until REQBUFS has
            // freed them.
            if (request == VIDIOC_S_FMT && (o.streaming || !o.bufs.empty())) return Fail(EBUSY);
            // The request is worked out on a scratch object, so TRY_FMT can report the outcome and
            // leave the descriptor as it was.
            Open t;
            t.dev = o.dev;
            if (s.mplane) {
                t.fourcc = f->fmt.pix_mp.pixelformat;
                t.width = f->fmt.pix_mp.width;
                t.height = f->fmt.pix_mp.height;
                t.field = f->fmt.pix_mp.field;
            } else {
                t.fourcc = f->fmt.pix.pixelformat;
                t.width = f->fmt.pix.width;
                t.height = f->fmt.pix.height;
                t.field = f->fmt.pix.field;
            }
            Choose(s, t.fourcc, t.width, t.height, t.field);
            Layout(t);
            FillFormat(t, f);
            if (request == VIDIOC_S_FMT) {
                o.fourcc = t.fourcc;
                o.width = t.width;
                o.height = t.height;
                o.field = t.field;
                o.bytesPerLine = t.bytesPerLine;
                o.sizeImage = t.sizeImage;
                d.field = t.field;
                d.pixelFormat = t.fourcc;
                d.width = static_cast<int>(t.width);
                d.height = static_cast<int>(t.height);
            }
            return 0;
        }
        case VIDIOC_G_PARM:
        case VIDIOC_S_PARM: {
            auto* p = static_cast<v4l2_streamparm*>(arg);
            if (!TypeOk(o, p->type)) return Fail(EINVAL);
            if (request == VIDIOC_S_PARM) {
                const auto& t = p->parm.capture.timeperframe;
                // An interval of 1/20 asks for 20 pictures a second. With 30 and 15 offered, 15 is
                // nearer (5 against 10). A zero numerator becomes a huge rate and so selects the
                // fastest one.
                const double want = t.numerator ? double(t.denominator) / t.numerator : 1e9;
                int best = s.rates.front();
                for (int r : s.rates)
                    if (std::abs(r - want) < std::abs(best - want)) best = r;
                o.rate = best;
                d.rate = best;
            }
            // The answer holds the rate in force rather than the one requested, for both requests.
            p->parm.capture = v4l2_captureparm{};
            p->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
            p->parm.capture.timeperframe = {1, static_cast<std::uint32_t>(o.rate)};
            p->parm.capture.readbuffers = 0;
            return 0;
        }
        case VIDIOC_REQBUFS: {
            auto* r = static_cast<v4l2_requestbuffers*>(arg);
            if (!TypeOk(o, r->type) || r->memory != V4L2_MEMORY_MMAP) return Fail(EINVAL);
            // Asking again drops the old set, so the stream has to end before its memory goes. A
            // count of 0 does just that and returns.
            if (o.streaming) StopStream(o, lock);
            FreeBuffers(o);
            r->count = std::min(r->count, s.buffers);
            r->capabilities = V4L2_BUF_CAP_SUPPORTS_MMAP;
            if (r->count == 0) return 0;
            const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
            // Offsets given to mmap must be multiples of the page size, so each buffer is rounded
            // up: with pages of 4096, 460800 bytes become 113 pages or 462848 bytes.
            o.bufSize = (o.sizeImage + page - 1) / page * page;
            o.memfd = memfd_create("scripted-camera", MFD_CLOEXEC);
            if (o.memfd < 0 || ftruncate(o.memfd, static_cast<off_t>(o.bufSize * r->count)) != 0)
                return Fail(ENOMEM);
            o.base = static_cast<std::uint8_t*>(RealMmap()(
                nullptr, o.bufSize * r->count, PROT_READ | PROT_WRITE, MAP_SHARED, o.memfd, 0));
            if (o.base == MAP_FAILED) {
                // MAP_FAILED is not null, so FreeBuffers would take it for a mapping to undo.
                o.base = nullptr;
                return Fail(ENOMEM);
            }
            o.bufs.assign(r->count, BufState::User);
            o.used.assign(r->count, 0);
            o.flags.assign(r->count, 0);
            o.sequence.assign(r->count, 0);
            return 0;
        }
        case VIDIOC_QUERYBUF:
        case VIDIOC_QBUF:
        case VIDIOC_DQBUF: {
            auto* b = static_cast<v4l2_buffer*>(arg);
            if (!TypeOk(o, b->type) || b->memory != V4L2_MEMORY_MMAP) return Fail(EINVAL);
            if (request == VIDIOC_DQBUF) {
                // Comes before the look at finished pictures, so a scripted failure strikes even
                // while some are waiting; they stay in the list for later.
                if (ErrorPending(o)) {
                    --s.eioCount;
                    return Fail(s.eioErrno);
                }
                // Never waits, even on a descriptor opened in blocking mode, so a client has to
                // poll first.
                if (o.done.empty()) return Fail(EAGAIN);
                const std::uint32_t i = o.done.front();
                o.done.pop_front();
                // Takes one count off the eventfd for the picture removed; otherwise poll would go
                // on reporting a picture that is gone.
                std::uint64_t n;
                if (::read(o.fd, &n, sizeof n) < 0) {
                }
                // Set before FillBuffer, so the client gets the buffer back marked neither queued
                // nor done.
                o.bufs[i] = BufState::User;
                FillBuffer(o, i, b);
                b->flags |= o.flags[i];
                ++o.dequeued;
                ++d.pictures;
                if (o.flags[i] & V4L2_BUF_FLAG_ERROR) ++d.errorFlagged;
                return 0;
            }
            if (b->index >= o.bufs.size()) return Fail(EINVAL);
            if (request == VIDIOC_QBUF) {
                // A buffer that is queued or done cannot be queued again; its index would
                // otherwise be in the lists twice.
                if (o.bufs[b->index] != BufState::User) return Fail(EINVAL);
                o.bufs[b->index] = BufState::Queued;
                o.queued.push_back(b->index);
            }
            FillBuffer(o, b->index, b);
            return 0;
        }
        case VIDIOC_STREAMON: {
            if (!TypeOk(o, *static_cast<std::uint32_t*>(arg))) return Fail(EINVAL);
            // Starting a running stream succeeds but is not counted in streamOns.
            if (o.streaming) return 0;
            if (o.bufs.empty()) return Fail(EINVAL);
            const int delay = s.streamOnDelayMs;
            if (delay > 0) {
                // Sleeps without the lock, so other descriptors and the control functions carry on
                // during the delay. The device may be unplugged in that time, hence the second
                // test of `gone`.
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                lock.lock();
                if (d.gone) return Fail(ENODEV);
            }
            MakePictures(o);
            o.streaming = true;
            o.stopProducer = false;
            ++d.streamOns;
            // The new thread first waits for gMutex, so it starts only after this request has
            // finished. Handing it `op` gives it its own share of the state.
            o.producer = std::thread(Produce, op);
            return 0;
        }
        case VIDIOC_STREAMOFF:
            if (!TypeOk(o, *static_cast<std::uint32_t*>(arg))) return Fail(EINVAL);
            StopStream(o, lock);
            return 0;
        case VIDIOC_QUERYCTRL: {
            auto* q = static_cast<v4l2_queryctrl*>(arg);
            // The ids have to be in ascending order: the search for the next control takes the
            // first one larger than the id given.
            std::vector<std::uint32_t> ids{V4L2_CID_BRIGHTNESS};
            if (s.menuMaximum >= 0) ids.push_back(V4L2_CID_SCENE_MODE);
            const bool next = q->id & V4L2_CTRL_FLAG_NEXT_CTRL;
            const std::uint32_t want =
                q->id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
            std::uint32_t id = 0;
            for (std::uint32_t c : ids)
                if (next ? c > want : c == want) {
                    id = c;
                    break;
                }
            if (!id) return Fail(EINVAL);
            *q = v4l2_queryctrl{};
            q->id = id;
            if (id == V4L2_CID_BRIGHTNESS) {
                q->type = V4L2_CTRL_TYPE_INTEGER;
                std::snprintf(reinterpret_cast<char*>(q->name), sizeof q->name, "Brightness");
                q->maximum = 255;
                q->step = 1;
                q->default_value = 128;
            } else {
                q->type = V4L2_CTRL_TYPE_MENU;
                std::snprintf(reinterpret_cast<char*>(q->name), sizeof q->name, "Scene");
                // Comes straight from the script and may exceed the entries that exist. With a
                // maximum of 5, QUERYMENU answers for 0 to 2 and refuses 3 to 5.
                q->maximum = s.menuMaximum;
                q->step = 1;
            }
            return 0;
        }
        case VIDIOC_QUERYMENU: {
            auto* m = static_cast<v4l2_querymenu*>(arg);
            // Counted before the tests, so refused queries are included.
            ++d.menuQueries;
            if (m->id != V4L2_CID_SCENE_MODE || s.menuMaximum < 0 || m->index > 2 ||
                m->index > static_cast<std::uint32_t>(s.menuMaximum))
                return Fail(EINVAL);
            std::snprintf(reinterpret_cast<char*>(m->name), sizeof m->name, "Scene %u", m->index);
            return 0;
        }
        case VIDIOC_G_CTRL:
        case VIDIOC_S_CTRL: {
            auto* c = static_cast<v4l2_control*>(arg);
            // The entry is made on first use, because an injected line can add the menu after the
            // device was created; emplace leaves a value already set alone.
            if (c->id == V4L2_CID_SCENE_MODE && s.menuMaximum >= 0) d.controls.emplace(c->id, 0);
            const auto it = d.controls.find(c->id);
            if (it == d.controls.end()) return Fail(EINVAL);
            if (request == VIDIOC_S_CTRL)
                it->second = c->value;
            else
                c->value = it->second;
            return 0;
        }
        default:
            // The kernel's usual answer for a request that a device does not know.
            return Fail(ENOTTY);
    }
}

// Returns -2 if the path is not a scripted node and the caller should go on to the C library, -1
// with errno set on failure, or the new descriptor. -2 is distinct from both results of a real
// open.
int OpenNode(const char* path, int flags) {
    std::string text;
    if (!IsScriptedNode(path, text)) return -2;
    Script script;
    ParseLines(text, script);
    if (script.openDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(script.openDelayMs));
    std::lock_guard lock(gMutex);
    std::shared_ptr<Device>& dev = gDevices[path];
    // A further open joins the existing device, with its counters and any injected lines. After an
    // unplug, a node created anew under the same path starts with a fresh device.
    if (!dev || dev->gone) {
        dev = std::make_shared<Device>();
        dev->path = path;
        dev->script = script;
        dev->rate = script.rates.front();
    }
    // Semaphore mode gives one count for each picture, and Drain depends on the non-blocking flag.
    // Of the caller's flags only O_CLOEXEC is carried over.
    const int fd =
        eventfd(0, EFD_SEMAPHORE | EFD_NONBLOCK | ((flags & O_CLOEXEC) ? EFD_CLOEXEC : 0));
    if (fd < 0) return -1;
    auto o = std::make_shared<Open>();
    o->dev = dev;
    o->fd = fd;
    o->rate = script.rates.front();
    o->fourcc = script.formats.front().fourcc;
    o->width = script.formats.front().sizes.front().first;
    o->height = script.formats.front().sizes.front().second;
    // Reads the padding through o->dev, so the device has to be set before this call.
    Layout(*o);
    gOpens[fd] = o;
    ++gOpenCount;
    ++dev->opens;
    return fd;
}

// Returns -2 for a descriptor that is not ours, under the same agreement as OpenNode.
int CloseNode(int fd) {
    if (gOpenCount == 0) return -2;
    std::unique_lock lock(gMutex);
    const std::shared_ptr<Open> o = Find(fd);
    if (!o) return -2;
    StopStream(*o, lock);
    FreeBuffers(*o);
    --o->dev->opens;
    // The entry goes before the descriptor is closed, because the kernel may give the same number
    // to the next open, which must not find the old state.
    gOpens.erase(fd);
    --gOpenCount;
    return RealClose()(fd);
}

// `ours` tells the caller whether the result counts. The pointer alone cannot, since MAP_FAILED is
// also a valid answer for a scripted descriptor.
void* MapNode(void* addr, size_t length, int prot, int flags, int fd, off_t offset, bool& ours) {
    ours = false;
    if (gOpenCount == 0) return nullptr;
    std::lock_guard lock(gMutex);
    const std::shared_ptr<Open> o = Find(fd);
    ours = o != nullptr;
    if (!o) return nullptr;
    if (o->dev->gone) {
        errno = ENODEV;
        return MAP_FAILED;
    }
    // A client may map any stretch within the buffers granted; without buffers there is no memory
    // file to map.
    if (o->memfd < 0 || offset < 0 ||
        static_cast<std::size_t>(offset) + length > o->bufSize * o->bufs.size()) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    // Maps the memory file in place of the descriptor passed in, which is only an eventfd.
    void* p = RealMmap()(addr, length, prot, flags, o->memfd, offset);
    if (p != MAP_FAILED) {
        // Taken inside gMutex, and only after the mapping call has returned. No code may take the
        // two locks in the opposite order.
        std::lock_guard maps(gMapMutex);
        gMaps[p] = o->dev;
        ++o->dev->maps;
        ++gMapCount;
    }
    return p;
}

// Takes only gMapMutex, so it also works when munmap is called by a thread that holds gMutex.
// Addresses that were not recorded are left alone.
void ForgetMap(void* addr) {
    if (gMapCount == 0) return;
    std::lock_guard lock(gMapMutex);
    const auto it = gMaps.find(addr);
    if (it == gMaps.end()) return;
    --it->second->maps;
    gMaps.erase(it);
    --gMapCount;
}

int PollNodes(pollfd* fds, nfds_t n, int timeout) {
    const PollFn real = Real(gReal.poll, "poll");
    if (gOpenCount > 0) {
        std::lock_guard lock(gMutex);
        int ready = 0;
        for (nfds_t i = 0; i < n; ++i) {
            const std::shared_ptr<Open> o = Find(fds[i].fd);
            fds[i].revents = 0;
            if (o && (o->dev->gone || ErrorPending(*o))) {
                // A gone device or a due failure is reported at once, without waiting for the
                // timeout. The other entries come back with no events in that round, so the client
                // sees those at its next poll.
                fds[i].revents = POLLERR | (o->dev->gone ? POLLHUP : 0);
                ++ready;
            }
        }
        if (ready) return ready;
    }
    // The lock has been given up by now, since this call may block. Pictures need no further
    // handling: the descriptor is an eventfd, which the kernel reports as readable.
    return real(fds, n, timeout);
}

}  // namespace

extern "C" {

// The mode argument of an open call, there only when a file may be created.
#define SCRIPTED_MODE(flags)                         \
    mode_t mode = 0;                                 \
    if ((flags) & (O_CREAT | O_TMPFILE)) {           \
        va_list ap;                                  \
        va_start(ap, flags);                         \
        mode = static_cast<mode_t>(va_arg(ap, int)); \
        va_end(ap);                                  \
    }

__attribute__((visibility("default"))) int open(const char* path, int flags, ...) {
    const OpenFn real = Real(gReal.open, "open");
    SCRIPTED_MODE(flags)
    const int fd = OpenNode(path, flags);
    return fd != -2 ? fd : real(path, flags, mode);
}

__attribute__((visibility("default"))) int open64(const char* path, int flags, ...) {
    const OpenFn real = Real(gReal.open64, "open64");
    SCRIPTED_MODE(flags)
    const int fd = OpenNode(path, flags);
    return fd != -2 ? fd : real(path, flags, mode);
}

__attribute__((visibility("default"))) int __open_2(const char* path, int flags) {
    const auto real = Real(gReal.open_2, "__open_2");
    const int fd = OpenNode(path, flags);
    return fd != -2 ? fd : real(path, flags);
}

__attribute__((visibility("default"))) int __open64_2(const char* path, int flags) {
    const auto real = Real(gReal.open64_2, "__open64_2");
    const int fd = OpenNode(path, flags);
    return fd != -2 ? fd : real(path, flags);
}

// Only absolute paths and those relative to the working directory are examined; a path relative to
// another directory descriptor goes straight on.
__attribute__((visibility("default"))) int openat(int dirfd, const char* path, int flags, ...) {
    const OpenatFn real = Real(gReal.openat, "openat");
    SCRIPTED_MODE(flags)
    const int fd = (dirfd == AT_FDCWD || path[0] == '/') ? OpenNode(path, flags) : -2;
    return fd != -2 ? fd : real(dirfd, path, flags, mode);
}

__attribute__((visibility("default"))) int openat64(int dirfd, const char* path, int flags, ...) {
    const OpenatFn real = Real(gReal.openat64, "openat64");
    SCRIPTED_MODE(flags)
    const int fd = (dirfd == AT_FDCWD || path[0] == '/') ? OpenNode(path, flags) : -2;
    return fd != -2 ? fd : real(dirfd, path, flags, mode);
}

__attribute__((visibility("default"))) int close(int fd) {
    const int r = CloseNode(fd);
    return r != -2 ? r : RealClose()(fd);
}

__attribute__((visibility("default"))) int ioctl(int fd, unsigned long request, ...) {
    const IoctlFn real = Real(gReal.ioctl, "ioctl");
    va_list ap;
    va_start(ap, request);
    // Read for each request, even one without an argument, because the real function is handed the
    // same pointer.
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (IsOurs(fd)) return Ioctl(fd, request, arg);
    return real(fd, request, arg);
}

__attribute__((visibility("default"))) void* mmap(void* addr, size_t length, int prot, int flags,
                                                  int fd, off_t offset) {
    bool ours = false;
    // Anonymous mappings carry a negative descriptor and skip the lookup, and with it gMutex.
    void* p = fd >= 0 ? MapNode(addr, length, prot, flags, fd, offset, ours) : nullptr;
    return ours ? p : RealMmap()(addr, length, prot, flags, fd, offset);
}

__attribute__((visibility("default"))) void* mmap64(void* addr, size_t length, int prot, int flags,
                                                    int fd, off_t offset) {
    // Goes through the wrapper above, so the mapping is recorded in the same way.
    return mmap(addr, length, prot, flags, fd, offset);
}

__attribute__((visibility("default"))) int munmap(void* addr, size_t length) {
    // The record goes first: once the range is unmapped, another thread may get the same address
    // and record it anew.
    ForgetMap(addr);
    return RealMunmap()(addr, length);
}

__attribute__((visibility("default"))) int poll(pollfd* fds, nfds_t n, int timeout) {
    return PollNodes(fds, n, timeout);
}

__attribute__((visibility("default"))) long syscall(long number, ...) {
    const SyscallFn real = Real(gReal.syscall, "syscall");
    va_list ap;
    va_start(ap, number);
    long a[6];
    // All six are read whatever the call takes, since the number of arguments is not known here;
    // the ones not needed are passed on unused.
    for (long& x : a) x = va_arg(ap, long);
    va_end(ap);
    switch (number) {
        case SYS_open:
        case SYS_openat: {
            // openat has the directory descriptor in front, which moves the path and flags along
            // by one.
            const bool at = number == SYS_openat;
            const auto* path = reinterpret_cast<const char*>(at ? a[1] : a[0]);
            const int flags = static_cast<int>(at ? a[2] : a[1]);
            if (!at || static_cast<int>(a[0]) == AT_FDCWD || (path && path[0] == '/')) {
                const int fd = OpenNode(path, flags);
                if (fd != -2) return fd;
            }
            break;
        }
        case SYS_close: {
            const int r = CloseNode(static_cast<int>(a[0]));
            if (r != -2) return r;
            break;
        }
        case SYS_ioctl:
            if (IsOurs(static_cast<int>(a[0])))
                return Ioctl(static_cast<int>(a[0]), static_cast<unsigned long>(a[1]),
                             reinterpret_cast<void*>(a[2]));
            break;
        case SYS_mmap: {
            bool ours = false;
            void* p = static_cast<int>(a[4]) >= 0
                          ? MapNode(reinterpret_cast<void*>(a[0]), static_cast<size_t>(a[1]),
                                    static_cast<int>(a[2]), static_cast<int>(a[3]),
                                    static_cast<int>(a[4]), static_cast<off_t>(a[5]), ours)
                          : nullptr;
            // MAP_FAILED turns into -1, the form in which syscall() reports a failure.
            if (ours) return reinterpret_cast<long>(p);
            break;
        }
        case SYS_munmap:
            // Only the record is dropped; the real unmapping follows at the end of the function.
            ForgetMap(reinterpret_cast<void*>(a[0]));
            break;
        case SYS_read:
        case SYS_write:
            // A raw read would take counts off the eventfd and a write would add some, upsetting
            // the tally of waiting pictures. The driver does not advertise read and write access
            // either.
            if (IsOurs(static_cast<int>(a[0]))) {
                errno = EINVAL;
                return -1;
            }
            break;
        default:
            break;
    }
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

// Looks the device up by the same path text it was opened with. For a path never opened it returns
// 0 and leaves `out` as it was.
__attribute__((visibility("default"))) int scripted_camera_stats(const char* path,
                                                                 ScriptedCameraStats* out) {
    std::lock_guard lock(gMutex);
    const auto it = gDevices.find(path);
    if (it == gDevices.end()) return 0;
    const Device& d = *it->second;
    *out =
        ScriptedCameraStats{d.opens, d.maps,        d.streamOns, d.pictures, d.errorFlagged, d.rate,
                            d.field, d.pixelFormat, d.width,     d.height,   d.menuQueries};
    return 1;
}

__attribute__((visibility("default"))) void scripted_camera_unplug(const char* path) {
    std::lock_guard lock(gMutex);
    ::unlink(path);
    const auto it = gDevices.find(path);
    // The file is gone by this point even if the device was never opened, so later opens fail as
    // for any missing path.
    if (it == gDevices.end()) return;
    it->second->gone = true;
    // A client may be asleep in the real poll, where a change of `gone` goes unnoticed. The added
    // count wakes it, and its next request gets ENODEV.
    for (const auto& [fd, o] : gOpens)
        if (o->dev == it->second) Signal(*o);
}

__attribute__((visibility("default"))) void scripted_camera_inject(const char* path,
                                                                   const char* lines) {
    std::lock_guard lock(gMutex);
    const auto it = gDevices.find(path);
    if (it == gDevices.end()) return;
    Script& s = it->second->script;
    // Kept to tell whether the injected lines moved the start of the burst; other settings must
    // not shift it.
    const int eioAfter = s.eioAfter;
    ParseLines(lines, s);
    // "eio <after> <count>" counts from the pictures dequeued so far on each descriptor.
    if (s.eioAfter != eioAfter)
        for (const auto& [fd, o] : gOpens)
            if (o->dev == it->second) {
                // After 12 dequeued pictures, "eio 0 5" becomes a start of 12, so ErrorPending
                // holds at once and the next five dequeues fail.
                s.eioAfter += o->dequeued;
                // Wakes a client asleep in poll, so that it meets the failure now and not at the
                // next picture.
                Signal(*o);
                break;
            }
}
}
