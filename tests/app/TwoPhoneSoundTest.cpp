// Two phones in one process with their real sound devices (Qt Multimedia on the private
// sound server of tools/with-sound-server.sh): stopping real devices runs Qt's event loop,
// which lets queued network notices in at moments a fake layer never does.
// clang-format off
// First: it brings the codec's headers in before Qt's keywords.
#include "tests/app/LivePhone.h"
// clang-format on

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace vorma {
namespace {

using test::LivePhone;
using test::MediaOptions;
using test::WaitFor;

MediaOptions RealSound() {
    MediaOptions o;
    o.width = 160;
    o.height = 120;
    o.fakeSound = false;
    return o;
}

bool SoundServerReachable() {
    return !qEnvironmentVariableIsEmpty("PULSE_SERVER");
}

// The side that hangs up keeps its status text; the other side shows "Connection lost" at
// once. Every call of a row, in both directions, because the fault came and went with
// the timing of the sound server.
TEST(TwoPhoneSoundTest, OnlyThePartnerOfTheOneWhoHangsUpShowsConnectionLost) {
    if (!SoundServerReachable())
        GTEST_SKIP() << "no sound server: run under tools/with-sound-server.sh";
    LivePhone a("alpha", RealSound()), b("bravo", RealSound());
    for (int call = 0; call < 6; ++call) {
        SCOPED_TRACE(call);
        const bool aHangsUp = call % 2 == 0;
        LivePhone& caller = call % 4 < 2 ? a : b;
        LivePhone& callee = &caller == &a ? b : a;
        caller.T().Call(callee.T());
        ASSERT_TRUE(WaitFor([&] { return callee.T().State() == CallState::Ringing; }));
        callee.T().C().OnAnswerYes();
        ASSERT_TRUE(WaitFor([&] { return caller.T().State() == CallState::Established; }));
        // Both devices of both sides open, as in a real call.
        ASSERT_TRUE(WaitFor(
            [&] {
                return a.M().RecordingActive() && a.M().PlaybackActive() &&
                       b.M().RecordingActive() && b.M().PlaybackActive();
            },
            20000));
        LivePhone& leaving = aHangsUp ? a : b;
        LivePhone& staying = aHangsUp ? b : a;
        const std::string before = leaving.T().Status().toStdString();
        QElapsedTimer clock;
        clock.start();
        leaving.P().OnCommand(command::Disconnect);
        ASSERT_TRUE(WaitFor([&] { return staying.T().Status() == "Connection lost"; }))
            << staying.T().Status().toStdString();
        EXPECT_LT(clock.elapsed(), 250);
        // Long enough for every notice of the closed link to have come in.
        ASSERT_TRUE(WaitFor([&] { return a.T().Listening() && b.T().Listening(); }));
        WaitFor([] { return false; }, 300);
        EXPECT_EQ(leaving.T().State(), CallState::Idle);
        EXPECT_EQ(leaving.T().Status().toStdString(), before);
    }
}

}  // namespace
}  // namespace vorma
