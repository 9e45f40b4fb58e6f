/*
 * Keeps the state that block coding predicts from: a line of DC values, block offsets, a motion
 * vector field and a set of adaptive models. The Create calls size the tables for a picture, and
 * must run before the tables are used. The models are sized once in the constructor, and
 * ResetModels then gives them their starting counts. Predict works on the vectors already stored
 * for the left and upper neighbours, so blocks have to be filled in before those that depend on
 * them.
 */
#include "codec/ContextBase.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace vorma::codec {

void DcPredictorLine::Create(int32_t blocksPerRow) {
    bpr_ = blocksPerRow;
    // At least one entry is kept, even when a row has no blocks.
    entries_.assign(static_cast<size_t>(blocksPerRow > 0 ? blocksPerRow : 1), 128);
    ResetLine();
}

void DcPredictorLine::ResetLine() {
    std::fill(entries_.begin(), entries_.end(), 128);
    position_ = 0;
    left_ = 128;
}

void BlockOffsetTable::Create(int32_t blocksPerRow, int32_t rows, int32_t stride) {
    offsets_.resize(static_cast<size_t>(blocksPerRow) * rows);
    // With 80 blocks per row and stride 640, block 81 is column 1 of row 1: 8 * 1 + 8 * 640 * 1 =
    // 5128.
    for (int32_t i = 0; i < blocksPerRow * rows; ++i)
        offsets_[i] = 8 * (i % blocksPerRow) + 8 * stride * (i / blocksPerRow);
}

void MotionVectorField::Create(int32_t blocksPerRow, int32_t rows, int32_t stride) {
    bpr_ = blocksPerRow > 0 ? blocksPerRow : 1;
    stride_ = stride;
    // The extra row on top and extra column on the left stay not present, so Predict can read the
    // neighbours of edge blocks without testing for the edge.
    entries_.assign(static_cast<size_t>(bpr_ + 1) * (rows + 1), MotionVector{0, 0, 0});
    index_.resize(static_cast<size_t>(bpr_) * (rows > 0 ? rows : 0));
    for (size_t i = 0; i < index_.size(); ++i) {
        const int32_t block = static_cast<int32_t>(i);
        // Skips that border: with 80 blocks per row, block 81 gets 2 * 81 + 1 + 1 = 164. Its left
        // neighbour is 163 and the one above is 164 - 81 = 83, the entry of block 1.
        index_[i] = (block / bpr_ + 1) * (bpr_ + 1) + block % bpr_ + 1;
    }
    const int64_t m = int64_t{stride} * (8 * (int64_t{rows} - 1) + 1) - 8;
    maxOffset_ = m < 0 ? 0 : static_cast<int32_t>(m);
}

void MotionVectorField::Clear() {
    std::fill(entries_.begin(), entries_.end(), MotionVector{0, 0, 0});
}

void MotionVectorField::Predict(int32_t block, int32_t offset, int32_t& px, int32_t& py) const {
    const int32_t idx = Index(block);
    const MotionVector& lf = entries_[idx - 1];
    const MotionVector& up = entries_[idx - (bpr_ + 1)];
    if (lf.present && up.present) {
        // Integer division rounds toward zero, so -3 / 2 gives -1; a shift would give -2 and a
        // different prediction.
        px = (up.vx + lf.vx) / 2;
        py = (up.vy + lf.vy) / 2;
    } else if (lf.present) {
        px = lf.vx;
        py = lf.vy;
    } else if (up.present) {
        px = up.vx;
        py = up.vy;
    } else {
        px = py = 0;
    }
    // Linear position the prediction points at. If it lies outside 0 to maxOffset_, the vector is
    // replaced by the one that reaches the nearer limit. From offset 8, a prediction of (-16, 0)
    // gives t = -8, so b = -8 and the vector becomes (-8, 0).
    const int64_t t = int64_t{offset} + int64_t{py} * stride_ + px;
    int64_t b;
    if (t < 0)
        b = -int64_t{offset};
    else if (t > maxOffset_)
        b = int64_t{maxOffset_} - offset;
    else
        return;
    // Remainder and quotient both follow the sign of b, so py * stride_ + px gives back exactly b.
    px = static_cast<int32_t>(b % stride_);
    py = static_cast<int32_t>(b / stride_);
}

const ContextRow kContextRows[64] = {
    {0, 0, 0, 0, 0, 0, 0},
    {0, 1, 2, 26248, 4387, 1156, 0},
    {1, 2, 0, 20878, 3629, 2419, -22},
    {3, 1, 2, 10880, 3630, 365, -306},
    {3, 4, 2, 10398, 1626, 4736, 1797},
    {2, 5, 0, 6619, 3588, 4869, 815},
    {6, 2, 0, 4795, 2734, 878, -1},
    {5, 2, 6, 5711, 3576, 888, 719},
    {8, 5, 4, 4612, 5806, 2147, 2742},
    {4, 3, 9, 3447, 5057, 717, 2590},
    {10, 4, 9, 1551, 4358, 1705, 683},
    {9, 11, 4, 3016, 3152, 3676, 1197},
    {5, 12, 8, 2310, 1938, 5229, 2727},
    {13, 8, 5, 2767, 3339, 2228, 1058},
    {7, 6, 14, 1256, 3537, 696, 2329},
    {15, 7, 6, 802, 3075, 1435, 65},
    {14, 16, 7, 1281, 3737, 5929, 974},
    {17, 8, 13, 1263, 6009, 1363, 2187},
    {9, 18, 13, 1559, 1807, 4327, 2111},
    {12, 19, 10, 979, 3314, 4102, 1440},
    {11, 10, 4, 671, 4213, 1458, 471},
    {21, 11, 10, 242, 2444, 1066, 329},
    {20, 22, 12, 561, 2251, 6268, 1279},
    {12, 23, 19, 632, 1553, 4295, 1939},
    {24, 13, 12, 955, 7226, 1720, 1187},
    {14, 25, 17, 378, 1608, 4046, 2777},
    {26, 17, 14, 396, 4136, 1512, 598},
    {16, 15, 7, 765, 3281, 974, 285},
    {16, 28, 7, 440, 1179, 2411, 237},
    {27, 28, 16, 506, 4349, 2465, 1202},
    {30, 17, 26, -175, 9782, 1779, 3052},
    {31, 18, 26, 414, 5518, 1666, 2070},
    {19, 25, 32, 335, 1515, 1594, 3127},
    {20, 23, 24, 360, 1508, 1880, 2029},
    {23, 34, 20, 265, 2126, 3542, 689},
    {22, 21, 11, 255, 2706, 927, 340},
    {35, 23, 36, 152, 2803, 1151, 2814},
    {23, 35, 37, 227, 1420, 3142, 5036},
    {24, 38, 34, 344, 2046, 4327, 2375},
    {25, 32, 33, 280, 1979, 2126, 1907},
    {26, 40, 31, -16, 2478, 4956, 2051},
    {41, 27, 31, 190, 7222, 2840, 2301},
    {42, 30, 27, 547, 2842, 2652, 1125},
    {30, 31, 42, 342, 4708, 1042, 2328},
    {31, 44, 30, 157, 3383, 5401, 801},
    {32, 45, 40, 175, 1546, 2727, 1915},
    {33, 34, 39, 291, 2200, 1561, 2211},
    {34, 35, 39, 176, 2031, 2257, 2624},
    {35, 38, 23, 137, 2437, 2991, 920},
    {38, 37, 48, 152, 2582, 2704, 3278},
    {39, 48, 50, 193, 2125, 2814, 3345},
    {40, 47, 51, 209, 1871, 2490, 3656},
    {41, 46, 52, 188, 2442, 3599, 4087},
    {42, 53, 45, 280, 2734, 6705, 2215},
    {53, 45, 46, 281, 3787, 1761, 2457},
    {52, 55, 46, 181, 3781, 3160, 2056},
    {47, 51, 48, 193, 2103, 2652, 1735},
    {51, 48, 34, 144, 4120, 2152, 912},
    {51, 57, 58, 175, 3412, 4510, 3299},
    {59, 57, 52, 206, 3153, 3353, 2334},
    {56, 52, 55, 188, 3298, 2606, 2647},
    {61, 57, 60, 172, 3430, 3045, 3109},
    {59, 56, 57, 211, 3211, 3216, 2967},
    {62, 61, 59, 160, 3601, 2898, 2613},
};

CostFloor CostFloorOf(const Model& model) {
    const int32_t first = model.SymbolAt(1);
    const uint32_t lowest = model.SymbolCost(first);
    // With the escape in front, seen and unseen symbols alike cost at least as much as it does, so
    // one value serves as both floors.
    if (first == model.N()) return {lowest, lowest, first};
    // Position 1 holds a real symbol, so the escape stands further back: an unseen symbol
    // costs at least as much as the symbol at position 2.
    return {lowest, model.SymbolCost(model.SymbolAt(2)), first};
}

ContextBase::ContextBase() {
    // Alphabet sizes in slot order; entry i belongs to models_[i], so the list has to change
    // together with the slots.
    static const int32_t sizes[SlotCount] = {512,  64, 64, 64, 64, 2048, 2048, 2048,
                                             2048, 4,  4,  64, 64, 16,   16};
    for (int i = 0; i < SlotCount; ++i) models_[i].SetAlphabet(sizes[i]);
}

// Seeding counts the middle symbols once, so that they start with cheaper codes than unseen ones.
// For models_[5], with 2048 symbols, Seed(35) counts 989 to 1059, and the total becomes 71 + 1 =
// 72. The constructor does not seed, so this has to be called to get these starting counts.
void ContextBase::ResetModels() {
    for (auto& m : models_) m.Reset();
    models_[SlotLumaDx].Seed(5);
    models_[SlotLumaDy].Seed(5);
    models_[SlotDc].Seed(37);
    models_[5].Seed(35);
    models_[6].Seed(19);
    models_[7].Seed(10);
    models_[8].Seed(5);
}

void ContextBase::CreateLines(int32_t lumaBlocksPerRow, int32_t chromaBlocksPerRow) {
    lumaLine_.Create(lumaBlocksPerRow);
    chromaLine_.Create(chromaBlocksPerRow);
}

}  // namespace vorma::codec
