// Adaptive models, code-length estimates and the range coder.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "codec/AdaptiveModel.h"
#include "codec/CodecExceptions.h"
#include "codec/RangeCoder.h"

using namespace vorma::codec;

namespace {

// Works out the expected SymbolCost from a model's public counts. A count is scaled to a
// probability of 32768, rounded to nearest, and looked up. A symbol without a position pays for
// the escape, whose symbol is N, and then for one of N equal values. In a fresh model of alphabet
// 4 that is index 32768, cost 0, plus index (2 + 32768) / 4 = 8192, cost 512.
int32_t Cost(const Model& m, int32_t s) {
    const uint32_t t = m.Total();
    const uint16_t* table = CostTable();
    const int32_t p = m.PositionOf(s);
    if (p != 0) return table[((m.Freq(p) << 15) + (t >> 1)) / t];
    return table[((m.Freq(m.PositionOf(m.N())) << 15) + (t >> 1)) / t] +
           table[((m.N() >> 1) + 32768) / m.N()];
}

// Checks the ordering invariants of a model.
void ExpectConsistent(const Model& m) {
    // Position 1 holds the largest count, and Cum(i) is the sum of the counts at the positions
    // behind i. The walk therefore starts at the last position with sum 0 and adds each count only
    // after its Cum has been checked. An ASSERT that fails here leaves this helper, not the test
    // that called it.
    uint32_t sum = 0;
    for (int32_t i = m.Count(); i >= 1; --i) {
        ASSERT_EQ(m.Cum(i), sum) << i;
        ASSERT_GE(m.Freq(i), 1u);
        if (i > 1) {
            ASSERT_LE(m.Freq(i), m.Freq(i - 1));
        }
        ASSERT_EQ(m.PositionOf(m.SymbolAt(i)), i);
        sum += m.Freq(i);
    }
    ASSERT_EQ(m.Total(), sum);
    // The escape must keep a position through every update and rescale, or a symbol not yet in the
    // model could no longer be coded.
    ASSERT_NE(m.PositionOf(m.N()), 0);
}

// The index is a probability times 32768 and the value is its code length in 1/256 bit: 8192 is a
// quarter, so 2 bits or 512, and 1 is 15 bits or 3840. Probability 0 has no finite length; its
// entry is a large finite penalty.
TEST(CostTableTest, Values) {
    const uint16_t* t = CostTable();
    EXPECT_EQ(t[1], 3840);
    EXPECT_EQ(t[16384], 256);
    EXPECT_EQ(t[32768], 0);
    EXPECT_EQ(t[0], 38400);
    EXPECT_EQ(t[8192], 512);
}

TEST(ModelTest, FreshModelHoldsOnlyTheEscape) {
    AdaptiveModel m;
    m.SetAlphabet(4);
    EXPECT_EQ(m.Count(), 1);
    EXPECT_EQ(m.Total(), 1u);
    EXPECT_EQ(m.SymbolAt(1), 4);
    // Escape with the whole range (cost 0), then one of 4 values: 2 bits.
    EXPECT_EQ(m.SymbolCost(3), 512u);
    m.Update(3);
    EXPECT_EQ(m.Count(), 2);
    EXPECT_EQ(m.Total(), 2u);
    EXPECT_EQ(m.Freq(m.PositionOf(3)), 1u);
    EXPECT_EQ(m.Freq(m.PositionOf(4)), 1u);
    ExpectConsistent(m);
}

// A symbol whose count grows passes only smaller counts. Symbol 3 reaches 2 first and takes
// position 1; when 2 also reaches 2, it stops behind 3. Encoder and decoder must break such ties
// alike, since the order decides each symbol's part of the range.
TEST(ModelTest, EqualCountsFavourTheMostRecentSymbol) {
    AdaptiveModel m;
    m.SetAlphabet(8);
    m.Update(1);
    m.Update(2);
    m.Update(3);  // escape, 1, 2, 3 all have count 1
    m.Update(3);
    EXPECT_EQ(m.SymbolAt(1), 3);
    EXPECT_EQ(m.Freq(1), 2u);
    m.Update(2);
    EXPECT_EQ(m.SymbolAt(1), 3);
    EXPECT_EQ(m.SymbolAt(2), 2);
    ExpectConsistent(m);
}

TEST(ModelTest, RescaleAtTotal8192DropsSingletonsAndReappendsEscape) {
    AdaptiveModel m;
    m.SetAlphabet(16);
    m.Update(5);  // stays at count 1
    while (m.Total() < 8192) m.Update(7);
    // Each update adds one to the total, so the loop ends at exactly 8192 with 8190 counts for 7,
    // one for 5 and one for the escape. The halving waits for the next update.
    const uint32_t f7 = m.Freq(m.PositionOf(7));
    // This update first halves: 7 keeps 4095, the single count of 5 drops to 0 and leaves the
    // model, and the escape is put back with count 1. Only then is 5 counted, as a new symbol
    // behind the escape, which makes the total 4097.
    m.Update(5);
    EXPECT_EQ(m.Freq(m.PositionOf(7)), f7 >> 1);
    EXPECT_EQ(m.PositionOf(5), m.Count() - 0);  // re-entered at the end
    EXPECT_EQ(m.Freq(m.PositionOf(5)), 1u);
    EXPECT_EQ(m.Freq(m.PositionOf(16)), 1u);
    EXPECT_EQ(m.Count(), 3);
    EXPECT_EQ(m.Total(), (f7 >> 1) + 2);
    ExpectConsistent(m);
}

TEST(ModelTest, SymbolCostMatchesTheFormulaThroughRescales) {
    AdaptiveModel m;
    m.SetAlphabet(2048);
    m.Seed(35);
    uint32_t seed = 7;
    // Most symbols fall in 1020 to 1028; about one in 16 adds up to 899 more, so the largest
    // possible is 1927, inside the alphabet. With 40000 updates the total reaches 8192 several
    // times.
    for (int step = 0; step < 40000; ++step) {
        seed = seed * 1664525u + 1013904223u;
        const int32_t s = 1024 + static_cast<int32_t>((seed >> 16) % 9) - 4 +
                          ((seed & 0xF) == 0 ? static_cast<int32_t>(seed >> 22) % 900 : 0);
        if (step % 97 == 0) {
            // The probes cover both branches of Cost: 2048 is the escape itself, and 0 is never
            // coded or seeded. 1000 starts with a seeded count of 1 but is never updated, so the
            // first halving turns it into an escaped symbol.
            for (int32_t probe : {0, 1000, 1024, 2047, 2048, s})
                ASSERT_EQ(static_cast<int32_t>(m.SymbolCost(probe)), Cost(m, probe)) << step;
        }
        m.Update(s);
    }
    ExpectConsistent(m);
}

TEST(ModelTest, DivisionByTheTotalIsExact) {
    // Totals never pass 8192; dividends are ranges (at most 2^31) and cost-table indices.
    uint32_t seed = 3;
    // The random dividends are taken modulo top + 1, so the top must stay below the largest 32-bit
    // value, or that sum would wrap to 0.
    const uint32_t top = Model::kMaxDividend;
    for (uint32_t t = 1; t <= 8192; ++t) {
        const uint64_t r = Model::ReciprocalOf(t);
        // The error bound that makes every quotient up to the top exact.
        const unsigned __int128 error =
            static_cast<unsigned __int128>(r) * t - (static_cast<unsigned __int128>(1) << 63);
        // The reciprocal must lie strictly above 2^63 / t, even for powers of two. If it were too
        // small, the unsigned error would wrap to a huge number, pass this check and fail the next
        // one.
        ASSERT_GT(error, 0u) << t;
        // Divide's result exceeds the true x / t by x * error / (t * 2^63). With this bound the
        // excess is less than 1 / t, too little to lift a quotient to the next whole number.
        ASSERT_LT(error * top, static_cast<unsigned __int128>(1) << 63) << t;
        // Quotients go wrong first where they step, so the edges sit on multiples of t and one
        // below: for t = 3, 5 must give 1 and 6 must give 2. (t << 15) + (t >> 1) is the dividend
        // Cost forms when one symbol holds the whole total.
        const uint32_t edges[] = {
            0,          1,       t - 1,   t,           t + 1,           2 * t - 1,
            top,        top - 1, top - t, top / t * t, top / t * t - 1, (t << 15) + (t >> 1),
            0x7FFFFFFFu};
        for (uint32_t x : edges) ASSERT_EQ(Model::Divide(x, r), x / t) << x << " / " << t;
        for (int k = 0; k < 64; ++k) {
            seed = seed * 1664525u + 1013904223u;
            const uint32_t x = seed % (top + 1);
            ASSERT_EQ(Model::Divide(x, r), x / t) << x << " / " << t;
        }
    }
}

TEST(ModelTest, SeedCountsTheSymbolsAroundTheMiddle) {
    AdaptiveModel m;
    m.SetAlphabet(512);
    // The seed gives one count each to 256 - 37 = 219 through 256 + 37 = 293, which is 75 symbols,
    // and the escape makes 76.
    m.Seed(37);
    EXPECT_EQ(m.Count(), 76);
    EXPECT_EQ(m.Total(), 76u);
    EXPECT_NE(m.PositionOf(219), 0);
    EXPECT_NE(m.PositionOf(293), 0);
    EXPECT_EQ(m.PositionOf(218), 0);
    EXPECT_EQ(m.PositionOf(294), 0);
    // log2(76) bits, to the table's rounding.
    EXPECT_NEAR(m.SymbolCost(256), 256 * std::log2(76.0), 1.0);
    // Symbol 300 lies outside the seed, so it pays for the escape and then 9 bits, or 2304 units,
    // for one of 512 values.
    EXPECT_GT(m.SymbolCost(300), 256 * std::log2(76.0 * 512));
}

// One symbol together with the index of the model, among the three of MakeModels, that codes it.
struct Coded {
    int slot;
    int32_t symbol;
};

std::vector<Coded> RandomSymbols(int count, uint32_t seed) {
    std::vector<Coded> out;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int slot = static_cast<int>((seed >> 8) % 3);
        // These sizes must match the alphabets in MakeModels, or a rare draw could fall outside
        // its model. The usual values 0 to 3 fit even the smallest alphabet.
        const int32_t n = slot == 0 ? 4 : (slot == 1 ? 64 : 2048);
        // Skewed: mostly small values, sometimes anything (escapes).
        int32_t s = static_cast<int32_t>((seed >> 16) % 4);
        if ((seed & 31) == 0) s = static_cast<int32_t>((seed >> 12) % n);
        out.push_back({slot, s});
    }
    return out;
}

void MakeModels(AdaptiveModel (&m)[3]) {
    m[0].SetAlphabet(4);
    m[1].SetAlphabet(64);
    m[2].SetAlphabet(2048);
}

std::vector<uint8_t> EncodeAll(const std::vector<Coded>& symbols, int32_t capacity) {
    AdaptiveModel m[3];
    MakeModels(m);
    // The 16 bytes past the capacity are guards: the encoder is told only the capacity, so any
    // change there is a write beyond its limit. If encoding throws, the exception leaves before
    // the guards are checked.
    std::vector<uint8_t> buffer(static_cast<size_t>(capacity) + 16, 0xEE);
    RangeEncoder e;
    e.StartEncoding(buffer.data(), capacity, 0);
    for (const Coded& c : symbols) {
        // A symbol is coded with the counts from before it is added, because the decoder does not
        // know it yet. Swapping the two calls would put the two sides' models out of step.
        e.EncodeSymbol(c.symbol, m[c.slot]);
        m[c.slot].Update(c.symbol);
    }
    e.FinishEncoding();
    for (size_t i = static_cast<size_t>(capacity); i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], 0xEE);
    buffer.resize(static_cast<size_t>(e.Length()));
    return buffer;
}

TEST(RangeCoderTest, RoundTripOfSkewedSymbolsWithEscapesAndCarries) {
    for (uint32_t seed : {1u, 2u, 3u, 99u, 12345u}) {
        const auto symbols = RandomSymbols(20000, seed);
        const auto bytes = EncodeAll(symbols, 1 << 20);
        ASSERT_GE(bytes.size(), 6u);
        EXPECT_EQ(bytes[0], 0);
        // The span ends with the 3 bytes of its length + 5 before the flush, high byte first.
        const size_t c = bytes.size() - 5 + 5;
        EXPECT_EQ(bytes[bytes.size() - 1], c & 0xFF);
        EXPECT_EQ(bytes[bytes.size() - 2], (c >> 8) & 0xFF);
        AdaptiveModel m[3];
        MakeModels(m);
        RangeDecoder d;
        EXPECT_EQ(d.StartDecoding(bytes.data(), static_cast<int32_t>(bytes.size())), 0);
        for (const Coded& s : symbols) {
            const int32_t v = d.DecodeSymbol(m[s.slot]);
            ASSERT_EQ(v, s.symbol);
            m[s.slot].Update(v);
        }
        d.FinishDecoding();
        EXPECT_LE(d.Position(), static_cast<int32_t>(bytes.size()));
    }
}

// Everything a model decodes by: its total, its positions and their counts and symbols.
void ExpectSameModel(const Model& a, const Model& b) {
    ASSERT_EQ(a.Total(), b.Total());
    ASSERT_EQ(a.Count(), b.Count());
    // Position 0, which PositionOf returns for a symbol not in the model, is compared too. The
    // symbol loop below runs up to N inclusive, so it covers the escape.
    for (int32_t p = 0; p <= a.Count(); ++p) {
        ASSERT_EQ(a.Cum(p), b.Cum(p)) << p;
        ASSERT_EQ(a.Freq(p), b.Freq(p)) << p;
        ASSERT_EQ(a.SymbolAt(p), b.SymbolAt(p)) << p;
    }
    for (int32_t s = 0; s <= a.N(); ++s) ASSERT_EQ(a.PositionOf(s), b.PositionOf(s)) << s;
}

TEST(RangeCoderTest, CountedDecodingCountsAsUpdateDoes) {
    // Coded symbols (escapes, ties and, past 8192 counts a model, halvings) and noise, whose
    // damaged values must leave no count behind; both decoders run out of noise together.
    const auto symbols = RandomSymbols(30000, 3);
    std::vector<uint8_t> noise(40000);
    uint32_t seed = 7;
    for (uint8_t& b : noise) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    const std::vector<uint8_t> spans[] = {EncodeAll(symbols, 1 << 20), noise};
    for (const auto& span : spans) {
        AdaptiveModel counted[3], updated[3];
        MakeModels(counted);
        MakeModels(updated);
        RangeDecoder a, b;
        a.StartDecoding(span.data(), static_cast<int32_t>(span.size()));
        b.StartDecoding(span.data(), static_cast<int32_t>(span.size()));
        for (size_t i = 0; i < symbols.size(); ++i) {
            const int slot = symbols[i].slot;
            // The two start values differ, so a decode that left both untouched could not pass as
            // equal.
            int32_t v = -1, w = -2;
            try {
                v = a.DecodeCounted(counted[slot]);
            } catch (const MException&) {
                // The reference must fail on the same symbol. The comparison after the loop then
                // shows that the failed DecodeCounted changed no count.
                EXPECT_THROW(b.DecodeSymbol(updated[slot]), MException);
                break;
            }
            w = b.DecodeSymbol(updated[slot]);
            ASSERT_EQ(v, w) << i;
            // Noise can decode to a value of N or more, which is no symbol of the alphabet. The
            // reference skips its update there, and DecodeCounted has to do the same by itself.
            if (w < updated[slot].N()) updated[slot].Update(w);
            ASSERT_EQ(counted[slot].Total(), updated[slot].Total()) << i;
            // A full comparison walks up to 2049 symbols, so it is made only now and then; the
            // totals are compared at every step.
            if (i % 101 == 0) ExpectSameModel(counted[slot], updated[slot]);
        }
        for (int k = 0; k < 3; ++k) ExpectSameModel(counted[k], updated[k]);
    }
}

TEST(RangeCoderTest, CarryIntoPendingBytes) {
    // Long runs of the most probable symbol push low towards the 0x7F800000 boundary and
    // create pending 0xFF bytes; the round trip proves every carry resolved correctly.
    std::vector<Coded> symbols;
    // Symbol 40 breaks the run of zeros at 999, 1999 and so on, 50 times in all. It is an escape
    // the first time and a rare known symbol afterwards.
    for (int i = 0; i < 50000; ++i) symbols.push_back({1, (i % 1000 == 999) ? 40 : 0});
    const auto bytes = EncodeAll(symbols, 1 << 20);
    AdaptiveModel m[3];
    MakeModels(m);
    RangeDecoder d;
    d.StartDecoding(bytes.data(), static_cast<int32_t>(bytes.size()));
    for (const Coded& s : symbols) {
        const int32_t v = d.DecodeSymbol(m[s.slot]);
        ASSERT_EQ(v, s.symbol);
        m[s.slot].Update(v);
    }
}

TEST(RangeCoderTest, FlushThatDoesNotFitFailsWithCode4) {
    const auto symbols = RandomSymbols(300, 5);
    const auto full = EncodeAll(symbols, 1 << 16);
    // Room for everything but the last flush bytes.
    for (int32_t capacity :
         {static_cast<int32_t>(full.size()) - 1, static_cast<int32_t>(full.size()) - 4, 0, 1}) {
        try {
            EncodeAll(symbols, capacity);
            ADD_FAILURE() << capacity;
        } catch (const MException& e) {
            EXPECT_EQ(e.Code(), 4);
        }
    }
    // A capacity of exactly the stream's length must be enough and give the same bytes: the
    // encoder may not ask for spare room, and the limit may not affect the coding.
    EXPECT_EQ(EncodeAll(symbols, static_cast<int32_t>(full.size())), full);
}

TEST(RangeCoderTest, ShortSpansFailWithCode4) {
    const uint8_t one[1] = {0};
    RangeDecoder d;
    // Too short a span is refused at the start, before any symbol is asked for. The same decoder
    // is used again below, so a failed start must not spoil the next one.
    for (int32_t size : {0, 1}) {
        try {
            d.StartDecoding(one, size);
            ADD_FAILURE();
        } catch (const MException& e) {
            EXPECT_EQ(e.Code(), 4);
        }
    }
    const auto symbols = RandomSymbols(500, 11);
    const auto bytes = EncodeAll(symbols, 1 << 16);
    AdaptiveModel m[3];
    MakeModels(m);
    d.StartDecoding(bytes.data(), static_cast<int32_t>(bytes.size()) / 2);
    try {
        // The values are not compared, as only the failure matters. A value above N is clamped to
        // N, the escape, so that Update never receives a symbol outside the model. Decoding all
        // 500 symbols from half the bytes would mean the decoder had read past its end unnoticed.
        for (const Coded& s : symbols)
            m[s.slot].Update(std::min(d.DecodeSymbol(m[s.slot]), m[s.slot].N()));
        ADD_FAILURE();
    } catch (const MException& e) {
        EXPECT_EQ(e.Code(), 4);
    }
}

// The texts are compared character for character, including the spelling, the order of \n\r and
// the space that stays at the end when no detail is given. Each message is read while its
// temporary exception is still alive.
TEST(ExceptionTest, Texts) {
    EXPECT_STREQ(VideoException().Message(), "Unspesified video library exception.\n\r");
    EXPECT_STREQ(MemoryException().Message(), "Out of memory.\n\r ");
    EXPECT_STREQ(MemoryException("planes").Message(), "Out of memory.\n\r planes");
    EXPECT_STREQ(UnsupportedFunction().Message(), "Unsupported function used.\n\r ");
    EXPECT_EQ(MException(4).Code(), 4);
}

}  // namespace
