// Reading and writing the video files of the vormacodec tool: raw frame buffers (.bgr),
// YUV4MPEG2 4:2:0 (.y4m) and frame streams (.vfs: 4-byte little-endian length + frame).
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace vormacodec {

// A one-line description of what went wrong.
struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool EndsWith(const std::string& s, const std::string& suffix);

// Frames of raw frame buffers or of a YUV4MPEG2 file, delivered as frame buffers
// (blue, green, red; bottom line first).
class PictureReader {
  public:
    PictureReader(const std::string& path, int width, int height);
    ~PictureReader();
    int Width() const { return width_; }
    int Height() const { return height_; }
    // False at the end of the file; throws ToolError for a truncated frame.
    bool Next(std::vector<uint8_t>& frameBuffer);

  private:
    std::FILE* file_ = nullptr;
    std::string path_;
    bool y4m_ = false;
    int width_ = 0, height_ = 0;
    long frame_ = 0;
    std::vector<uint8_t> yuv_;
};

class PictureWriter {
  public:
    explicit PictureWriter(const std::string& path);
    ~PictureWriter();
    void Write(const uint8_t* frameBuffer, int width, int height);

  private:
    std::FILE* file_ = nullptr;
    std::string path_;
    bool y4m_ = false;
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> yuv_;
};

class StreamReader {
  public:
    explicit StreamReader(const std::string& path);
    ~StreamReader();
    // False at the end; throws ToolError when a length runs past the end of the file.
    bool Next(std::vector<uint8_t>& frame);

  private:
    std::FILE* file_ = nullptr;
    std::string path_;
    long frame_ = 0;
};

class StreamWriter {
  public:
    explicit StreamWriter(const std::string& path);
    ~StreamWriter();
    void Write(const uint8_t* frame, int32_t length);

  private:
    std::FILE* file_ = nullptr;
    std::string path_;
};

// YUV4MPEG2 conversions (full-range BT.601, integer): chroma of each 2x2 cell averaged.
void YuvToFrameBuffer(const uint8_t* yuv, int width, int height, uint8_t* bgr);
void FrameBufferToYuv(const uint8_t* bgr, int width, int height, uint8_t* yuv);

}  // namespace vormacodec
