// Plain C++ quantisation of a coefficient block into levels.
#include <cstdlib>

#include "codec/dsp/BlockDsp.h"
#include "codec/dsp/CodecTables.h"

namespace vorma::codec {

namespace {

// Rounded level (halves away from zero) of |c| / 2^s. A positive level whose reconstruction
// would pass 1023 is lowered by one so that every decoder accepts it.
int QuantizeValue(int c, int s) {
    int a = std::abs(c);
    if (s > 0) a = (a + (1 << (s - 1))) >> s;
    int level = c < 0 ? -a : a;
    if (level > 0 && (level << s) > 1023) level -= 1;
    return level;
}

struct LevelTable {
    // Rows per shift 0 ... 8, columns for coefficients -1024 ... 1023.
    int16_t level[9][2048];
    LevelTable() {
        for (int s = 0; s < 9; ++s)
            for (int c = -1024; c < 1024; ++c)
                level[s][c + 1024] = static_cast<int16_t>(QuantizeValue(c, s));
    }
};

const LevelTable& Levels() {
    static const LevelTable table;
    return table;
}

}  // namespace

uint64_t QuantizeBlock_C(const int32_t* coefficients, int32_t* levels, int q) {
    const LevelTable& table = Levels();
    const uint8_t* shift = QuantShift[q];
    levels[0] = (coefficients[0] + 4) >> 3;
    uint64_t scan = 0;
    for (int k = 1; k < 64; ++k) {
        const int c = coefficients[k];
        const int s = shift[k];
        levels[k] = (c >= -1024 && c < 1024) ? table.level[s][c + 1024] : QuantizeValue(c, s);
        scan |= uint64_t{levels[k] != 0} << InvZigzag[k];
    }
    return scan;
}

uint64_t QuantizeBlockGain_C(const int32_t* coefficients, int32_t* levels, int q, uint32_t price,
                             uint32_t* gain) {
    const uint64_t scan = QuantizeBlock_C(coefficients, levels, q);
    uint32_t sum = 0;
    for (int k = 1; k < 64; ++k) {
        const uint32_t c = static_cast<uint32_t>(coefficients[k]);
        const uint32_t e = c - (static_cast<uint32_t>(levels[k]) << QuantShift[q][k]);
        const int32_t term = static_cast<int32_t>((c * c - e * e) * 256u - price);
        sum += term > 0 ? static_cast<uint32_t>(term) : 0u;
    }
    *gain = sum;
    return scan;
}

}  // namespace vorma::codec
