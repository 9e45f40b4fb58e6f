// Two real phones with their real sound (the private sound server of
// tools/with-sound-server.sh) when the sound server dies during a call: the call goes on
// without sound, each side is told once, hanging up leaves both listening, and once the
// server is back the next call has sound again.
#include <gtest/gtest.h>

#include <QProcess>

#include "app/mainwindow/ButtonTable.h"
#include "tests/app/media/MediaRig.h"

namespace vorma {
namespace {

using test::MediaPhone;
using test::WaitFor;

QString StatusOf(MediaPhone& phone) {
    return phone.P().Status().StatusText();
}

void ServerControl(const char* command) {
    const int result = QProcess::execute(qEnvironmentVariable("VORMA_SOUND_SERVER_CONTROL"),
                                         {QString::fromLatin1(command)});
    ASSERT_EQ(result, 0) << command;
}

std::uint32_t ReceivedAudio(MediaPhone& phone) {
    return phone.P().Net().Counters().receivedAudio.load();
}

TEST(SoundServerCallTest, TheServerDyingDuringACallEndsOnlyTheSound) {
    if (qEnvironmentVariableIsEmpty("VORMA_SOUND_SERVER_CONTROL"))
        GTEST_SKIP() << "needs tools/with-sound-server.sh to stop and start the server";
    MediaPhone a("alpha", 160, 120, nullptr, true), b("bravo", 160, 120, nullptr, true);
    // Sound travels both ways (the server's tone is each phone's microphone).
    ASSERT_TRUE(a.Establish(b));
    ASSERT_TRUE(WaitFor([&] { return ReceivedAudio(a) > 1000 && ReceivedAudio(b) > 1000; }, 20000));

    ServerControl("stop");
    const QString lost = QStringLiteral("Sound lost: the sound device or server went away");
    EXPECT_TRUE(WaitFor([&] { return StatusOf(a) == lost && StatusOf(b) == lost; }, 20000))
        << StatusOf(a).toStdString() << " / " << StatusOf(b).toStdString();
    // The call itself goes on.
    EXPECT_EQ(a.State(), CallState::Established);
    EXPECT_EQ(b.State(), CallState::Established);

    a.phone->OnCommand(command::Disconnect);
    EXPECT_TRUE(
        WaitFor([&] { return a.State() == CallState::Idle && b.State() == CallState::Idle; }));
    ServerControl("start");

    // The next call, either way round, has sound again.
    ASSERT_TRUE(WaitFor([&] { return a.Media().Sound().Devices().hasDefaultInput; }, 20000));
    ASSERT_TRUE(WaitFor([&] { return b.Media().Sound().Devices().hasDefaultInput; }, 20000));
    ASSERT_TRUE(b.Establish(a));
    EXPECT_TRUE(WaitFor([&] { return ReceivedAudio(a) > 1000 && ReceivedAudio(b) > 1000; }, 20000))
        << ReceivedAudio(a) << " " << ReceivedAudio(b);
    EXPECT_NE(StatusOf(a), lost);
    b.phone->OnCommand(command::Disconnect);
    EXPECT_TRUE(
        WaitFor([&] { return a.State() == CallState::Idle && b.State() == CallState::Idle; }));
}

}  // namespace
}  // namespace vorma
