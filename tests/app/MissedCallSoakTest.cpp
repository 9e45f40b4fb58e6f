// Calls that ring and are missed, many in a row, must leave nothing behind on the heap.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>

#include "tests/app/LivePhone.h"

namespace vorma::test {
namespace {

std::size_t LiveHeapBytes() {
    malloc_trim(0);
    return mallinfo2().uordblks;
}

bool MissOneCall(LivePhone& caller, LivePhone& callee) {
    caller.T().Call(callee.T());
    if (!WaitFor([&] { return callee.T().State() == CallState::Ringing; })) return false;
    if (!WaitFor([&] { return caller.T().State() == CallState::AwaitingAnswer; })) return false;
    caller.P().OnCommand(command::StopConnection);
    return WaitFor([&] {
        return caller.T().State() == CallState::Idle && callee.T().State() == CallState::Idle &&
               caller.T().Listening() && callee.T().Listening();
    });
}

TEST(MissedCallSoakTest, FiveHundredMissedCallsLeaveTheHeapAsItWas) {
    if (LiveHeapBytes() == 0) GTEST_SKIP() << "no heap figures from this allocator (sanitizer)";
    MediaOptions o;
    o.video = false;
    o.sound = false;
    o.realDesktop = true;  // the fakes keep a log of everything
    LivePhone a("Ann", o), b("Bob", o);
    // The first calls fill what is made once (caches, the dialog's parts).
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(MissOneCall(a, b)) << "warm-up call " << i;
    const std::size_t before = LiveHeapBytes();
    for (int i = 0; i < 500; ++i) ASSERT_TRUE(MissOneCall(a, b)) << "call " << i;
    EXPECT_EQ(b.T().Status(), QStringLiteral("Missing calls: 520"));
    const std::size_t after = LiveHeapBytes();
    const long long growth = static_cast<long long>(after) - static_cast<long long>(before);
    RecordProperty("heap_growth_bytes", std::to_string(growth));
    std::printf("live heap: %zu bytes before, %zu after 500 missed calls (%+lld)\n", before,
                after, growth);
    if (std::getenv("VORMA_SOAK_EXIT_AT_END")) std::_Exit(0);  // for heap profilers
    EXPECT_LT(growth, 64 * 1024);
}

}  // namespace
}  // namespace vorma::test
