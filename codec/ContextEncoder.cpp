/*
 * Sets up an encoder, keeps its settings and moves pictures into and out of its planes. The
 * constructor sizes planes, tables and histories first, then applies the default settings through
 * the public setters. Current and reference planes live in twin buffers, which SwapReference
 * exchanges instead of copying. Afterwards two stale flags record that the picture sits only in
 * the reference, and the plane setters go through RestoreCurrent before they write.
 */
#include "codec/ContextEncoder.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "codec/CodecExceptions.h"
#include "codec/CodecSizes.h"

namespace vorma::codec {

ContextEncoder::ContextEncoder(int32_t width, int32_t height, int32_t chromaFormat, bool colour) {
    if (!AllocatePlanes(width, height, chromaFormat)) throw MemoryException();
    try {
        // Replaces the current buffers, so it must follow AllocatePlanes and come before any
        // picture is written, whose samples it would drop.
        MatchPlaneBuffers();
        geometry_.Create(width_, height_, chromaWidth_, chromaHeight_);
        CreateLines(geometry_.lumaBlocksPerRow, geometry_.chromaBlocksPerRow);
        histories_[0].Create(geometry_.lumaBlocksPerRow, geometry_.lumaRows);
        histories_[1].Create(geometry_.chromaBlocksPerRow, geometry_.chromaRows);
        histories_[2].Create(geometry_.chromaBlocksPerRow, geometry_.chromaRows);
    } catch (const std::bad_alloc&) {
        // Leaving a constructor by an exception destroys the finished bases and members, which
        // frees their vectors and unique_ptr buffers.
        throw MemoryException();
    }
    BuildPatterns();
    contextRows_ = CandidateContextRows();
    colourSetting_ = colour;
    SetLambda(40);
    SetThresholdFactor(1.0f);
    SetKeyFrameInterval(50);
}

int32_t ContextEncoder::GetFrameBufferSize(int32_t width, int32_t height) {
    return FrameBufferSize(width, height);
}

int32_t ContextEncoder::MaxFrameSize(int32_t width, int32_t height) {
    return MaxCompressedFrameSize(width, height);
}

void ContextEncoder::Reserved8(int32_t) {
    throw UnsupportedFunction();
}
void ContextEncoder::Reserved12() {
    throw UnsupportedFunction();
}
void ContextEncoder::Reserved18(int32_t) {
    throw UnsupportedFunction();
}
void ContextEncoder::Reserved19() {
    throw UnsupportedFunction();
}
void ContextEncoder::Reserved20() {
    throw UnsupportedFunction();
}
void ContextEncoder::Reserved23() {
    throw UnsupportedFunction();
}
void ContextEncoder::Reserved24() {
    throw UnsupportedFunction();
}
void ContextEncoder::Reserved25() {
    throw UnsupportedFunction();
}
void ContextEncoder::Reserved27() {
    throw UnsupportedFunction();
}
void ContextEncoder::Reserved29() {
    throw UnsupportedFunction();
}

// Zeroing the histories along with the counter keeps costs of earlier pictures out of the next
// thresholds.
void ContextEncoder::SetKeyFrameInterval(int32_t interval) {
    interval_ = interval > 0 ? interval : INT32_MAX;
    frameCounter_ = 0;
    for (auto& h : histories_) h.Zero();
}

bool ContextEncoder::SupportsFormat(int32_t format) {
    return format == 3 || format == 5;
}

// Judged against the object's own format_. With a horizontal divisor of 2 the width must be a
// multiple of 4: 640 passes, 642 leaves 2 and fails.
bool ContextEncoder::SupportsSize(int32_t width, int32_t height) {
    return width % (2 * HorizontalDivisor(format_)) == 0 &&
           height % VerticalDivisor(format_) == 0 && width <= 65535 && height <= 65535;
}

namespace {

// Demands the exact plane size; on a null pointer or a mismatch it returns false with the plane
// untouched.
bool CopyIntoPlane(uint8_t* plane, int32_t count, const uint8_t* data, int32_t size) {
    if (data == nullptr || size != count) return false;
    if (size > 0) std::memcpy(plane, data, static_cast<size_t>(size));
    return true;
}

}  // namespace

// Restoring comes first even though luma is about to be overwritten: a rejected call then still
// leaves the last picture in place, and stale chroma is brought back too.
bool ContextEncoder::SetPlaneY(const uint8_t* data, int32_t size) {
    RestoreCurrent();
    return CopyIntoPlane(curY_, lumaCount_, data, size);
}

bool ContextEncoder::SetPlaneU(const uint8_t* data, int32_t size) {
    RestoreCurrent();
    return CopyIntoPlane(curU_, chromaCount_, data, size);
}

bool ContextEncoder::SetPlaneV(const uint8_t* data, int32_t size) {
    RestoreCurrent();
    return CopyIntoPlane(curV_, chromaCount_, data, size);
}

void ContextEncoder::SetRgb(const uint8_t* frameBuffer) {
    // A grey picture writes the whole luma picture; a colour one every plane's.
    if (lumaCount_ > 0 && !colour_) staleLuma_ = false;
    if (lumaCount_ > 0 && colour_ && (format_ == 3 || format_ == 5))
        staleLuma_ = staleChroma_ = false;
    // Copies back only planes whose flag is still set; those cleared above are spared the copy.
    // With colour off, stale chroma is still restored.
    RestoreCurrent();
    YUV_Arrays::SetRgb(frameBuffer);
}

void ContextEncoder::GetRgb(uint8_t* frameBuffer) {
    // The picture is read where the reconstruction is: a stale plane's picture is in the
    // reference, and reading it there spares copying it back for each shown picture.
    uint8_t* const current[3] = {curY_, curU_, curV_};
    if (staleLuma_) curY_ = refY_;
    if (staleChroma_) curU_ = refU_, curV_ = refV_;
    YUV_Arrays::GetRgb(frameBuffer);
    // The redirection must end here, or later writes to the current planes would land in the
    // reference.
    curY_ = current[0], curU_ = current[1], curV_ = current[2];
}

void ContextEncoder::MatchPlaneBuffers() {
    // The current buffers get the reference buffers' size, guard and fill.
    const int64_t sizes[3] = {refYSize_, refCSize_, refCSize_};
    uint8_t** const rows[3] = {&curY_, &curU_, &curV_};
    for (int i = 0; i < 3; ++i) {
        if (sizes[i] == 0) continue;
        auto buffer = std::make_unique<uint8_t[]>(static_cast<size_t>(sizes[i]));
        std::memcpy(buffer.get(), buffers_[3 + i].get(), static_cast<size_t>(sizes[i]));
        *rows[i] = buffer.get() + (i == 0 ? refYGuard_ : refCGuard_);
        // Moving a unique_ptr keeps the array's address, so the row pointer set above stays valid;
        // the old current buffer is freed.
        buffers_[i] = std::move(buffer);
    }
}

void ContextEncoder::SwapReference() {
    // The reference holds its fill outside the picture area. Below the picture the
    // current planes hold their padding rows and, where a row is no whole number of blocks,
    // the overhang of the last block into the row after them: that stretch changes sides
    // before the buffers do.
    auto swap = [](uint8_t*& cur, uint8_t*& ref, std::unique_ptr<uint8_t[]>& curBuffer,
                   std::unique_ptr<uint8_t[]>& refBuffer, int32_t count, int32_t padRows,
                   int32_t stride, uint8_t fill) {
        // One row more than the padding, for the overhang: 8 padding rows at stride 176 give 9 x
        // 176 = 1584 bytes.
        const size_t below = static_cast<size_t>(padRows + 1) * static_cast<size_t>(stride);
        std::memcpy(ref + count, cur + count, below);
        std::memset(cur + count, fill, below);
        std::swap(cur, ref);
        // Row pointers and owning buffers change together, so each pointer keeps pointing into the
        // buffer of its own side.
        curBuffer.swap(refBuffer);
    };
    if (lumaCount_ > 0) {
        swap(curY_, refY_, buffers_[0], buffers_[3], lumaCount_, lumaPadRows_, width_, 0);
        staleLuma_ = true;
    }
    if (colour_ && chromaCount_ > 0) {
        const int32_t rows = chromaPadRows_, stride = chromaWidth_;
        swap(curU_, refU_, buffers_[1], buffers_[4], chromaCount_, rows, stride, 128);
        swap(curV_, refV_, buffers_[2], buffers_[5], chromaCount_, rows, stride, 128);
        staleChroma_ = true;
    }
}

// Only the picture area is copied, because SwapReference has already refilled the rows below it.
// Clearing the flags makes repeated calls free of copying.
void ContextEncoder::RestoreCurrent() {
    if (staleLuma_) std::memcpy(curY_, refY_, static_cast<size_t>(lumaCount_));
    if (staleChroma_) {
        std::memcpy(curU_, refU_, static_cast<size_t>(chromaCount_));
        std::memcpy(curV_, refV_, static_cast<size_t>(chromaCount_));
    }
    staleLuma_ = staleChroma_ = false;
}

// Changes the setting alone; colour_, which the swap and SetRgb test, keeps its value. The result
// echoes the argument, so false is no failure.
bool ContextEncoder::SetColour(bool colour) {
    colourSetting_ = colour;
    return colour;
}

void ContextEncoder::SetThresholdFactor(float factor) {
    for (auto& h : histories_) h.factor = factor;
}

// The chroma weight is 0.3 of the luma one, truncated: 40 gives 12, and 45 gives 13 from 13.5.
void ContextEncoder::SetLambda(int32_t lambda) {
    lambda_ = lambda;
    lambdaC_ = static_cast<int32_t>(0.3 * static_cast<double>(lambda));
}

}  // namespace vorma::codec
