// The media flow on fakes: what a call sends and shows, the sender's wake-ups, received
// media, and the statistics tick.
// The codec first: one of its headers uses a name that Qt defines as a keyword.
#include "codec/VideoDecoder.h"
#include "codec/VideoEncoder.h"
//
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <chrono>
#include <future>

#include "audio/GsmDecoder.h"
#include "audio/GsmEncoder.h"
#include "tests/app/media/MediaRig.h"
#include "tests/audio/AudioTestSignals.h"
#include "video/PartnerView.h"

namespace vorma {
namespace {

using test::MediaRig;
using test::TestPicture;
using test::WaitFor;

constexpr int kW = 176, kH = 144;
constexpr std::size_t kPictureBytes = std::size_t{kW} * kH * 3;

// Compressed frames of consecutive test pictures and their reconstructions.
struct EncodedStream {
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<std::vector<std::uint8_t>> pictures;
    explicit EncodedStream(int count) {
        codec::VideoEncoder encoder;
        EXPECT_TRUE(encoder.Start({kW, kH, 1, 50, 1, 50, 50}));
        std::vector<std::uint8_t> out(kPictureBytes * 2);
        for (int i = 1; i <= count; ++i) {
            const auto in = TestPicture(i, kW, kH);
            encoder.SetInput(in.data(), static_cast<std::int32_t>(in.size()));
            const std::int32_t n =
                encoder.Encode(out.data(), static_cast<std::int32_t>(out.size()));
            frames.emplace_back(out.begin(), out.begin() + n);
            pictures.emplace_back(kPictureBytes);
            encoder.GetPicture(pictures.back().data(), static_cast<std::int32_t>(kPictureBytes));
        }
    }
};

TEST(MediaFlowVideoTest, NoVideoWithSendVideoOffOrWithoutCamera) {
    struct Case {
        bool camera;
        std::uint32_t sendVideo;
    };
    for (const Case c : {Case{true, 0}, Case{false, 1}}) {
        MediaRig rig(c.camera);
        rig.settings.SendVideo = c.sendVideo;
        rig.media->StartMedia();
        EXPECT_FALSE(rig.media->VideoSending());
        EXPECT_FALSE(rig.media->OwnParameters().sendsVideo);
        for (int i = 0; i < 3; ++i) rig.Grab();
        // The own picture keeps showing the camera: each grab repaints it.
        EXPECT_EQ(rig.window.invalidated, c.camera ? 3 : 0);
        rig.media->StopMedia();
        EXPECT_EQ(rig.net.VideoCount(), 0u);
    }
}

// A camera lost during a call stops the pictures: the next call announces no video and
// starts no sender, as without a camera.
TEST(MediaFlowVideoTest, ALostCameraSendsNoVideo) {
    MediaRig rig;
    rig.media->StartMedia();
    ASSERT_TRUE(rig.media->VideoSending());
    ASSERT_TRUE(rig.SenderWaits());
    rig.kit->health = CaptureHealth::Unplugged;
    rig.Grab();
    EXPECT_TRUE(rig.media->Camera().IsLost());
    EXPECT_EQ(rig.host.cameraChanges, 1);
    rig.media->StopMedia();
    rig.media->StartMedia();
    EXPECT_FALSE(rig.media->VideoSending());
    EXPECT_FALSE(rig.media->OwnParameters().sendsVideo);
    EXPECT_FALSE(rig.media->StatisticsSource().cameraActive);
    rig.media->StopMedia();
}

TEST(MediaFlowVideoTest, EachWakeSendsOneFrameAndFillsTheReconstruction) {
    MediaRig rig;
    rig.media->StartMedia();
    ASSERT_TRUE(rig.media->VideoSending());
    EXPECT_TRUE(rig.media->OwnParameters().sendsVideo);
    EncodedStream expected(3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(rig.SenderWaits());
        rig.Grab();
        ASSERT_TRUE(WaitFor([&] { return rig.probe.SentCount() == std::size_t(i) + 1; }));
    }
    ASSERT_TRUE(rig.SenderWaits());
    // The sender repaints the own picture from the reconstruction, not the grab.
    EXPECT_EQ(rig.window.invalidated, 0);
    EXPECT_EQ(rig.window.invalidatedSoon.load(), 3);
    ASSERT_EQ(rig.net.VideoCount(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rig.net.videoFrames[i], expected.frames[i]) << i;
        EXPECT_EQ(rig.probe.sent[i], expected.pictures[i]) << i;
    }
    std::vector<std::uint8_t> shown;
    rig.media->Camera().ReadReconstruction(
        [&](const std::uint8_t* bits, std::size_t) { shown.assign(bits, bits + kPictureBytes); });
    EXPECT_EQ(shown, expected.pictures[2]);
    const auto counts = rig.media->Counts();
    EXPECT_EQ(counts.grabbed, 3u);
    EXPECT_EQ(counts.pulsesLost, 0u);
    EXPECT_EQ(counts.encoded, 3u);
}

TEST(MediaFlowVideoTest, APulseWhileTheSenderEncodesIsLost) {
    MediaRig rig;
    rig.media->StartMedia();
    ASSERT_TRUE(rig.SenderWaits());
    rig.probe.Hold(true);
    rig.Grab();
    ASSERT_TRUE(WaitFor([&] { return rig.probe.Inside(); }));
    rig.Grab();  // the sender is busy with the first picture
    EXPECT_EQ(rig.media->Counts().pulsesLost, 1u);
    rig.probe.Hold(false);
    ASSERT_TRUE(rig.SenderWaits());
    // The lost pulse does not stay pending: no second frame follows by itself.
    EXPECT_EQ(rig.net.VideoCount(), 1u);
    rig.Grab();
    ASSERT_TRUE(WaitFor([&] { return rig.probe.SentCount() == 2; }));
    EXPECT_EQ(rig.net.VideoCount(), 2u);
    EXPECT_NE(rig.probe.sent[1], rig.probe.sent[0]);
}

TEST(MediaFlowVideoTest, EndingTheCallWhileTheSenderWaitsEndsItAtOnce) {
    MediaRig rig;
    rig.media->StartMedia();
    ASSERT_TRUE(rig.SenderWaits());
    auto stop = std::async(std::launch::async, [&] { rig.media->StopMedia(); });
    // A sender that missed the end would never wake: the stop would hang.
    ASSERT_EQ(stop.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(rig.media->VideoSending());
    // A grab after the call repaints the camera picture again.
    rig.Grab();
    EXPECT_EQ(rig.window.invalidated, 1);
    // A later call gets a sender of its own.
    rig.media->StartMedia();
    ASSERT_TRUE(rig.SenderWaits());
    rig.Grab();
    ASSERT_TRUE(WaitFor([&] { return rig.net.VideoCount() == 1; }));
    rig.media->StopMedia();
}

TEST(MediaFlowVideoTest, QualityChangesDuringACallReachTheNextFrame) {
    MediaRig rig;
    rig.media->StartMedia();
    // What an encoder gives when the change comes between the first and second picture.
    codec::VideoEncoder reference;
    ASSERT_TRUE(reference.Start({kW, kH, 1, 50, 1, 50, 50}));
    std::vector<std::uint8_t> out(kPictureBytes * 2);
    std::vector<std::uint8_t> expected;
    for (int i = 1; i <= 2; ++i) {
        if (i == 2) {
            reference.SetCodingQuality(5);
            reference.SetComplexity(90);
        }
        const auto in = TestPicture(i, kW, kH);
        reference.SetInput(in.data(), static_cast<std::int32_t>(in.size()));
        const std::int32_t n = reference.Encode(out.data(), static_cast<std::int32_t>(out.size()));
        expected.assign(out.begin(), out.begin() + n);
    }
    ASSERT_TRUE(rig.SenderWaits());
    rig.Grab();
    ASSERT_TRUE(WaitFor([&] { return rig.net.VideoCount() == 1; }));
    rig.media->SetCodingQuality(5);
    rig.media->SetComplexity(90);
    ASSERT_TRUE(rig.SenderWaits());
    rig.Grab();
    ASSERT_TRUE(WaitFor([&] { return rig.net.VideoCount() == 2; }));
    EXPECT_EQ(rig.net.videoFrames[1], expected);
    rig.media->StopMedia();
}

// A link on which nothing waits, and one whose writer queue holds a megabyte.
LinkReport EmptyLink() {
    LinkReport r;
    r.tcpKnown = true;
    r.rttUs = 42'000;
    r.deliveryRate = 100'000;
    return r;
}
LinkReport FullLink() {
    LinkReport r = EmptyLink();
    r.queuedBytes = 1 << 20;
    return r;
}

bool IsKey(const std::vector<std::uint8_t>& frame) {
    return frame.size() >= 2 && (frame[1] & 0x01) != 0;
}

// Grabs one picture and waits until the sender is done with it.
void GrabAndWait(MediaRig& rig) {
    ASSERT_TRUE(rig.SenderWaits());
    const MediaFlow::PictureCounts before = rig.media->Counts();
    rig.Grab();
    ASSERT_TRUE(WaitFor([&] {
        const MediaFlow::PictureCounts c = rig.media->Counts();
        return c.encoded + c.skipped > before.encoded + before.skipped;
    }));
    ASSERT_TRUE(rig.SenderWaits());
}

// Pictures the link cannot take are never encoded, so the next picture sent is an inter
// frame on the last one the far side decoded, and it decodes to what the sender shows.
// With the rate control off every picture goes out at the coding quality.
TEST(MediaFlowRateTest, PicturesAFullLinkCannotTakeAreSkippedAndTheNextDecodesRight) {
    for (const bool adaptive : {true, false}) {
        SCOPED_TRACE(adaptive);
        MediaRig rig;
        rig.settings.AdaptiveRate = adaptive ? 1 : 0;
        rig.net.SetLink(EmptyLink());
        rig.media->StartMedia();
        GrabAndWait(rig);
        rig.net.SetLink(FullLink());
        for (int i = 0; i < 3; ++i) {
            rig.now += 50;
            GrabAndWait(rig);
        }
        rig.net.SetLink(EmptyLink());
        rig.now += 2000;  // the rate control's share of the link builds up again
        GrabAndWait(rig);
        rig.media->StopMedia();

        const MediaFlow::PictureCounts c = rig.media->Counts();
        EXPECT_EQ(c.skipped, adaptive ? 3u : 0u);
        EXPECT_EQ(c.encoded, adaptive ? 2u : 5u);
        ASSERT_EQ(rig.net.videoFrames.size(), c.encoded);
        EXPECT_FALSE(IsKey(rig.net.videoFrames.back()));
        codec::VideoDecoder decoder;
        std::vector<std::uint8_t> picture(kPictureBytes);
        for (const auto& frame : rig.net.videoFrames)
            decoder.Decode(frame.data(), static_cast<std::int32_t>(frame.size()));
        decoder.GetPicture(picture.data(), static_cast<std::int32_t>(picture.size()));
        EXPECT_EQ(picture, rig.probe.sent.back());
    }
}

TEST(MediaFlowRateTest, APictureTheConnectionRefusedIsFollowedByAKeyFrame) {
    MediaRig rig;
    rig.net.SetLink(EmptyLink());
    rig.media->StartMedia();
    GrabAndWait(rig);
    rig.now += 1000;
    GrabAndWait(rig);
    rig.net.SetLink(EmptyLink(), true);
    rig.now += 1000;
    GrabAndWait(rig);
    rig.net.SetLink(EmptyLink());
    rig.now += 1000;
    GrabAndWait(rig);
    rig.media->StopMedia();
    ASSERT_EQ(rig.net.videoFrames.size(), 3u);
    EXPECT_TRUE(IsKey(rig.net.videoFrames[0]));
    EXPECT_FALSE(IsKey(rig.net.videoFrames[1]));
    EXPECT_TRUE(IsKey(rig.net.videoFrames[2])) << "the far side never saw the frame before";
    EXPECT_EQ(rig.media->Counts().keyAfterLoss, 1u);
}

TEST(MediaFlowRateTest, TheStatisticsShowTheTargetRateAndTheRoundTrip) {
    MediaRig rig;
    rig.net.SetLink(EmptyLink());
    rig.media->StartMedia();
    rig.media->StatisticsTick();
    EXPECT_EQ(rig.media->Statistics().targetRate, CallStatistics::kNoRate);
    GrabAndWait(rig);
    rig.media->StatisticsTick();
    EXPECT_EQ(rig.media->Statistics().targetRate, RateControl::kStartTarget * 8);
    EXPECT_EQ(rig.media->Statistics().roundTripMs, 42u);
    rig.media->StopMedia();
    rig.media->ResetStatistics();
    EXPECT_EQ(rig.media->Statistics().targetRate, CallStatistics::kNoRate);
    EXPECT_EQ(rig.media->Statistics().roundTripMs, CallStatistics::kNoRate);
}

// The colour of the own picture's top-left pixel as the main window paints it.
QColor PaintedCorner(MediaRig& rig) {
    QImage image(kW + 40, kH + 50, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    rig.self->Paint(painter);
    painter.end();
    return image.pixelColor(20, 25);
}

// The top line comes last in a bottom-up picture.
QColor TopLeftOf(const std::vector<std::uint8_t>& picture) {
    const std::uint8_t* p = &picture[std::size_t{kH - 1} * kW * 3];
    return QColor(p[2], p[1], p[0]);
}

TEST(MediaFlowVideoTest, TheOwnPictureShowsTheCameraOrDuringACallTheReconstruction) {
    {
        MediaRig rig(false);
        EXPECT_EQ(PaintedCorner(rig), QColor(49, 156, 255));
    }
    MediaRig rig;
    rig.Grab();
    EXPECT_EQ(PaintedCorner(rig), TopLeftOf(TestPicture(1, kW, kH)));
    rig.media->StartMedia();
    ASSERT_TRUE(rig.SenderWaits());
    rig.Grab();
    ASSERT_TRUE(WaitFor([&] { return rig.probe.SentCount() == 1; }));
    ASSERT_TRUE(rig.SenderWaits());
    const QColor reconstructed = TopLeftOf(rig.probe.sent[0]);
    EXPECT_NE(reconstructed, TopLeftOf(TestPicture(2, kW, kH)));
    EXPECT_EQ(PaintedCorner(rig), reconstructed);
    rig.media->StopMedia();
    EXPECT_EQ(PaintedCorner(rig), TopLeftOf(TestPicture(2, kW, kH)));
}

TEST(MediaFlowVideoTest, TheOwnPictureFollowsEveryNewPicture) {
    MediaRig rig;
    for (int i = 1; i <= 3; ++i) {
        rig.Grab();
        EXPECT_EQ(PaintedCorner(rig), TopLeftOf(TestPicture(i, kW, kH))) << i;
        EXPECT_EQ(PaintedCorner(rig), TopLeftOf(TestPicture(i, kW, kH))) << i;
    }
    rig.media->StartMedia();
    for (std::size_t i = 1; i <= 2; ++i) {
        ASSERT_TRUE(rig.SenderWaits());
        rig.Grab();
        ASSERT_TRUE(WaitFor([&] { return rig.probe.SentCount() == i; }));
        ASSERT_TRUE(rig.SenderWaits());
        EXPECT_EQ(PaintedCorner(rig), TopLeftOf(rig.probe.sent[i - 1])) << i;
    }
    rig.media->StopMedia();
}

TEST(MediaFlowReceiveTest, MediaParametersOpenThePartnerViewOnlyForAUsableSize) {
    struct Case {
        bool sendsVideo;
        std::int32_t w, h;
        bool opens;
    };
    const Case cases[] = {
        {true, 176, 144, true},   {true, 4096, 4, true},   {false, 176, 144, false},
        {true, 0, 144, false},    {true, 176, 0, false},   {true, -176, 144, false},
        {true, 178, 144, false},  {true, 176, 146, false}, {true, 4100, 144, false},
        {true, 176, 8192, false},
    };
    for (const Case& c : cases) {
        MediaRig rig;
        rig.media->StartMedia();
        rig.Parameters(false, c.sendsVideo, c.w, c.h);
        PartnerView* view = rig.partner.View();
        EXPECT_EQ(view != nullptr, c.opens) << c.w << "x" << c.h;
        if (view) {
            EXPECT_EQ(view->PictureWidth(), c.w);
            EXPECT_EQ(view->BufferSize(), std::size_t(c.w) * c.h * 3);
            EXPECT_TRUE(view->isVisible());
            EXPECT_EQ(view->windowTitle(), "Partner View");
        } else {
            // The partner format keeps its start value: nothing was taken from the peer.
            EXPECT_EQ(rig.media->StatisticsSource().partnerWidth, 640u);
        }
        EXPECT_FALSE(rig.media->PlaybackActive());
        rig.media->ClosePartnerView();
        EXPECT_EQ(rig.partner.View(), nullptr);
    }
}

TEST(MediaFlowReceiveTest, VideoFramesAreDecodedIntoThePartnerView) {
    MediaRig rig;
    rig.media->StartMedia();
    const EncodedStream stream(3);
    // Without a partner view a frame is decoded and counted but shown nowhere.
    rig.Message(MessageType::VideoFrame, stream.frames[0]);
    EXPECT_EQ(rig.net.counters.framesReceived.load(), 1u);
    rig.Parameters(false, true, kW, kH);
    ASSERT_NE(rig.partner.View(), nullptr);
    for (int i = 1; i < 3; ++i) {
        rig.Message(MessageType::VideoFrame, stream.frames[i]);
        PartnerView* view = rig.partner.View();
        EXPECT_TRUE(view->HasPicture());
        EXPECT_EQ(std::vector<std::uint8_t>(view->PictureBuffer(),
                                            view->PictureBuffer() + view->BufferSize()),
                  stream.pictures[i]);
    }
    // A frame that does not decode is still counted; the picture stays as it was.
    rig.Message(MessageType::VideoFrame, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    rig.Message(MessageType::VideoFrame, {});
    EXPECT_EQ(rig.net.counters.framesReceived.load(), 5u);
    PartnerView* view = rig.partner.View();
    EXPECT_EQ(std::vector<std::uint8_t>(view->PictureBuffer(),
                                        view->PictureBuffer() + view->BufferSize()),
              stream.pictures[2]);
}

TEST(MediaFlowAudioTest, TheFirstBlockIsPlayedBehindThePrefill) {
    MediaRig rig;
    rig.settings.AudioDelayBlocks = 4;
    rig.media->StartMedia();
    const std::vector<std::uint8_t> block(65, 0x11);
    // Before the partner announced sound, blocks are dropped.
    rig.Message(MessageType::AudioBlock, block);
    EXPECT_EQ(rig.sound.output(), nullptr);
    rig.Parameters(true, false, 0, 0);
    ASSERT_TRUE(rig.media->PlaybackActive());
    ASSERT_NE(rig.sound.output(), nullptr);
    rig.Message(MessageType::AudioBlock, block);
    EXPECT_EQ(rig.sound.output()->written().size(), 5u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rig.sound.output()->written()[i], audio::SilentPcmBlock());
    // With blocks outstanding the next one goes straight behind them.
    rig.Message(MessageType::AudioBlock, block);
    EXPECT_EQ(rig.sound.output()->written().size(), 6u);
    // A repeated announcement keeps the running player.
    rig.Parameters(true, false, 0, 0);
    EXPECT_TRUE(rig.media->PlaybackActive());
    EXPECT_EQ(rig.sound.outputOpens, 1);
    rig.media->StopMedia();
    EXPECT_FALSE(rig.media->PlaybackActive());
    EXPECT_EQ(rig.sound.output(), nullptr);
}

// The partner's sound comes back into the microphone as it is played; with echo
// cancellation on (the default) the phone learns it and stops sending it back.
TEST(MediaFlowAudioTest, ThePartnersSoundIsNotSentBackWithEchoCancellation) {
    auto sentEnergy = [](std::uint32_t echoCancellation) {
        MediaRig rig;
        rig.settings.EchoCancellation = echoCancellation;
        rig.settings.AudioDelayBlocks = 1;
        rig.media->StartMedia();
        rig.Parameters(true, false, 0, 0);
        EXPECT_TRUE(rig.media->PlaybackActive() && rig.media->RecordingActive());
        if (rig.sound.output() == nullptr || rig.sound.input() == nullptr) return -1.0;
        audio::GsmEncoder encoder;
        audio::GsmDecoder decoder;
        const std::size_t blocks = 150;  // 6 s
        std::size_t heardFrom = 0;
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::vector<std::uint8_t> pcm = audio::testing::SwellingNoise(b, 40.0);
            audio::GsmBlock gsm;
            encoder.EncodePcm(pcm.data(), pcm.size(), gsm);
            rig.Message(MessageType::AudioBlock, {gsm.begin(), gsm.end()});
            const std::size_t played = rig.sound.output()->played().size();
            rig.sound.output()->Play(1);
            rig.sound.output()->DeliverNotices();
            if (rig.sound.output()->played().size() == played) continue;
            EXPECT_TRUE(rig.sound.input()->Record(rig.sound.output()->played().back().data(),
                                                  audio::kPcmBlockBytes));
            rig.sound.input()->DeliverNotices();
            if (b == blocks - 25) heardFrom = rig.net.audioBlocks.size();
        }
        // The last second: blocks the silence gate kept back count as silence.
        double energy = 0;
        for (std::size_t i = heardFrom; i < rig.net.audioBlocks.size(); ++i) {
            audio::PcmBlock pcm;
            EXPECT_TRUE(decoder.DecodePcm(rig.net.audioBlocks[i].data(), pcm));
            energy += audio::testing::Power(pcm.data(), pcm.size());
        }
        rig.media->StopMedia();
        return energy / 25.0;
    };
    const double echo = sentEnergy(0), left = sentEnergy(1);
    ASSERT_GT(echo, 100.0) << "the partner's sound is not sent back without the canceller";
    EXPECT_GE(10.0 * std::log10(echo / std::max(left, 1e-3)), 15.0)
        << "echo " << echo << ", left " << left;
}

TEST(MediaFlowAudioTest, PlaybackThatCannotOpenLeavesTheCallSilent) {
    MediaRig rig;
    rig.sound.outputBusy = true;
    rig.media->StartMedia();
    rig.Parameters(true, false, 0, 0);
    EXPECT_FALSE(rig.media->PlaybackActive());
    rig.Message(MessageType::AudioBlock, std::vector<std::uint8_t>(65, 0));
    EXPECT_TRUE(rig.boxes.shown.empty());
}

TEST(MediaFlowAudioTest, RecordingSendsBlocksOrWarnsWhenItCannotOpen) {
    {
        MediaRig rig;
        rig.media->StartMedia();
        EXPECT_TRUE(rig.media->RecordingActive());
        EXPECT_TRUE(rig.media->OwnParameters().sendsAudio);
        ASSERT_NE(rig.sound.input(), nullptr);
        EXPECT_TRUE(rig.sound.input()->started());
        std::vector<std::uint8_t> tone(320);
        for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = (i / 10) % 2 ? 200 : 56;
        ASSERT_TRUE(rig.sound.input()->Record(tone));
        rig.sound.input()->DeliverNotices();
        ASSERT_EQ(rig.net.audioBlocks.size(), 1u);
        EXPECT_EQ(rig.net.audioBlocks[0].size(), 65u);
        rig.media->StopMedia();
        EXPECT_EQ(rig.sound.input(), nullptr);
        EXPECT_TRUE(rig.boxes.shown.empty());
    }
    {
        MediaRig rig;
        rig.sound.inputBusy = true;
        rig.media->StartMedia();
        EXPECT_FALSE(rig.media->RecordingActive());
        EXPECT_FALSE(rig.media->OwnParameters().sendsAudio);
        ASSERT_EQ(rig.boxes.shown.size(), 1u);
        EXPECT_EQ(rig.boxes.shown[0].first, BoxIcon::Warning);
        EXPECT_EQ(rig.boxes.shown[0].second,
                  "Initialize audio record hardware failed,\npossible driver is busy or not "
                  "installed correctly.");
        // The call goes on with its video.
        EXPECT_TRUE(rig.media->VideoSending());
    }
    {
        MediaRig rig;
        rig.settings.SendAudio = 0;
        rig.media->StartMedia();
        EXPECT_EQ(rig.sound.inputOpens, 0);
        EXPECT_FALSE(rig.media->OwnParameters().sendsAudio);
        EXPECT_TRUE(rig.boxes.shown.empty());
    }
}

void SetBytes(TrafficCounters& c, std::uint32_t rA, std::uint32_t sA, std::uint32_t rV,
              std::uint32_t sV, std::uint32_t rT, std::uint32_t sT) {
    c.receivedAudio = rA;
    c.sentAudio = sA;
    c.receivedVideo = rV;
    c.sentVideo = sV;
    c.receivedTotal = rT;
    c.sentTotal = sT;
}

TEST(MediaFlowStatisticsTest, TicksTurnCountersIntoRatesAveragesAndPeaks) {
    MediaRig rig;
    rig.media->StartMedia();
    EXPECT_EQ(rig.net.counters.callBeginTick.load(), rig.now);
    const CallStatistics& s = rig.media->Statistics();

    SetBytes(rig.net.counters, 100, 200, 1000, 3000, 1200, 3400);
    rig.media->StatisticsTick();
    const std::uint32_t first[9] = {800, 1600, 2400, 8000, 24000, 32000, 9600, 27200, 36800};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(RateAt(s, 1 + i), first[i]) << i;
        EXPECT_EQ(RateAt(s, 10 + i), first[i]) << i;
        EXPECT_EQ(RateAt(s, 19 + i), first[i]) << i;
    }
    // The counters start the next second from 0.
    EXPECT_EQ(rig.net.counters.sentTotal.load(), 0u);

    // A second identical second changes nothing.
    SetBytes(rig.net.counters, 100, 200, 1000, 3000, 1200, 3400);
    rig.media->StatisticsTick();
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(RateAt(s, 10 + i), first[i]) << i;
        EXPECT_EQ(RateAt(s, 19 + i), first[i]) << i;
    }

    // A quieter second: half-weight mean (rounded down), the peak stays.
    SetBytes(rig.net.counters, 1, 0, 0, 0, 1, 0);
    rig.media->StatisticsTick();
    EXPECT_EQ(RateAt(s, 1), 8u);
    EXPECT_EQ(RateAt(s, 10), (800u + 8u) >> 1);
    EXPECT_EQ(RateAt(s, 11), 1600u >> 1);
    EXPECT_EQ(RateAt(s, 19), 800u);
    // A louder one raises the peak.
    SetBytes(rig.net.counters, 0, 0, 0, 0, 0, 5000);
    rig.media->StatisticsTick();
    EXPECT_EQ(RateAt(s, 26), 40000u);
    EXPECT_EQ(RateAt(s, 17), ((27200u >> 1) + 40000u) >> 1);

    // Unsigned 32-bit arithmetic: the eightfold wraps.
    SetBytes(rig.net.counters, 0x20000001u, 0, 0, 0, 0, 0);
    rig.media->StatisticsTick();
    EXPECT_EQ(RateAt(s, 1), 8u);

    rig.media->ResetStatistics();
    for (int p = 1; p <= 27; ++p) EXPECT_EQ(RateAt(s, p), CallStatistics::kNoRate) << p;
    EXPECT_EQ(s.framesReceivedPerSecond, -1.0f);
    EXPECT_EQ(s.framesSentPerSecond, -1.0f);
}

TEST(MediaFlowStatisticsTest, FrameRatesWaitForTheFirstWholeSecond) {
    MediaRig rig;
    rig.media->StartMedia();
    const std::uint32_t begin = rig.now;
    const CallStatistics& s = rig.media->Statistics();
    rig.net.counters.framesReceived = 7;
    rig.net.counters.framesSent = 3;
    rig.now = begin + 999;
    rig.media->StatisticsTick();
    EXPECT_EQ(s.framesReceivedPerSecond, -1.0f);
    EXPECT_EQ(s.framesSentPerSecond, -1.0f);
    rig.now = begin + 1000;
    rig.media->StatisticsTick();
    EXPECT_FLOAT_EQ(s.framesReceivedPerSecond, 7.0f);
    EXPECT_FLOAT_EQ(s.framesSentPerSecond, 3.0f);
    rig.net.counters.framesReceived = 10;
    rig.now = begin + 3999;  // three whole seconds
    rig.media->StatisticsTick();
    EXPECT_FLOAT_EQ(s.framesReceivedPerSecond, 10.0f / 3.0f);
    EXPECT_FLOAT_EQ(s.framesSentPerSecond, 1.0f);
}

TEST(MediaFlowStatisticsTest, TheTickClockMayWrap) {
    MediaRig rig;
    rig.now = 0xFFFFFF00u;
    rig.media->StartMedia();
    rig.net.counters.framesSent = 4;
    rig.now = 0x00000700u;  // 2048 ms later
    rig.media->StatisticsTick();
    EXPECT_FLOAT_EQ(rig.media->Statistics().framesSentPerSecond, 2.0f);
}

}  // namespace
}  // namespace vorma

namespace vorma {
namespace {

// The call's sound and its troubles: remembered devices by name, the default one in
// place of one that is gone (told once a call), a lost device told once, and the
// settings of the sound path taken at each call.
TEST(MediaFlowSoundTest, RememberedDevicesAndTheTroublesOfACallsSound) {
    MediaRig rig;
    rig.sound.inputNames = {"Microphone", "Headset"};
    rig.sound.inputIds = {"mic", "headset"};
    rig.sound.outputNames = {"Speakers", "Headset"};
    rig.sound.outputIds = {"speakers", "headset"};
    std::vector<QString> told;
    rig.media->SetSoundNotice([&](const QString& text) { told.push_back(text); });

    SetText(rig.settings.AudioInputDevice, "headset");
    SetText(rig.settings.AudioOutputDevice, "gone");
    rig.settings.KeepDelayShort = 1;
    rig.media->StartMedia();
    ASSERT_NE(rig.sound.input(), nullptr);
    EXPECT_EQ(rig.sound.input()->device(), 1);
    rig.Parameters(true, false, 0, 0);
    ASSERT_NE(rig.sound.output(), nullptr);
    EXPECT_EQ(rig.sound.output()->device(), audio::kDefaultSoundDevice);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "Sound device not found: the default device is used");

    // The headset goes during the call: the default input takes over, and nothing more
    // is said about it in this call.
    rig.sound.input()->Fail();
    EXPECT_EQ(rig.sound.input()->device(), audio::kDefaultSoundDevice);
    EXPECT_EQ(told.size(), 1u);
    // Then the sound goes altogether.
    rig.sound.input()->Fail();
    rig.sound.output()->Fail();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1], "Sound lost: the sound device or server went away");
    rig.media->StopMedia();

    // The next call tells again, and finds the remembered output back.
    SetText(rig.settings.AudioOutputDevice, "headset");
    rig.media->StartMedia();
    rig.Parameters(true, false, 0, 0);
    EXPECT_EQ(rig.sound.output()->device(), 1);
    rig.sound.output()->Fail();
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[2], told[0]);
    rig.media->StopMedia();
}

}  // namespace
}  // namespace vorma
