// Mute and camera off as a peer of the plain protocol sees them: no sound blocks while
// muted, and while the camera is off a key frame of the camera-off picture every second.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <cmath>

#include "app/media/CameraOffPicture.h"
#include "codec/FrameHeader.h"
#include "codec/VideoDecoder.h"
#include "tests/app/LivePhone.h"

namespace vorma::test {
namespace {

struct Received {
    std::uint8_t type;
    std::vector<std::uint8_t> payload;
};

// Reads whole messages for `ms`, keeping the phone's event loop running.
class MessageReader {
  public:
    explicit MessageReader(int fd) : fd_(fd) {}
    std::vector<Received> For(int ms) {
        std::vector<Received> out;
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents();
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) != 1) continue;
            std::uint8_t buffer[65536];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            bytes_.insert(bytes_.end(), buffer, buffer + n);
            std::size_t at = 0;
            while (bytes_.size() - at >= kMessageHeaderSize) {
                const MessageHeader h = DecodeHeader(bytes_.data() + at);
                const std::size_t whole = kMessageHeaderSize + static_cast<std::size_t>(h.length);
                if (bytes_.size() - at < whole) break;
                out.push_back({h.type, std::vector<std::uint8_t>(bytes_.begin() + at + kMessageHeaderSize,
                                                                 bytes_.begin() + at + whole)});
                at += whole;
            }
            bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
        }
        return out;
    }

  private:
    int fd_;
    std::vector<std::uint8_t> bytes_;
};

std::size_t Count(const std::vector<Received>& messages, MessageType type) {
    return static_cast<std::size_t>(std::count_if(messages.begin(), messages.end(), [type](const Received& m) {
        return m.type == static_cast<std::uint8_t>(type);
    }));
}

bool IsKeyFrame(const std::vector<std::uint8_t>& frame) {
    codec::FrameHeader h;
    std::int32_t length = 0;
    return codec::FrameHeader::Read(frame.data(), static_cast<std::int32_t>(frame.size()), h, length) ==
               codec::FrameHeader::ReadStatus::Read &&
           h.key;
}

// Mean difference per sample between a decoded picture and `want`.
double MeanDifference(const std::vector<std::uint8_t>& frame, const std::vector<std::uint8_t>& want) {
    codec::VideoDecoder decoder;  // fresh: a key frame must stand on its own
    if (decoder.Decode(frame.data(), static_cast<std::int32_t>(frame.size())) <= 0) return 1e9;
    std::vector<std::uint8_t> picture(want.size());
    decoder.GetPicture(picture.data(), static_cast<std::int32_t>(picture.size()));
    double sum = 0;
    for (std::size_t i = 0; i < want.size(); ++i) sum += std::abs(int{picture[i]} - int{want[i]});
    return sum / static_cast<double>(want.size());
}

TEST(MuteCameraOffTest, APlainPeerHearsNothingMutedAndSeesTheCameraOffPictureEverySecond) {
    MediaOptions o;
    o.width = 320;
    o.height = 240;
    o.picturesPerSecond = 10;
    LivePhone phone("Phil", o);
    ScriptedPeer peer(phone.T().port);
    peer.Offer("plain peer");
    ASSERT_TRUE(WaitFor([&] { return phone.T().State() == CallState::Ringing; }));
    EXPECT_FALSE(phone.P().MuteAction()->isEnabled());  // only during a call
    phone.T().C().OnAnswerYes();
    EXPECT_TRUE(phone.P().MuteAction()->isEnabled());
    EXPECT_TRUE(phone.P().CameraOffAction()->isEnabled());
    MessageReader reader(peer.fd);

    const auto before = reader.For(1500);
    ASSERT_GT(Count(before, MessageType::AudioBlock), 10u);
    ASSERT_GT(Count(before, MessageType::VideoFrame), 5u);

    phone.P().MuteAction()->trigger();  // as the M key or the menu does
    EXPECT_TRUE(phone.M().Muted());
    EXPECT_EQ(phone.P().CallStateText(), "Muted");
    reader.For(300);  // what was under way
    const auto muted = reader.For(1500);
    EXPECT_EQ(Count(muted, MessageType::AudioBlock), 0u);
    EXPECT_GT(Count(muted, MessageType::VideoFrame), 5u);  // the picture goes on

    phone.P().CameraOffAction()->trigger();
    EXPECT_EQ(phone.P().CallStateText(), QString::fromUtf8("Muted \u00B7 Camera off"));
    reader.For(300);
    const auto off = reader.For(3000);
    std::vector<std::vector<std::uint8_t>> frames;
    for (const Received& m : off)
        if (m.type == static_cast<std::uint8_t>(MessageType::VideoFrame)) frames.push_back(m.payload);
    ASSERT_GE(frames.size(), 2u);
    EXPECT_LE(frames.size(), 4u);  // once a second, not at the capture rate
    const std::vector<std::uint8_t> offPicture = CameraOffPicture(320, 240);
    for (const auto& f : frames) {
        EXPECT_TRUE(IsKeyFrame(f));
        EXPECT_LT(MeanDifference(f, offPicture), 6.0);
    }

    phone.P().CameraOffAction()->trigger();
    phone.P().MuteAction()->trigger();
    EXPECT_TRUE(phone.P().CallStateText().isEmpty());
    const auto back = reader.For(1500);
    std::vector<std::uint8_t> first;
    for (const Received& m : back)
        if (m.type == static_cast<std::uint8_t>(MessageType::VideoFrame)) {
            first = m.payload;
            break;
        }
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(IsKeyFrame(first));  // the camera's pictures start again from a key frame
    EXPECT_GT(MeanDifference(first, offPicture), 10.0);
    EXPECT_GT(Count(back, MessageType::AudioBlock), 5u);

    // The next call starts heard and seen, whatever this one ended with.
    phone.P().MuteAction()->trigger();
    ::shutdown(peer.fd, SHUT_RDWR);
    ASSERT_TRUE(WaitFor([&] { return phone.T().State() == CallState::Idle; }));
    EXPECT_FALSE(phone.P().MuteAction()->isChecked());
    EXPECT_FALSE(phone.P().MuteAction()->isEnabled());
    EXPECT_FALSE(phone.M().Muted());
    EXPECT_TRUE(phone.P().CallStateText().isEmpty());
}

}  // namespace
}  // namespace vorma::test
