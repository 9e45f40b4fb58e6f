// The sound server dies during a call and comes back: run in a process of its own under
// tools/with-sound-server.sh, which lets the test stop and start its server.
#include <gtest/gtest.h>

#include <QProcess>

#include "audio/AudioPlayer.h"
#include "audio/AudioRecorder.h"
#include "audio/PulseSoundLayer.h"
#include "tests/audio/SoundServerWait.h"

namespace vorma::audio {
namespace {

void ServerControl(const char* command) {
    const int result = QProcess::execute(qEnvironmentVariable("VORMA_SOUND_SERVER_CONTROL"),
                                         {QString::fromLatin1(command)});
    ASSERT_EQ(result, 0) << command;
}

// The sound server dies during a call: both devices report it once, the call's sound
// ends without a crash at the hang-up, and once the server is back the next call has
// sound again.
// Qt Multimedia 6.4 never connects again once its server has gone, so this is for the
// PulseAudio layer only.
TEST(SoundServerRestartTest, TheServerGoingAwayAndComingBack) {
    if (qEnvironmentVariableIsEmpty("VORMA_SOUND_SERVER_CONTROL"))
        GTEST_SKIP() << "needs tools/with-sound-server.sh to stop and start the server";
    PulseSoundLayer layer;
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        // The layer finds the server again on its own, soon after it is back.
        ASSERT_TRUE(WaitFor(
            [&] {
                const SoundDeviceList list = layer.Devices();
                return list.hasDefaultInput && list.hasDefaultOutput;
            },
            30000));
        AudioPlayer player(layer);
        std::size_t blocks = 0;
        int played = 0;
        AudioRecorder recorder(layer, [&](const std::uint8_t* data, std::size_t length) {
            ++blocks;
            player.PlayReceivedBlock(data, length, 4);
        });
        int recorderFailures = 0, playerFailures = 0;
        recorder.SetFailureHandler([&] { ++recorderFailures; });
        player.SetFailureHandler([&] { ++playerFailures; });
        ASSERT_EQ(player.OpenPlayer(0), AudioStatus::AudioOk);
        ASSERT_EQ(player.StartPlayer(), AudioStatus::AudioOk);
        ASSERT_EQ(recorder.OpenRecorder(0), AudioStatus::AudioOk);
        ASSERT_EQ(recorder.StartRecorder(1, false), AudioStatus::AudioOk);
        ASSERT_TRUE(WaitFor(
            [&] {
                played = std::max(played, static_cast<int>(blocks) - player.Outstanding());
                return blocks >= 20 && played >= 5;
            },
            30000))
            << blocks << " blocks, " << played << " played, failed " << recorder.DeviceFailed()
            << player.DeviceFailed();
        EXPECT_EQ(recorderFailures + playerFailures, 0);
        if (call == 1) break;

        ServerControl("stop");
        EXPECT_TRUE(
            WaitFor([&] { return recorder.DeviceFailed() && player.DeviceFailed(); }, 20000));
        // Nothing queued stays outstanding, and further blocks are refused.
        EXPECT_TRUE(WaitFor([&] { return player.Outstanding() == 0; }, 5000));
        const std::uint8_t block[kGsmBlockBytes] = {};
        EXPECT_EQ(player.PlayReceivedBlock(block, sizeof block, 4), AudioStatus::AudioDeviceFailed);
        WaitFor([] { return false; }, 300);
        EXPECT_EQ(recorderFailures, 1);
        EXPECT_EQ(playerFailures, 1);
        // The hang-up.
        EXPECT_EQ(recorder.StopRecorder(), AudioStatus::AudioOk);
        EXPECT_EQ(recorder.CloseRecorder(), AudioStatus::AudioOk);
        EXPECT_EQ(player.StopPlayer(), AudioStatus::AudioOk);
        EXPECT_EQ(player.ClosePlayer(), AudioStatus::AudioOk);
        WaitFor([] { return false; }, 300);
        ServerControl("start");
    }
}

}  // namespace
}  // namespace vorma::audio
