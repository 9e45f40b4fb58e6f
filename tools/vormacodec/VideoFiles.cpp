/*
 * Moves pictures and compressed frames between files and memory, one per call. The picture reader
 * and writer choose their format by file name: a .y4m path goes through a planar YUV buffer and
 * the two conversion functions, while other paths carry frame buffers unchanged. The stream reader
 * and writer put a four-byte length before each frame. Each object owns its file from constructor
 * to destructor, and failures surface as ToolError.
 */
#include "tools/vormacodec/VideoFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vormacodec {

namespace {

// Never returns null, so the classes can use their file without a check. The message is built
// straight after fopen, while errno still holds its reason.
std::FILE* Open(const std::string& path, const char* mode) {
    std::FILE* f = std::fopen(path.c_str(), mode);
    if (f == nullptr) throw ToolError("cannot open " + path + ": " + std::strerror(errno));
    return f;
}

uint8_t Clamp(int v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Largest picture the tool accepts from a file header.
constexpr long kMaxSamples = 4096L * 4096L;

}  // namespace

// The size test comes first because the subtraction below it would wrap around for a string
// shorter than the suffix. The comparison is case-sensitive, so ".Y4M" does not match ".y4m".
bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The input holds the full Y plane, then U, then V at half size in both directions. Odd sizes
// round up: a 5x5 picture has 25 Y bytes and two 3x3 chroma planes, 43 bytes in all.
void YuvToFrameBuffer(const uint8_t* yuv, int width, int height, uint8_t* bgr) {
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    const uint8_t* u = yuv + static_cast<size_t>(width) * height;
    const uint8_t* v = u + static_cast<size_t>(cw) * ch;
    for (int y = 0; y < height; ++y) {
        // Frame buffers hold the bottom line first.
        uint8_t* row = bgr + static_cast<size_t>(height - 1 - y) * width * 3;
        for (int x = 0; x < width; ++x) {
            const int l = yuv[static_cast<size_t>(y) * width + x];
            // Chroma is stored around 128. The halved coordinates give the four pixels of a 2x2
            // cell the same chroma sample, without interpolation.
            const int cu = u[(y / 2) * cw + x / 2] - 128, cv = v[(y / 2) * cw + x / 2] - 128;
            // The factors are in 1/256 units and the added 128 rounds. With l = 100 and a U byte
            // of 156, cu is 28, 454 * 28 + 128 is 12840, shifted gives 50, and blue becomes 150.
            // Strong colours can leave 0 to 255, hence the clamp.
            row[3 * x + 0] = Clamp(l + ((454 * cu + 128) >> 8));
            row[3 * x + 1] = Clamp(l - ((88 * cu + 183 * cv + 128) >> 8));
            row[3 * x + 2] = Clamp(l + ((359 * cv + 128) >> 8));
        }
    }
}

void FrameBufferToYuv(const uint8_t* bgr, int width, int height, uint8_t* yuv) {
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    uint8_t* u = yuv + static_cast<size_t>(width) * height;
    uint8_t* v = u + static_cast<size_t>(cw) * ch;
    // Takes y counted from the top and finds the line in the bottom-first buffer, so the loops
    // below can work in YUV order.
    auto pixel = [&](int x, int y) {
        return bgr + (static_cast<size_t>(height - 1 - y) * width + x) * 3;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = pixel(x, y);
            // The weights add up to 256, so white gives exactly 255 and no clamp is needed.
            yuv[static_cast<size_t>(y) * width + x] =
                static_cast<uint8_t>((77 * p[2] + 150 * p[1] + 29 * p[0] + 128) >> 8);
        }
    for (int cy = 0; cy < ch; ++cy)
        for (int cx = 0; cx < cw; ++cx) {
            int b = 0, g = 0, r = 0, n = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const int x = 2 * cx + dx, y = 2 * cy + dy;
                    // Cells at the right or bottom edge of an odd-sized picture average only the
                    // pixels that exist. The cell's top-left pixel is always inside, so n is at
                    // least 1 in the divisions below.
                    if (x >= width || y >= height) continue;
                    const uint8_t* p = pixel(x, y);
                    b += p[0], g += p[1], r += p[2], ++n;
                }
            b /= n, g /= n, r /= n;
            // The weights of each chroma sum cancel out, so greys give 128. Pure blue reaches 128
            // + 128 = 256, which the clamp brings to 255.
            u[cy * cw + cx] = Clamp(((-43 * r - 85 * g + 128 * b + 128) >> 8) + 128);
            v[cy * cw + cx] = Clamp(((128 * r - 107 * g - 21 * b + 128) >> 8) + 128);
        }
}

// Raw files carry no size, so the caller's width and height count only for them; a .y4m header
// replaces both. The destructor does not run when a constructor throws, so each error path after
// Open closes the file itself.
PictureReader::PictureReader(const std::string& path, int width, int height)
    : path_(path), width_(width), height_(height) {
    y4m_ = EndsWith(path, ".y4m");
    file_ = Open(path, "rb");
    if (!y4m_) {
        if (width <= 0 || height <= 0) {
            std::fclose(file_);
            throw ToolError("raw input " + path + " needs --size WxH");
        }
        return;
    }
    char header[256];
    if (std::fgets(header, sizeof header, file_) == nullptr ||
        std::strncmp(header, "YUV4MPEG2 ", 10) != 0) {
        std::fclose(file_);
        throw ToolError(path + " is not a YUV4MPEG2 file");
    }
    // Forgets the caller's size, so a header without a W or H tag fails the size check below.
    width_ = height_ = 0;
    // strtok cuts the header in place, starting behind the ten characters of the signature. Tags
    // other than W, H and C are skipped, and a header without a C tag is accepted.
    for (char* t = std::strtok(header + 10, " \n"); t != nullptr; t = std::strtok(nullptr, " \n")) {
        if (t[0] == 'W') width_ = std::atoi(t + 1);
        if (t[0] == 'H') height_ = std::atoi(t + 1);
        if (t[0] == 'C' && std::strncmp(t, "C420", 4) != 0) {
            std::fclose(file_);
            throw ToolError(path + ": only 4:2:0 8-bit YUV4MPEG2 is supported");
        }
    }
    // The product is taken as long and checked before the plane buffer is sized from it.
    if (width_ <= 0 || height_ <= 0 || long{width_} * height_ > kMaxSamples) {
        std::fclose(file_);
        throw ToolError(path + ": bad picture size in the YUV4MPEG2 header");
    }
    const size_t cw = (width_ + 1) / 2, ch = (height_ + 1) / 2;
    yuv_.resize(static_cast<size_t>(width_) * height_ + 2 * cw * ch);
}

PictureReader::~PictureReader() {
    if (file_ != nullptr) std::fclose(file_);
}

// Resizes the caller's vector to exactly one picture on each call, so the same vector can be
// reused from frame to frame.
bool PictureReader::Next(std::vector<uint8_t>& frameBuffer) {
    frameBuffer.resize(static_cast<size_t>(width_) * height_ * 3);
    if (!y4m_) {
        const size_t n = std::fread(frameBuffer.data(), 1, frameBuffer.size(), file_);
        // Only a read that yields nothing at the end of the file is a regular end; a partial
        // picture is an error.
        if (n == 0 && std::feof(file_)) return false;
        if (n != frameBuffer.size())
            throw ToolError(path_ + ": frame " + std::to_string(frame_) + " is truncated");
        ++frame_;
        return true;
    }
    char line[128];
    if (std::fgets(line, sizeof line, file_) == nullptr) return false;
    // Only the first five characters are compared, so parameters after FRAME are accepted and
    // dropped with the rest of the line.
    if (std::strncmp(line, "FRAME", 5) != 0)
        throw ToolError(path_ + ": frame " + std::to_string(frame_) + " has no FRAME header");
    if (std::fread(yuv_.data(), 1, yuv_.size(), file_) != yuv_.size())
        throw ToolError(path_ + ": frame " + std::to_string(frame_) + " is truncated");
    YuvToFrameBuffer(yuv_.data(), width_, height_, frameBuffer.data());
    ++frame_;
    return true;
}

PictureWriter::PictureWriter(const std::string& path) : path_(path) {
    y4m_ = EndsWith(path, ".y4m");
    file_ = Open(path, "wb");
}

PictureWriter::~PictureWriter() {
    if (file_ != nullptr) std::fclose(file_);
}

void PictureWriter::Write(const uint8_t* frameBuffer, int width, int height) {
    if (frameBuffer == nullptr || width <= 0 || height <= 0)
        throw ToolError(path_ + ": no picture to write");
    bool ok = true;
    if (!y4m_) {
        const size_t n = static_cast<size_t>(width) * height * 3;
        ok = std::fwrite(frameBuffer, 1, n, file_) == n;
    } else {
        // A width_ of 0 means that no header has been written yet. It cannot be written in the
        // constructor, where the picture size is still unknown.
        if (width_ == 0) {
            width_ = width, height_ = height;
            ok = std::fprintf(file_, "YUV4MPEG2 W%d H%d F20:1 Ip A1:1 C420jpeg\n", width, height) >
                 0;
            const size_t cw = (width + 1) / 2, ch = (height + 1) / 2;
            yuv_.resize(static_cast<size_t>(width) * height + 2 * cw * ch);
        } else if (width != width_ || height != height_) {
            throw ToolError(path_ + ": the picture size changes, which YUV4MPEG2 cannot hold");
        }
        FrameBufferToYuv(frameBuffer, width, height, yuv_.data());
        ok = ok && std::fputs("FRAME\n", file_) >= 0 &&
             std::fwrite(yuv_.data(), 1, yuv_.size(), file_) == yuv_.size();
    }
    if (!ok) throw ToolError("cannot write " + path_ + ": " + std::strerror(errno));
}

StreamReader::StreamReader(const std::string& path) : path_(path) {
    file_ = Open(path, "rb");
}

StreamReader::~StreamReader() {
    if (file_ != nullptr) std::fclose(file_);
}

bool StreamReader::Next(std::vector<uint8_t>& frame) {
    uint8_t len[4];
    const size_t got = std::fread(len, 1, 4, file_);
    // No byte at all is the regular end of the stream; one to three bytes mean that it was cut
    // inside a length.
    if (got == 0) return false;
    if (got != 4)
        throw ToolError(path_ + ": frame " + std::to_string(frame_) + " has a truncated length");
    // Least significant byte first: 0, 1, 0, 0 gives 256. The top byte is widened to unsigned
    // before the shift, so a value of 128 or more does not reach the sign bit of an int.
    const uint32_t n = len[0] | len[1] << 8 | len[2] << 16 | uint32_t{len[3]} << 24;
    // Compressed frames are far smaller; a larger length is a damaged stream.
    if (n > (64u << 20))
        throw ToolError(path_ + ": frame " + std::to_string(frame_) + " has an impossible length");
    // Follows the limit check, so a damaged length cannot ask for more than 64 MiB.
    frame.resize(n);
    if (std::fread(frame.data(), 1, n, file_) != n)
        throw ToolError(path_ + ": frame " + std::to_string(frame_) + " is truncated");
    ++frame_;
    return true;
}

StreamWriter::StreamWriter(const std::string& path) : path_(path) {
    file_ = Open(path, "wb");
}

StreamWriter::~StreamWriter() {
    if (file_ != nullptr) std::fclose(file_);
}

// length must not be negative, as it is taken as unsigned. The bytes are split by shifts, so the
// file layout does not depend on the machine's byte order.
void StreamWriter::Write(const uint8_t* frame, int32_t length) {
    const uint32_t n = static_cast<uint32_t>(length);
    const uint8_t len[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                            static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)};
    if (std::fwrite(len, 1, 4, file_) != 4 || std::fwrite(frame, 1, n, file_) != n)
        throw ToolError("cannot write " + path_ + ": " + std::strerror(errno));
}

}  // namespace vormacodec
