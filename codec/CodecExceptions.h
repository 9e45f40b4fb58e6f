// Error classes of the codec: MException (numeric code, raised by the coder and models)
// and the VideoException family (fixed texts, raised by the codec objects).
#pragma once

#include <cstdint>

namespace vorma::codec {

class MExceptionBase {
  public:
    virtual ~MExceptionBase() = default;
};

class MException : public MExceptionBase {
  public:
    enum Code : int32_t { Undefined = 0, System = 1, NoMemory = 2, Internal = 3, Overflow = 4 };

    explicit MException(int32_t code, const char* text = nullptr) : code_(code), text_(text) {}
    ~MException() override = default;
    int32_t Code() const { return code_; }
    // The text if one was given, otherwise the standard text of the code.
    virtual void Print() const;

  private:
    int32_t code_;
    const char* text_;
};

namespace VideoExc {

class VideoException {
  public:
    VideoException();
    virtual ~VideoException() = default;
    const char* Message() const { return text_; }
    virtual void Print() const;

  protected:
    explicit VideoException(const char* text, const char* detail = nullptr);

  private:
    char text_[512];
};

class MemoryException : public VideoException {
  public:
    explicit MemoryException(const char* detail = nullptr);
};

class UnsupportedFunction : public VideoException {
  public:
    UnsupportedFunction();
};

}  // namespace VideoExc

using VideoExc::MemoryException;
using VideoExc::UnsupportedFunction;
using VideoExc::VideoException;

}  // namespace vorma::codec
