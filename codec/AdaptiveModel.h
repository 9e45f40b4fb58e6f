// Adaptive frequency model of the range coder: symbols kept in order of decreasing count,
// unseen symbols coded through an escape symbol. CostTable estimates code lengths.
#pragma once

#include <cstdint>
#include <vector>

namespace vorma::codec {

// Code length of a probability i / 32768 in 1/256 bit, for i = 0 ... 32768.
const int32_t* CostTable();

class Model {
  public:
    Model() = default;
    virtual ~Model() = default;

    // Allocates the arrays for an alphabet of n symbols and resets. Raises MException 2.
    void SetAlphabet(int32_t n);
    void Reset();
    void Update(int32_t s);
    uint32_t SymbolCost(int32_t s) const;
    void Seed(int32_t a);

    int32_t N() const { return n_; }
    int32_t Count() const { return count_; }
    uint32_t Total() const { return cum_[0]; }
    uint32_t Freq(int32_t pos) const { return freq_[pos]; }
    uint32_t Cum(int32_t pos) const { return cum_[pos]; }
    int32_t SymbolAt(int32_t pos) const { return pos2sym_[pos]; }
    int32_t PositionOf(int32_t s) const { return sym2pos_[s]; }

  private:
    void Rescale();
    // Divisions by the total as a multiply and shift (exact for every quotient SymbolCost
    // forms), refreshed whenever the total changes.
    void Refresh() { reciprocal_ = (uint64_t{1} << 42) / cum_[0] + 1; }
    uint32_t IndexOf(uint32_t f) const {
        return static_cast<uint32_t>(((uint64_t{f} << 15) + (cum_[0] >> 1)) * reciprocal_ >> 42);
    }

    int32_t n_ = 0;
    int32_t count_ = 0;
    std::vector<uint32_t> freq_;
    std::vector<uint32_t> cum_;
    std::vector<int32_t> sym2pos_;
    std::vector<int32_t> pos2sym_;
    const int32_t* cost_ = nullptr;
    uint64_t reciprocal_ = 0;
    int32_t uniformCost_ = 0;  // cost of one of N equally likely raw values
};

class AdaptiveModel : public Model {};

}  // namespace vorma::codec
