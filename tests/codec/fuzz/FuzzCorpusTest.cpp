// Runs the decoder's fuzz entry point over its seed corpus (valid encoder streams) and
// over deterministic mutations of it, with the normal compiler and the sanitizers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Declared by hand because the entry point has no header. Both fuzz sources define this name, so a
// binary can link only one of them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Reads each corpus file whole. The directory order is not specified, and as the generator runs on
// across seeds, it decides which mutations a seed gets.
std::vector<std::vector<uint8_t>> Corpus() {
    std::vector<std::vector<uint8_t>> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(VORMA_FUZZ_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return seeds;
}

TEST(FuzzCorpusTest, SeedsAndMutationsDecodeSafely) {
    const auto seeds = Corpus();
    ASSERT_GE(seeds.size(), 3u);
    uint32_t state = 77;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (const auto& seed : seeds) {
        EXPECT_EQ(LLVMFuzzerTestOneInput(seed.data(), seed.size()), 0);
        for (int round = 0; round < 60; ++round) {
            std::vector<uint8_t> m = seed;
            const int edits = 1 + static_cast<int>(next() % 8);
            // An erase can empty the stream, and the remainder by a size of 0 below would be
            // undefined.
            for (int e = 0; e < edits && !m.empty(); ++e) {
                const size_t at = next() % m.size();
                switch (next() % 3) {
                    case 0:
                        m[at] = static_cast<uint8_t>(next());
                        break;
                    case 1:
                        // Erasing or inserting a byte shifts all that follows, so later frame
                        // lengths are read from the wrong place.
                        m.erase(m.begin() + static_cast<ptrdiff_t>(at));
                        break;
                    default:
                        m.insert(m.begin() + static_cast<ptrdiff_t>(at),
                                 static_cast<uint8_t>(next()));
                }
            }
            // Only the call matters here: a failure shows as an abort, an escaping exception or a
            // sanitizer report.
            LLVMFuzzerTestOneInput(m.data(), m.size());
        }
    }
}

}  // namespace
