/*
 * Builds the shared cost and reciprocal tables on first use and does the model's less frequent
 * work: sizing, clearing and halving its counts. SetAlphabet has to run before a model is used,
 * since it allocates the arrays, links the tables and then resets.
 */
#include "codec/AdaptiveModel.h"

#include <cmath>
#include <new>

#include "codec/CodecExceptions.h"

namespace vorma::codec {

namespace {

struct CostTableHolder {
    uint16_t v[32769];
    CostTableHolder() {
        for (int i = 1; i <= 32767; ++i)
            v[i] = static_cast<uint16_t>(std::floor(0.5 + 256.0 * std::log2(32768.0 / i)));
        v[32768] = 0;
        // Ten times v[1]: 10 * 3840 = 38400, which still fits 16 bits.
        v[0] = static_cast<uint16_t>(10 * v[1]);
    }
};

struct ReciprocalTableHolder {
    uint64_t v[kMaxModelTotal + 1];
    ReciprocalTableHolder() {
        v[0] = 0;
        for (uint32_t t = 1; t <= kMaxModelTotal; ++t) v[t] = Model::ReciprocalOf(t);
    }
};

}  // namespace

const uint16_t* CostTable() {
    static const CostTableHolder table;
    return table.v;
}

const uint64_t* ReciprocalTable() {
    static const ReciprocalTableHolder table;
    return table.v;
}

void Model::SetAlphabet(int32_t n) {
    // Symbols run from 0 to n, where n is the escape, and positions from 1 to n + 1. Position 0
    // keeps a zero count, which stops the search in MoveAhead.
    const size_t length = static_cast<size_t>(n) + 2;
    try {
        counts_.assign(2 * length, 0);
        positions_.assign(2 * length, 0);
    } catch (const std::bad_alloc&) {
        throw MException(MException::NoMemory);
    }
    freq_ = counts_.data();
    cum_ = freq_ + length;
    sym2pos_ = positions_.data();
    pos2sym_ = sym2pos_ + length;
    n_ = n;
    count_ = 1;
    cost_ = CostTable();
    reciprocals_ = ReciprocalTable();
    uniformCost_ = n > 0 ? cost_[((n >> 1) + 32768) / n] : 0;
    Reset();
}

void Model::Reset() {
    std::fill(counts_.begin(), counts_.end(), 0u);
    std::fill(positions_.begin(), positions_.end(), 0);
    sym2pos_[n_] = 1;
    pos2sym_[1] = n_;
    freq_[1] = 1;
    total_ = 1;
    count_ = 1;
    Refresh();
}

void Model::Rescale() {
    uint32_t sum = 0;
    // Counts fall with position, so those that reach zero are at the tail and can be cut off.
    // Counts 5, 3, 1 with the escape last become 2, 1, then the escape again with 1: total 4.
    for (int32_t i = count_; i >= 1; --i) {
        freq_[i] >>= 1;
        if (freq_[i] == 0) {
            sym2pos_[pos2sym_[i]] = 0;
            --count_;
        }
        cum_[i] = sum;
        sum += freq_[i];
    }
    total_ = sum + 1;
    ++count_;
    sym2pos_[n_] = count_;
    pos2sym_[count_] = n_;
    freq_[count_] = 1;
    for (int32_t j = 1; j < count_; ++j) cum_[j] += 1;
}

void Model::Seed(int32_t a) {
    for (int32_t s = n_ / 2 - a; s <= n_ / 2 + a; ++s) Update(s);
}

}  // namespace vorma::codec
