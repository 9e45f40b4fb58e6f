// Picture store shared by encoder and decoder: current and reference Y, U, V planes with
// guard rows, and the conversions between them and 24-bit frame buffers.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/IVideoCodec.h"

namespace vorma::codec {

class YUV_Arrays : public IVideoCodec {
  public:
    YUV_Arrays() = default;
    ~YUV_Arrays() override = default;
    YUV_Arrays(const YUV_Arrays&) = delete;
    YUV_Arrays& operator=(const YUV_Arrays&) = delete;

    bool GetYPlane(uint8_t* buffer, int32_t size) override;
    bool GetUPlane(uint8_t* buffer, int32_t size) override;
    bool GetVPlane(uint8_t* buffer, int32_t size) override;
    void GetFrameSize(int32_t& width, int32_t& height) override;
    void Reserved8(int32_t value) override { reserved_ = value; }
    void SetRgb(const uint8_t* frameBuffer) override;
    void GetRgb(uint8_t* frameBuffer) override;

    // Frees the planes and allocates them for a new geometry (luma 0, chroma 128).
    // False, with every size 0, when memory runs out. Swappable planes give the current
    // buffers the reference layout, so that SwapReference can exchange them.
    bool AllocatePlanes(int32_t width, int32_t height, int32_t format, bool swappable = false);
    void ReleasePlanes();
    // Repeats the last picture row into the rows up to the 8-aligned height.
    void PadPlanes();
    // Copies the picture area of the current planes into the reference planes.
    void UpdateReference();
    void UpdateReferencePlane(int kind);
    // Fills the picture area of both reference chroma planes with 128.
    void ClearReferenceChroma();

    // The reference update of one plane without the copy, for a frame that wrote every
    // sample of that plane: the buffers change places and the new reference gets back the
    // allocation fill outside its picture area. The current buffer then holds an older
    // picture (the plane is stale) until a frame writes all of it again or RestorePlane
    // copies the reference back.
    void SwapReference(int kind);
    // Makes a stale current plane hold the picture again everywhere blocks first .. end in
    // raster order (blocksPerRow per row) have not yet written in this frame.
    void RestorePlane(int kind, int32_t first, int32_t blocksPerRow);
    bool Stale(int kind) const { return stale_[kind]; }
    // The last picture of a plane: the current plane, or the reference when it is stale.
    const uint8_t* PicturePlane(int kind) const;

    // Plane kinds for reference reads.
    enum PlaneKind { PlaneY = 0, PlaneU = 1, PlaneV = 2 };
    // The reference block whose top-left sample lies at offset (from row 0) of a plane, or
    // null when part of it lies outside the allocated buffer.
    const uint8_t* ReferenceBlock(int kind, int64_t offset) const;
    // Copies a reference block into the current plane at destination, reading samples
    // outside the allocated buffer as 0 (luma) or 128 (chroma), as if the guard rows went on.
    void CopyReferenceBlock(int kind, int64_t offset, uint8_t* destination) const;
    // One reference sample by the same rule (for blocks that ReferenceBlock refuses).
    uint8_t ReferenceSample(int kind, int64_t offset) const;

    static int32_t HorizontalDivisor(int32_t format);
    static int32_t VerticalDivisor(int32_t format);

  protected:
    // Row-0 pointers of the current and reference planes.
    uint8_t* curY_ = nullptr;
    uint8_t* curU_ = nullptr;
    uint8_t* curV_ = nullptr;
    uint8_t* refY_ = nullptr;
    uint8_t* refU_ = nullptr;
    uint8_t* refV_ = nullptr;
    // The owned buffers and their sizes, for bounds-checked reads of far motion sources.
    std::unique_ptr<uint8_t[]> buffers_[6];
    int64_t refYSize_ = 0, refCSize_ = 0;
    int32_t refYGuard_ = 0, refCGuard_ = 0;  // bytes before row 0 in the reference buffers
    int32_t width_ = 0, height_ = 0, lumaCount_ = 0;
    int32_t chromaWidth_ = 0, chromaHeight_ = 0, chromaCount_ = 0;
    int32_t lumaPadRows_ = 0, chromaPadRows_ = 0;
    int32_t format_ = 5;
    int32_t colour_ = 1;
    int32_t reserved_ = 0;
    bool stale_[3] = {false, false, false};

  private:
    void ClearSizes();
};

}  // namespace vorma::codec
