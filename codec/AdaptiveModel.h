// Adaptive frequency model of the range coder: symbols kept in order of decreasing count,
// unseen symbols coded through an escape symbol. CostTable estimates code lengths.
#pragma once

#include <cstdint>
#include <vector>

namespace vorma::codec {

// Code length of a probability i / 32768 in 1/256 bit, for i = 0 ... 32768. Every rate
// estimate reads it at a position of its own: 16 bits an entry (the largest is 38400) keep
// half as many cache lines of it in use.
const uint16_t* CostTable();

// Largest total a model reaches: it halves its counts before passing it.
constexpr uint32_t kMaxModelTotal = 8192;
// Model::ReciprocalOf(t) for t = 0 ... kMaxModelTotal (entry 0 unused).
const uint64_t* ReciprocalTable();

class alignas(64) Model {
  public:
    Model() = default;
    virtual ~Model() = default;
    // The count arrays are reached through plain pointers into the owned storage.
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Allocates the arrays for an alphabet of n symbols and resets. Raises MException 2.
    void SetAlphabet(int32_t n);
    void Reset();
    inline void Update(int32_t s);
    // The decoder's search: the first position whose r * Cum is at most low, with that
    // product in base. The positions passed on the way get the cumulative count that
    // counting the found one gives them; CountFound completes that count (the same as
    // Update(SymbolAt(position))), UncountPassed takes it back when the symbol is not counted.
    [[gnu::always_inline]] inline int32_t SearchCounting(uint32_t r, uint32_t low, uint32_t& base);
    [[gnu::always_inline]] inline void CountFound(int32_t position);
    inline void UncountPassed(int32_t position);
    inline uint32_t SymbolCost(int32_t s) const;
    void Seed(int32_t a);

    int32_t N() const { return n_; }
    int32_t Count() const { return count_; }
    uint32_t Total() const { return total_; }
    uint32_t Freq(int32_t pos) const { return freq_[pos]; }
    uint32_t Cum(int32_t pos) const { return cum_[pos]; }
    int32_t SymbolAt(int32_t pos) const { return pos2sym_[pos]; }
    int32_t PositionOf(int32_t s) const { return sym2pos_[s]; }

  private:
    void Rescale();
    inline void CountAt(int32_t position, int32_t s);
    // Moves symbol s from position n ahead of the symbols with the same count, so that the
    // positions stay in order of decreasing count once it is counted; returns its position.
    inline int32_t MoveAhead(int32_t n, int32_t s);
    inline void Increment(int32_t position);
    // Division by the total (at most 8192) as a multiply taking the high half, exact for
    // every dividend up to 2^31 (Granlund-Montgomery), refreshed whenever the total changes.
    // Every coded symbol changes a total, so the reciprocal comes from a table rather than
    // a 64-bit division.
    void Refresh() {
        const uint32_t t = total_;
        reciprocal_ = t <= kMaxModelTotal ? reciprocals_[t] : ReciprocalOf(t);
    }
    uint32_t IndexOf(uint32_t f) const { return DivideByTotal((f << 15) + (total_ >> 1)); }

  public:
    // Dividends never pass 2^31 (ranges and cost-table indices). The reciprocal
    // floor(2^63 / divisor) + 1 errs by at most the divisor, which keeps every such quotient
    // exact; doubling the dividend leaves the quotient in the high half of the product.
    static constexpr uint32_t kMaxDividend = 0x80000000u;
    static uint64_t ReciprocalOf(uint32_t divisor) { return (uint64_t{1} << 63) / divisor + 1; }
    static uint32_t Divide(uint32_t x, uint64_t reciprocal) {
        return static_cast<uint32_t>(
            (static_cast<unsigned __int128>(uint64_t{x} * 2) * reciprocal) >> 64);
    }
    // x / Total() for x up to kMaxDividend.
    uint32_t DivideByTotal(uint32_t x) const { return Divide(x, reciprocal_); }

  private:
    // What a rate estimate or a coded symbol reads comes first, so that with the model's
    // alignment it shares one cache line: the encoder reads a dozen models at scattered
    // moments, and each of them costs one line to bring back, not two or three.
    uint32_t* freq_ = nullptr;
    uint32_t* cum_ = nullptr;  // cum_[p] for p >= 1: the count of positions after p
    int32_t* sym2pos_ = nullptr;
    int32_t* pos2sym_ = nullptr;
    const uint16_t* cost_ = nullptr;
    uint64_t reciprocal_ = 0;
    uint32_t total_ = 0;
    int32_t n_ = 0;
    int32_t count_ = 0;
    int32_t uniformCost_ = 0;  // cost of one of N equally likely raw values
    const uint64_t* reciprocals_ = nullptr;
    std::vector<uint32_t> counts_;    // freq_ and cum_
    std::vector<int32_t> positions_;  // sym2pos_ and pos2sym_
};

class AdaptiveModel : public Model {};

// Called for every coded symbol and every rate estimate, so kept inline.
inline void Model::Update(int32_t s) {
    if (total_ >= 8192) Rescale();
    const int32_t n = sym2pos_[s];
    if (n != 0) {
        CountAt(n, s);
    } else {
        ++count_;
        sym2pos_[s] = count_;
        pos2sym_[count_] = s;
        Increment(count_);
    }
}

inline int32_t Model::SearchCounting(uint32_t r, uint32_t low, uint32_t& base) {
    int32_t i = 1;
    uint32_t b = r * cum_[1];
    while (b > low) {
        cum_[i] += 1;
        b = r * cum_[++i];
    }
    base = b;
    return i;
}

inline void Model::CountFound(int32_t n) {
    // Halving the counts can move the symbol; it sets every cumulative count afresh.
    if (total_ >= 8192) {
        Update(pos2sym_[n]);
        return;
    }
    const int32_t i = MoveAhead(n, pos2sym_[n]);
    // The positions the symbol jumped over now lie after it.
    for (int32_t j = i; j < n; ++j) cum_[j] -= 1;
    freq_[i] += 1;
    // The total was below 8192, so it is in the table now.
    const uint32_t t = ++total_;
    reciprocal_ = reciprocals_[t];
}

inline void Model::UncountPassed(int32_t n) {
    for (int32_t j = 1; j < n; ++j) cum_[j] -= 1;
}

inline int32_t Model::MoveAhead(int32_t n, int32_t s) {
    int32_t i = n;
    const uint32_t f = freq_[n];
    while (freq_[i - 1] == f) --i;
    if (i < n) {
        const int32_t si = pos2sym_[i];
        pos2sym_[i] = s;
        pos2sym_[n] = si;
        sym2pos_[s] = i;
        sym2pos_[si] = n;
    }
    return i;
}

// Symbol s, at position n, counted once more.
inline void Model::CountAt(int32_t n, int32_t s) {
    Increment(MoveAhead(n, s));
}

inline void Model::Increment(int32_t n) {
    freq_[n] += 1;
    // n is at least 1, and mostly 1: the total goes up before any loop is entered.
    total_ += 1;
    for (int32_t j = 1; j < n; ++j) cum_[j] += 1;
    Refresh();
}

inline uint32_t Model::SymbolCost(int32_t s) const {
    const int32_t p = sym2pos_[s];
    if (p != 0) return static_cast<uint32_t>(cost_[IndexOf(freq_[p])]);
    return static_cast<uint32_t>(cost_[IndexOf(freq_[sym2pos_[n_]])] + uniformCost_);
}

}  // namespace vorma::codec
