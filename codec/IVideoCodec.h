// Abstract interfaces of the codec objects: IVideoCodec (picture access), and the encoder
// and decoder interfaces that extend it. Slots marked reserved keep the operation order.
#pragma once

#include <cstdint>

namespace vorma::codec {

class IVideoCodec {
  public:
    virtual ~IVideoCodec() = default;
    // Copies the current luma plane (W x H); false if buffer is null or size < W x H.
    virtual bool GetYPlane(uint8_t* buffer, int32_t size) = 0;
    // Copies a chroma plane (CW x CH), or 128s when the picture is grey.
    virtual bool GetUPlane(uint8_t* buffer, int32_t size) = 0;
    virtual bool GetVPlane(uint8_t* buffer, int32_t size) = 0;
    // Bytes of a 24-bit frame buffer with rows padded to a multiple of 4.
    virtual int32_t GetFrameBufferSize(int32_t width, int32_t height) = 0;
    // Size estimate of a compressed frame.
    virtual int32_t MaxFrameSize(int32_t width, int32_t height) = 0;
    virtual void GetFrameSize(int32_t& width, int32_t& height) = 0;
    virtual void Reserved8(int32_t value) = 0;
    // Frame buffer (blue, green, red; bottom line first) into the current planes.
    virtual void SetRgb(const uint8_t* frameBuffer) = 0;
    // Current planes into a frame buffer of at least 3 x W x H bytes.
    virtual void GetRgb(uint8_t* frameBuffer) = 0;
};

class IVideoDecoder : public IVideoCodec {
  public:
    // Decodes one compressed frame; returns the bytes used, 0 if it is not a frame.
    virtual int32_t DecodeFrame(const uint8_t* data, int32_t length) {
        (void)data;
        (void)length;
        return 0;
    }
    virtual void Reserved12() = 0;
    virtual void Reserved13() = 0;
};

class IVideoEncoder : public IVideoCodec {
  public:
    virtual void SetKeyFrameInterval(int32_t interval) = 0;
    virtual void Reserved12() = 0;
    virtual bool SupportsFormat(int32_t format) = 0;
    virtual bool SupportsSize(int32_t width, int32_t height) = 0;
    virtual bool SetPlaneY(const uint8_t* data, int32_t size) = 0;
    virtual bool SetPlaneU(const uint8_t* data, int32_t size) = 0;
    virtual bool SetPlaneV(const uint8_t* data, int32_t size) = 0;
    virtual void Reserved18(int32_t value) { (void)value; }
    virtual void Reserved19() {}
    virtual void Reserved20() = 0;
    virtual bool SetColour(bool colour) = 0;
    virtual void SetThresholdFactor(float factor) { (void)factor; }
    virtual void Reserved23() = 0;
    virtual void Reserved24() = 0;
    virtual void Reserved25() = 0;
    virtual void SetLambda(int32_t lambda) = 0;
    virtual void Reserved27() = 0;
    // Compresses the current planes into buffer; returns the frame's length.
    virtual int32_t EncodeFrame(uint8_t* buffer, int32_t capacity) {
        (void)buffer;
        (void)capacity;
        return 0;
    }
    virtual void Reserved29() = 0;
};

}  // namespace vorma::codec
