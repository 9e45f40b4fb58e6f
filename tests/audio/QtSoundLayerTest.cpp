// The Qt sound layer on a machine without any sound server: every device fails to open
// with the usual codes, choice 0 still has a name, and nothing waits for a server.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "audio/AudioPlayer.h"
#include "audio/AudioRecorder.h"
#include "audio/QtSoundLayer.h"
#include "audio/QtSoundOutput.h"
#include "tests/audio/SoundServerWait.h"

namespace vorma::audio {
namespace {

TEST(QtSoundLayerTest, WithoutASoundServerNothingOpens) {
    QtSoundLayer layer;
    // Opening before the sound thread has looked for the server fails later instead.
    ASSERT_TRUE(WaitForSoundDevices(layer, 10000));
    std::string name;
    EXPECT_TRUE(GetInputDeviceName(layer, 0, name));
    EXPECT_EQ(name, "Default Wave Input Mapper");
    EXPECT_FALSE(GetInputDeviceName(layer, 1, name));
    EXPECT_TRUE(GetOutputDeviceName(layer, 0, name));
    EXPECT_EQ(name, "Default Wave Output Mapper");
    EXPECT_FALSE(GetOutputDeviceName(layer, 1, name));

    int sent = 0;
    AudioRecorder recorder(layer, [&](const std::uint8_t*, std::size_t) { ++sent; });
    EXPECT_EQ(recorder.OpenRecorder(0), AudioStatus::AudioDeviceFailed);
    EXPECT_EQ(recorder.OpenRecorder(1), AudioStatus::AudioDeviceFailed);
    EXPECT_EQ(recorder.StartRecorder(1, true), AudioStatus::AudioNotOpen);
    AudioPlayer player(layer);
    EXPECT_EQ(player.OpenPlayer(0), AudioStatus::AudioDeviceFailed);
    EXPECT_EQ(player.StartPlayer(), AudioStatus::AudioNotOpen);
    QCoreApplication::processEvents();
    EXPECT_EQ(sent, 0);
}

class PlayQueueDeviceTest : public ::testing::Test {
  protected:
    PlayQueueDeviceTest()
        : queue([this](std::unique_ptr<PlayBuffer> b) { taken.push_back(b->data[0]); }) {
        queue.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    void Push(std::uint8_t fill) {
        auto buffer = std::make_unique<PlayBuffer>();
        buffer->data.fill(fill);
        queue.Push(std::move(buffer));
    }
    QByteArray Read(qint64 count) { return queue.read(count); }

    std::vector<std::uint8_t> taken;
    PlayQueueDevice queue;
};

TEST_F(PlayQueueDeviceTest, ABlockCountsAsPlayedWithItsLastByte) {
    EXPECT_EQ(Read(100).size(), 0);
    Push(1);
    Push(2);
    EXPECT_EQ(queue.bytesAvailable(), 640);
    EXPECT_EQ(Read(319), QByteArray(319, 1));
    EXPECT_TRUE(taken.empty());
    const QByteArray next = Read(2);
    EXPECT_EQ(next, QByteArray(1, 1) + QByteArray(1, 2));
    EXPECT_EQ(taken, std::vector<std::uint8_t>{1});
    EXPECT_EQ(queue.bytesAvailable(), 319);
    // A read asking for more than is queued gets what there is.
    EXPECT_EQ(Read(1000), QByteArray(319, 2));
    EXPECT_EQ(taken, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(Read(1000).size(), 0);
    EXPECT_TRUE(queue.IsEmpty());
}

TEST_F(PlayQueueDeviceTest, TakeAllEmptiesTheQueueIncludingAPartlyReadBlock) {
    Push(1);
    Push(2);
    Push(3);
    Read(10);
    auto rest = queue.TakeAll();
    ASSERT_EQ(rest.size(), 3u);
    EXPECT_EQ(rest[0]->data[0], 1);
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(Read(1000).size(), 0);
    // A block queued afterwards is read from its start.
    Push(4);
    EXPECT_EQ(Read(1000), QByteArray(320, 4));
    EXPECT_EQ(taken, std::vector<std::uint8_t>{4});
}

}  // namespace
}  // namespace vorma::audio
