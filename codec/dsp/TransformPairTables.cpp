#include "dsp/TransformPairTables.h"

#include "dsp/CodecTables.h"

namespace vorma::codec {

namespace {

struct TablesHolder {
    TransformPairTables t;
    TablesHolder() {
        const int16_t(&m)[64][64] = TransformMatrix();
        for (int q = 0; q < 4; ++q) {
            const int pu = q >> 1, pv = q & 1;
            for (int p = 0; p < 8; ++p)
                for (int g = 0; g < 4; ++g)
                    for (int lane = 0; lane < 4; ++lane)
                        for (int e = 0; e < 2; ++e) {
                            const int input = 2 * p + e;  // 4 * row + column of the quadrant
                            const int r = input >> 2, c = input & 3;
                            const int fu = pu + 2 * g, fv = pv + 2 * lane;
                            t.forward[q][p][g][2 * lane + e] = m[8 * fu + fv][8 * r + c];
                            const int iu = pu + 2 * r, iv = pv + 2 * c;
                            t.inverse[q][p][g][2 * lane + e] = m[8 * iu + iv][8 * g + lane];
                        }
        }
    }
};

}  // namespace

const TransformPairTables& PairTables() {
    static const TablesHolder holder;
    return holder.t;
}

}  // namespace vorma::codec
