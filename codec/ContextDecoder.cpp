#include "codec/ContextDecoder.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "codec/CodecExceptions.h"
#include "codec/CodecSizes.h"
#include "codec/FrameHeader.h"
#include "codec/dsp/BlockDsp.h"
#include "codec/dsp/CodecTables.h"

namespace vorma::codec {

namespace {

// The limit is on the product, 16777216 samples, not on each side: 16384 x 1024 is still accepted.
constexpr int64_t kMaxLumaSamples = int64_t{4096} * 4096;

}  // namespace

ContextDecoder::ContextDecoder(int32_t width, int32_t height, int32_t chromaFormat) {
    SetGeometry(width, height, chromaFormat);
}

void ContextDecoder::SetGeometry(int32_t width, int32_t height, int32_t chromaFormat) {
    if (!AllocatePlanes(width, height, chromaFormat, true)) throw MemoryException();
    try {
        geometry_.Create(width_, height_, chromaWidth_, chromaHeight_);
        CreateLines(geometry_.lumaBlocksPerRow, geometry_.chromaBlocksPerRow);
    } catch (const std::bad_alloc&) {
        // Planes without matching block tables must not remain, so they are released before the
        // error is reported in the same form as a failed plane allocation.
        ReleasePlanes();
        throw MemoryException();
    }
}

int32_t ContextDecoder::GetFrameBufferSize(int32_t width, int32_t height) {
    return FrameBufferSize(width, height);
}

int32_t ContextDecoder::MaxFrameSize(int32_t width, int32_t height) {
    return MaxCompressedFrameSize(width, height);
}

void ContextDecoder::Reserved8(int32_t) {
    throw UnsupportedFunction();
}
void ContextDecoder::SetRgb(const uint8_t*) {
    throw UnsupportedFunction();
}
void ContextDecoder::Reserved12() {
    throw UnsupportedFunction();
}
void ContextDecoder::Reserved13() {
    throw UnsupportedFunction();
}

inline int32_t ContextDecoder::Symbol(RangeDecoder& d, int slot) {
    return d.DecodeCounted(models_[slot]);
}

inline void ContextDecoder::ClearIntraContext() {
    // The levels lie anywhere up to the last scan position, which is mostly far in: clearing
    // both arrays whole is cheaper than walking the positions, and takes no branch.
    std::fill(std::begin(context_.x) + 2, std::end(context_.x), 0);
    std::fill(std::begin(coefficients_), std::end(coefficients_), 0);
}

int32_t ContextDecoder::DecodeFrame(const uint8_t* data, int32_t length) {
    FrameHeader header;
    int32_t h = 0;
    switch (FrameHeader::Read(data, length, header, h)) {
        case FrameHeader::ReadStatus::NotAFrame:
            return 0;
        case FrameHeader::ReadStatus::Short:
            throw MException(MException::Overflow);
        case FrameHeader::ReadStatus::Read:
            break;
    }
    const bool key = header.key;
    // A peer must not make us allocate gigabytes.
    if (key && int64_t{header.width} * header.height > kMaxLumaSamples) throw MemoryException();
    colour_ = header.colour ? 1 : 0;
    lastKey_ = key;
    counts_ = ModeCounts{};
    if (key) {
        ResetModels();
        if (header.width != width_ || header.height != height_ || header.chromaFormat != format_)
            SetGeometry(header.width, header.height, header.chromaFormat);
        if (!colour_) ClearReferenceChroma();
    }
    decoder_.StartDecoding(data + h, length - h);
    bool decoded[3] = {true, false, false};
    int kind = PlaneY;
    try {
        if (DecodePlane(PlaneY) && colour_) {
            decoded[kind = PlaneU] = true;
            if (DecodePlane(PlaneU)) {
                decoded[kind = PlaneV] = true;
                DecodePlane(PlaneV);
            }
        }
    } catch (...) {
        // The intra block that ran out of bytes left its levels behind: every intra block
        // must start from a clear context, the next key frame's first one included.
        ClearIntraContext();
        // Every block before the one that ran out of bytes was counted once.
        const int32_t* counts = counts_.blocks[kind];
        RestorePlane(kind, counts[0] + counts[1] + counts[2] + counts[3],
                     kind == PlaneY ? geometry_.lumaBlocksPerRow : geometry_.chromaBlocksPerRow);
        throw;
    }
    // The coder must finish before the reference changes: a frame that runs out of bytes
    // leaves the reference as it was.
    decoder_.FinishDecoding();
    for (kind = PlaneY; kind <= (colour_ ? PlaneV : PlaneY); ++kind) {
        if (decoded[kind] && counts_.blocks[kind][3] == 0 && swapReference_)
            SwapReference(kind);
        else if (!Stale(kind))
            UpdateReferencePlane(kind);
        // A stale plane that this frame did not reach already shows the reference.
    }
    return h + decoder_.Position();
}

bool ContextDecoder::DecodePlane(int kind) {
    const BlockDsp& dsp = Dsp();
    const bool luma = kind == PlaneY;
    uint8_t* cur = luma ? curY_ : (kind == PlaneU ? curU_ : curV_);
    const uint8_t* ref = luma ? refY_ : (kind == PlaneU ? refU_ : refV_);
    const int32_t stride = luma ? width_ : chromaWidth_;
    const BlockOffsetTable& offsets = luma ? geometry_.lumaOffsets : geometry_.chromaOffsets;
    DcPredictorLine& line = luma ? lumaLine_ : chromaLine_;
    const int32_t blocks = offsets.Count();
    const int dxSlot = luma ? SlotLumaDx : SlotChromaDx;
    const int dySlot = luma ? SlotLumaDy : SlotChromaDy;
    const int32_t alphabet = luma ? 64 : 16;
    const int32_t bias = luma ? 32 : 8;
    line.ResetLine();
    if (luma) geometry_.field.Clear();
    const int32_t blocksPerRow = luma ? geometry_.lumaBlocksPerRow : geometry_.chromaBlocksPerRow;
    RangeDecoder d = decoder_;
    bool complete = true;
    // A damaged block and the blocks after a stop write nothing: a stale plane must show
    // the last picture there, as the plane would have if it had been copied. (No handler
    // here for a frame that runs out of bytes: it slows the loop; DecodeFrame restores.)
    {
        for (int32_t i = 0; i < blocks && complete; ++i) {
            const int32_t b = offsets[i];
            uint8_t* dst = cur + b;
            const int32_t mode = Symbol(d, SlotMode);
            int32_t* counts = counts_.blocks[kind];
            if (mode == 0) {
                if (luma) geometry_.field.Set(i, 0, 0);
                line.Advance(dsp.CopyBlockMean8x8(dst, ref + b, stride));
                ++counts[0];
            } else if (mode == 1) {
                const int32_t dx = Symbol(d, dxSlot);
                const int32_t dy = dx < alphabet ? Symbol(d, dySlot) : alphabet;
                if (dy >= alphabet) {
                    ++counts[3];
                    complete = false;
                    RestorePlane(kind, i, blocksPerRow);
                    continue;
                }
                int32_t px = 0, py = 0;
                if (luma) geometry_.field.Predict(i, b, px, py);
                const int32_t vx = px + dx - bias, vy = py + dy - bias;
                if (luma) geometry_.field.Set(i, vx, vy);
                const int64_t source = int64_t{b} + int64_t{vy} * stride + vx;
                if (const uint8_t* block = ReferenceBlock(kind, source)) {
                    line.Advance(dsp.CopyBlockMean8x8(dst, block, stride));
                } else {
                    CopyReferenceBlock(kind, source, dst);
                    line.Advance(dsp.BlockMean8x8(dst, stride));
                }
                ++counts[1];
            } else if (mode == 3) {
                if (DecodeIntraBlock(d, dst, stride, line)) {
                    ++counts[2];
                } else {
                    ++counts[3];
                    RestorePlane(kind, i, blocksPerRow);
                }
            } else {
                ++counts[3];
                complete = false;
                RestorePlane(kind, i, blocksPerRow);
            }
        }
    }
    // Every block wrote, or the damage above restored what they did not.
    stale_[kind] = false;
    decoder_ = d;
    return complete;
}

inline bool ContextDecoder::DecodeIntraBlock(RangeDecoder& d, uint8_t* destination, int32_t stride,
                                             DcPredictorLine& line) {
    const int32_t q = Symbol(d, SlotQuant);
    const int32_t dcSymbol = Symbol(d, SlotDc);
    const int32_t above = line.Above(), left = line.Left();
    const int32_t l0 = line.Predict() + dcSymbol - 256;
    line.Advance(l0);
    if (q > 3 || dcSymbol >= 512 || l0 < 0 || l0 > 255) return false;

    // Most intra blocks end at once.
    int run = SlotRun1;
    int32_t s = Symbol(d, run);
    if (s >= 64) return false;
    if (s == 63) {
        // The transform of a lone DC of 8 x L0 is L0 in every sample, exactly.
        FillBlock8x8(destination, stride, static_cast<uint8_t>(l0));
        return true;
    }
    CoefficientContext& x = context_;
    x.x[0] = l0 - left;
    x.x[1] = l0 - above;
    coefficients_[0] = 8 * l0;
    const uint8_t* shift = QuantShift[q];
    int last = 0;
    bool intact = true;
    for (;;) {
        const int pos = last + 1 + s;
        if (pos > 63) {
            intact = false;
            break;
        }
        const int32_t c = x.Context(pos);
        const int32_t v = Symbol(d, LevelSlot(c));
        if (v >= 2048) {
            intact = false;
            break;
        }
        const int32_t level = v - 1024;
        x.x[pos + 1] = level;
        const int z = Zigzag[pos];
        const int32_t value = level * (1 << shift[z]);
        coefficients_[z] = value;
        last = pos;
        // 1024 is admitted for encoders that keep it in their reconstruction.
        if (value < -1024 || value > 1024) {
            intact = false;
            break;
        }
        run = NextRunSlot(c);
        if (pos == 63) break;
        s = Symbol(d, run);
        if (s >= 64) {
            intact = false;
            break;
        }
        if (s == 63) break;
    }
    if (intact) {
        alignas(32) int32_t values[64];
        const BlockDsp& dsp = Dsp();
        dsp.InverseTransform8x8(coefficients_, values);
        dsp.StoreBlock8x8(values, destination, stride);
    }
    ClearIntraContext();
    return intact;
}

}  // namespace vorma::codec
