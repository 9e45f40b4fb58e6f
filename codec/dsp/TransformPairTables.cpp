#include "codec/dsp/TransformPairTables.h"

namespace vorma::codec {

namespace {

// round(256 cos(m pi / 16)), evaluated at compile time so the tables need no start-up code.
constexpr int Cosine(int m) {
    constexpr int r[9] = {256, 251, 237, 213, 181, 142, 98, 50, 0};
    m %= 32;
    if (m < 0) m += 32;
    if (m > 16) m = 32 - m;
    return m > 8 ? -r[16 - m] : r[m];
}

// The transform kernel for coefficient (u, v) and sample (i, j).
constexpr int Kernel(int u, int v, int i, int j) {
    const int a = (2 * i + 1) * u, b = (2 * j + 1) * v;
    if (u == 0 && v == 0) return 256;
    if (u == 0) return Cosine(b);
    if (v == 0) return Cosine(a);
    return Cosine(a - b) + Cosine(a + b);
}

constexpr TransformPairTables Build() {
    TransformPairTables t{};
    for (int q = 0; q < 4; ++q) {
        const int pu = q >> 1, pv = q & 1;
        for (int p = 0; p < 8; ++p)
            for (int g = 0; g < 4; ++g)
                for (int lane = 0; lane < 4; ++lane)
                    for (int e = 0; e < 2; ++e) {
                        const int input = 2 * p + e;  // 4 * row + column of the quadrant
                        const int r = input >> 2, c = input & 3;
                        t.forward[q][p][g][2 * lane + e] =
                            static_cast<int16_t>(Kernel(pu + 2 * g, pv + 2 * lane, r, c));
                        t.inverse[q][p][g][2 * lane + e] =
                            static_cast<int16_t>(Kernel(pu + 2 * r, pv + 2 * c, g, lane));
                    }
    }
    return t;
}

constexpr SparseInverseTables BuildSparse() {
    SparseInverseTables t{};
    for (int k = 0; k < 64; ++k) {
        const int u = k >> 3, v = k & 7;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) t.corner[k][4 * i + j] = Kernel(u, v, i, j);
        // Mirroring a row or a column negates the odd frequencies along it, exactly.
        const int su = (u & 1) ? -1 : 1, sv = (v & 1) ? -1 : 1;
        t.signs[k][0] = su;
        t.signs[k][1] = sv;
        t.signs[k][2] = su * sv;
        t.signs[k][3] = 0;
    }
    return t;
}

}  // namespace

constexpr TransformPairTables kTransformPairTables = Build();
constexpr SparseInverseTables kSparseInverseTables = BuildSparse();

}  // namespace vorma::codec
