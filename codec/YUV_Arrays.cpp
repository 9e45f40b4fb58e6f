/*
 * Keeps a current and a reference copy of the luma and both chroma planes and converts them to and
 * from 24-bit frame buffers. Each plane lies between guard areas in its buffer, so reads somewhat
 * outside the picture stay in allocated memory. The reference is renewed by copying or by swapping
 * buffers. After a swap the picture lives in the reference, marked by a stale flag, until
 * RestorePlane copies back what the blocks have not overwritten.
 */
#include "codec/YUV_Arrays.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "codec/dsp/BlockDsp.h"

namespace vorma::codec {

// Luma columns per chroma column: a width of 320 gives 160 chroma columns in format 3 and 80 in
// format 5. Formats outside 2 to 5 are not divided.
int32_t YUV_Arrays::HorizontalDivisor(int32_t format) {
    return format == 2 || format == 3 ? 2 : (format == 4 || format == 5 ? 4 : 1);
}

// Formats 2 and 4 shrink chroma sideways only, so their divisor here is 1.
int32_t YUV_Arrays::VerticalDivisor(int32_t format) {
    return format == 3 ? 2 : (format == 5 ? 4 : 1);
}

// Frees nothing: ReleasePlanes drops the buffers first and then calls this, so that no plane
// pointer outlives its memory.
void YUV_Arrays::ClearSizes() {
    curY_ = curU_ = curV_ = refY_ = refU_ = refV_ = nullptr;
    refYSize_ = refCSize_ = 0;
    refYGuard_ = refCGuard_ = 0;
    width_ = height_ = lumaCount_ = 0;
    chromaWidth_ = chromaHeight_ = chromaCount_ = 0;
    lumaPadRows_ = chromaPadRows_ = 0;
    stale_[0] = stale_[1] = stale_[2] = false;
}

void YUV_Arrays::ReleasePlanes() {
    for (auto& b : buffers_) b.reset();
    ClearSizes();
}

// An empty size succeeds without buffers, and its zero counts make the conversions return at once.
// On false, whether from the int32 limit or from lack of memory, the object is left equally empty.
bool YUV_Arrays::AllocatePlanes(int32_t width, int32_t height, int32_t format, bool swappable) {
    ReleasePlanes();
    format_ = format;
    if (width <= 0 || height <= 0) return true;
    // Rows are rounded up to whole 8x8 blocks: a height of 180 gives hp = 184, and its 45 chroma
    // rows in format 5 give chp = 48.
    const int64_t hp = (int64_t{height} + 7) / 8 * 8;
    const int64_t cw = width / HorizontalDivisor(format);
    const int64_t ch = height / VerticalDivisor(format);
    const int64_t chp = (ch + 7) / 8 * 8;
    // The guard unit is at least 8 samples, so that a block on a plane narrower than 8 still ends
    // inside the guard.
    const int64_t gy = std::max<int64_t>(width, 8);
    const int64_t gc = std::max<int64_t>(cw, 8);
    // Every plane offset and count below is int32 arithmetic.
    if (int64_t{width} * (hp + 28) > INT32_MAX) {
        ClearSizes();
        return false;
    }
    // Swapping turns a current buffer into a reference, so it then needs the same guards: 14 units
    // on each side for luma and 4 for chroma. Otherwise one unit is enough.
    const int64_t curYGuard = swappable ? 14 * gy : gy, curCGuard = swappable ? 4 * gc : gc;
    const int64_t sizes[6] = {width * hp + 2 * curYGuard, cw * chp + 2 * curCGuard,
                              cw * chp + 2 * curCGuard,   width * hp + 28 * gy,
                              cw * chp + 8 * gc,          cw * chp + 8 * gc};
    try {
        // Buffers 0 to 2 are the current Y, U and V, and 3 to 5 their references. ReferenceSample
        // returns the same fill values for places outside a buffer.
        for (int i = 0; i < 6; ++i) {
            buffers_[i].reset(new uint8_t[static_cast<size_t>(sizes[i])]);
            std::memset(buffers_[i].get(), (i == 0 || i == 3) ? 0 : 128,
                        static_cast<size_t>(sizes[i]));
        }
    } catch (const std::bad_alloc&) {
        ReleasePlanes();
        return false;
    }
    curY_ = buffers_[0].get() + curYGuard;
    curU_ = buffers_[1].get() + curCGuard;
    curV_ = buffers_[2].get() + curCGuard;
    refY_ = buffers_[3].get() + 14 * gy;
    refU_ = buffers_[4].get() + 4 * gc;
    refV_ = buffers_[5].get() + 4 * gc;
    refYSize_ = sizes[3];
    refCSize_ = sizes[4];
    refYGuard_ = static_cast<int32_t>(14 * gy);
    refCGuard_ = static_cast<int32_t>(4 * gc);
    width_ = width;
    height_ = height;
    lumaCount_ = width * height;
    chromaWidth_ = static_cast<int32_t>(cw);
    chromaHeight_ = static_cast<int32_t>(ch);
    chromaCount_ = static_cast<int32_t>(cw * ch);
    lumaPadRows_ = static_cast<int32_t>(hp - height);
    chromaPadRows_ = static_cast<int32_t>(chp - ch);
    return true;
}

bool YUV_Arrays::GetYPlane(uint8_t* buffer, int32_t size) {
    if (buffer == nullptr || size < lumaCount_) return false;
    // After a swap the current buffer holds an older picture, so the source is chosen by
    // PicturePlane.
    if (lumaCount_ > 0) std::memcpy(buffer, PicturePlane(PlaneY), static_cast<size_t>(lumaCount_));
    return true;
}

bool YUV_Arrays::GetUPlane(uint8_t* buffer, int32_t size) {
    if (buffer == nullptr || size < chromaCount_) return false;
    if (chromaCount_ == 0) return true;
    if (colour_)
        std::memcpy(buffer, PicturePlane(PlaneU), static_cast<size_t>(chromaCount_));
    else
        std::memset(buffer, 128, static_cast<size_t>(chromaCount_));
    return true;
}

bool YUV_Arrays::GetVPlane(uint8_t* buffer, int32_t size) {
    if (buffer == nullptr || size < chromaCount_) return false;
    if (chromaCount_ == 0) return true;
    if (colour_)
        std::memcpy(buffer, PicturePlane(PlaneV), static_cast<size_t>(chromaCount_));
    else
        std::memset(buffer, 128, static_cast<size_t>(chromaCount_));
    return true;
}

void YUV_Arrays::GetFrameSize(int32_t& width, int32_t& height) {
    width = width_;
    height = height_;
}

void YUV_Arrays::SetRgb(const uint8_t* frameBuffer) {
    if (lumaCount_ == 0) return;
    const BlockDsp& dsp = Dsp();
    if (!colour_) {
        dsp.BgrToGrey(frameBuffer, curY_, static_cast<size_t>(lumaCount_));
        return;
    }
    if (format_ != 3 && format_ != 5) return;
    const ptrdiff_t rowBytes = ptrdiff_t{3} * width_;
    const int rows = format_ == 5 ? 4 : 2;
    // Cells are converted in pairs, covering 8 columns in format 5 and 4 in format 3: a width of
    // 320 gives 80 or 160 cells.
    const int cells = format_ == 5 ? (width_ / 8) * 2 : (width_ / 4) * 2;
    const auto band = format_ == 5 ? dsp.BgrToPlanesBand5 : dsp.BgrToPlanesBand3;
    // One chroma row goes with a band of luma rows: in format 5, cy = 2 starts at luma row 8.
    for (int32_t cy = 0; cy < chromaHeight_; ++cy) {
        band(frameBuffer + rowBytes * rows * cy, rowBytes, curY_ + ptrdiff_t{width_} * rows * cy,
             width_, curU_ + ptrdiff_t{chromaWidth_} * cy, curV_ + ptrdiff_t{chromaWidth_} * cy,
             cells);
    }
}

void YUV_Arrays::GetRgb(uint8_t* frameBuffer) {
    if (lumaCount_ == 0) return;
    const BlockDsp& dsp = Dsp();
    const uint8_t* y = PicturePlane(PlaneY);
    if (!colour_) {
        dsp.GreyToBgr(y, frameBuffer, static_cast<size_t>(lumaCount_));
        return;
    }
    // Other formats have no colour conversion and leave the frame buffer untouched; the grey path
    // works for any format because it needs luma alone.
    if (format_ != 3 && format_ != 5) return;
    const uint8_t* u = PicturePlane(PlaneU);
    const uint8_t* v = PicturePlane(PlaneV);
    const ptrdiff_t rowBytes = ptrdiff_t{3} * width_;
    const int rows = format_ == 5 ? 4 : 2;
    // W / 4 groups of 4 columns per band: one cell each in format 5, two in format 3.
    int cells = format_ == 5 ? width_ / 4 : (width_ / 4) * 2;
    cells = std::min(cells, chromaWidth_);
    const auto band = format_ == 5 ? dsp.PlanesToBgrBand5 : dsp.PlanesToBgrBand3;
    for (int32_t cy = 0; cy < chromaHeight_; ++cy) {
        band(y + ptrdiff_t{width_} * rows * cy, width_, u + ptrdiff_t{chromaWidth_} * cy,
             v + ptrdiff_t{chromaWidth_} * cy, frameBuffer + rowBytes * rows * cy, rowBytes, cells);
    }
}

// Repeats the last picture row down to the next multiple of 8, so that the bottom blocks read
// plausible samples. A height of 180 fills rows 180 to 183. Only the current planes are padded.
void YUV_Arrays::PadPlanes() {
    auto pad = [](uint8_t* plane, int32_t stride, int32_t rows, int32_t padRows) {
        if (rows <= 0 || stride <= 0) return;
        const uint8_t* last = plane + ptrdiff_t{stride} * (rows - 1);
        for (int32_t r = 0; r < padRows; ++r)
            std::memcpy(plane + ptrdiff_t{stride} * (rows + r), last, static_cast<size_t>(stride));
    };
    pad(curY_, width_, height_, lumaPadRows_);
    pad(curU_, chromaWidth_, chromaHeight_, chromaPadRows_);
    pad(curV_, chromaWidth_, chromaHeight_, chromaPadRows_);
}

void YUV_Arrays::UpdateReference() {
    UpdateReferencePlane(PlaneY);
    if (colour_) {
        UpdateReferencePlane(PlaneU);
        UpdateReferencePlane(PlaneV);
    }
}

// Copies the picture samples alone. The reference's pad and guard rows keep their fill, a state
// that SwapReference has to rebuild after the picture.
void YUV_Arrays::UpdateReferencePlane(int kind) {
    const int32_t count = kind == PlaneY ? lumaCount_ : chromaCount_;
    uint8_t* ref = kind == PlaneY ? refY_ : (kind == PlaneU ? refU_ : refV_);
    const uint8_t* cur = kind == PlaneY ? curY_ : (kind == PlaneU ? curU_ : curV_);
    if (count > 0) std::memcpy(ref, cur, static_cast<size_t>(count));
}

// The offset counts from the first picture sample and may be negative, reaching into the guard.
// Null means that the block does not fit the buffer, and CopyReferenceBlock then goes sample by
// sample.
const uint8_t* YUV_Arrays::ReferenceBlock(int kind, int64_t offset) const {
    const bool luma = kind == PlaneY;
    const int64_t stride = luma ? width_ : chromaWidth_;
    const int64_t start = offset + (luma ? refYGuard_ : refCGuard_);
    // The sum is one past the block's last sample. For 320x240 luma the guard is 4480 and the
    // buffer 85760, so offsets from -4480 to 79032 pass.
    if (start < 0 || start + 7 * stride + 8 > (luma ? refYSize_ : refCSize_)) return nullptr;
    const uint8_t* row0 = kind == PlaneY ? refY_ : (kind == PlaneU ? refU_ : refV_);
    return row0 + offset;
}

// The destination advances by the plane's stride, so it needs room for 7 * stride + 8 bytes and
// not just 64.
void YUV_Arrays::CopyReferenceBlock(int kind, int64_t offset, uint8_t* destination) const {
    const uint8_t* source = ReferenceBlock(kind, offset);
    const int32_t stride = kind == PlaneY ? width_ : chromaWidth_;
    if (source != nullptr) {
        Dsp().CopyBlock8x8(destination, source, stride);
        return;
    }
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            destination[i * stride + j] = ReferenceSample(kind, offset + i * int64_t{stride} + j);
}

uint8_t YUV_Arrays::ReferenceSample(int kind, int64_t offset) const {
    const bool luma = kind == PlaneY;
    const int64_t at = offset + (luma ? refYGuard_ : refCGuard_);
    if (at < 0 || at >= (luma ? refYSize_ : refCSize_)) return luma ? 0 : 128;
    // Relies on the kinds counting Y, U, V from 0, in the order of the buffers.
    return buffers_[3 + kind][static_cast<size_t>(at)];
}

// Restoring with first = 0 treats no block as written, so the whole chroma picture is copied to
// the current plane before the reference becomes 128.
void YUV_Arrays::ClearReferenceChroma() {
    if (chromaCount_ == 0) return;
    // A stale current plane holds its picture in the reference, which is about to go.
    for (int kind : {PlaneU, PlaneV})
        if (stale_[kind]) RestorePlane(kind, 0, 1);
    std::memset(refU_, 128, static_cast<size_t>(chromaCount_));
    std::memset(refV_, 128, static_cast<size_t>(chromaCount_));
}

const uint8_t* YUV_Arrays::PicturePlane(int kind) const {
    if (kind == PlaneY) return stale_[PlaneY] ? refY_ : curY_;
    if (kind == PlaneU) return stale_[PlaneU] ? refU_ : curU_;
    return stale_[PlaneV] ? refV_ : curV_;
}

// Makes the current picture the reference without copying it. Both buffers must have the same
// layout, which AllocatePlanes gives only when swappable is set.
void YUV_Arrays::SwapReference(int kind) {
    const bool luma = kind == PlaneY;
    uint8_t*& cur = luma ? curY_ : (kind == PlaneU ? curU_ : curV_);
    uint8_t*& ref = luma ? refY_ : (kind == PlaneU ? refU_ : refV_);
    const int32_t count = luma ? lumaCount_ : chromaCount_;
    const int64_t size = luma ? refYSize_ : refCSize_;
    const int32_t guard = luma ? refYGuard_ : refCGuard_;
    if (count == 0) return;
    std::swap(cur, ref);
    // Ownership moves with the pointers because ReferenceSample indexes buffers_ directly.
    std::swap(buffers_[kind], buffers_[3 + kind]);
    // The blocks wrote the pad rows and, past a width that is no multiple of 8, into the
    // guard rows; a reference reads the allocation fill there.
    std::memset(ref + count, luma ? 0 : 128, static_cast<size_t>(size - guard - count));
    stale_[kind] = true;
}

// Expects blocks 0 to first - 1 to be written already and fetches the rest from the reference, so
// it must run before the reference changes. Clearing the flag makes a second call do nothing.
void YUV_Arrays::RestorePlane(int kind, int32_t first, int32_t blocksPerRow) {
    if (!stale_[kind]) return;
    stale_[kind] = false;
    const bool luma = kind == PlaneY;
    uint8_t* cur = luma ? curY_ : (kind == PlaneU ? curU_ : curV_);
    const uint8_t* ref = luma ? refY_ : (kind == PlaneU ? refU_ : refV_);
    const int64_t stride = luma ? width_ : chromaWidth_;
    const int64_t end = luma ? lumaCount_ : chromaCount_;
    auto copy = [&](int64_t from, int64_t to) {
        // The last block row can reach into the pad rows; the cap keeps the copy within the
        // picture, and a range wholly past the end becomes empty.
        to = std::min(to, end);
        if (from < to) std::memcpy(cur + from, ref + from, static_cast<size_t>(to - from));
    };
    // Blocks 0 .. first - 1 wrote, as one range, every sample before the end of the last
    // row of the block row above (its last block runs on into the next sample row when the
    // width is no multiple of 8), and the first 8 * column samples of each of the 8 sample
    // rows of the block row of block first.
    const int64_t row = first / blocksPerRow, column = first % blocksPerRow;
    // With width 20, 3 blocks per row and first = 4, row and column are 1 and done is 7 * 20 + 24
    // = 164, four samples into sample row 8.
    const int64_t done = row == 0 ? 0 : (8 * row - 1) * stride + 8 * blocksPerRow;
    for (int64_t r = 0; r < 8; ++r) {
        const int64_t start = (8 * row + r) * stride;
        // In that example sample row 8 copies 168 to 179. The eighth pass starts at 308 and runs
        // to the end, taking in the block rows below.
        copy(std::max(done, start + 8 * column), r < 7 ? start + stride : end);
    }
}

}  // namespace vorma::codec
